"""The end-to-end tests: the real program in a real session (X11, wine, AT-SPI, Wayland).

Run a suite as a module from tests/, e.g. `python3 -m e2e.x11 PROGRAM`; the scripts in
scripts/steps/ and scripts/windows/ do that."""
