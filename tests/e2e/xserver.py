"""The virtual X server that the end-to-end tests start for themselves, and the end of the
processes they start."""

import os
import subprocess


def start_xvfb(width, height):
    """Starts an Xvfb of its own on a free display; returns the process and its DISPLAY."""
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0",
                             "%dx%dx24" % (width, height), "-nolisten", "tcp", "-noreset"],
                            pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    try:
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                xvfb.kill()
                raise SystemExit("Xvfb did not start")
            number += chunk
    finally:
        os.close(r)
    return xvfb, ":" + number.decode().strip()


def stop_process(p):
    """Asks a process to end, and kills it when it does not within 3 s."""
    if p.poll() is None:
        p.terminate()
        try:
            p.wait(3)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
