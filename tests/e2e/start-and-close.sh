#!/usr/bin/env bash
# Starts a built or installed Quorbel on a virtual screen with a window manager, waits until its
# window shows with its caption and client size, closes it through the window manager (Alt+F4)
# and checks that the program ends with exit code 0.
#
#   tests/e2e/start-and-close.sh PROGRAM
#
# Needs Xvfb, openbox, xdotool and ImageMagick's import. Leaves nothing behind.
set -euo pipefail
me=start-and-close
program_file=${1:?usage: start-and-close.sh PROGRAM}

fail() {
    echo "$me: $*" >&2
    exit 1
}

work=$(mktemp -d /tmp/quorbel-start-XXXXXX)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
cleanup() {
    kill ${program:-} ${wm:-} "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# Deadlines of 30 s (60 s for the program's window): a machine busy with builds beside takes that.
for _ in $(seq 300); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=$(head -n 1 "$work/display")
export DISPLAY=":$display"
mkdir -m 700 "$work/runtime"
export HOME="$work" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# openbox announces its desktops once it manages the screen.
desktops() {
    local n
    n=$(xdotool get_num_desktops 2>/dev/null) || n=0
    echo "${n:-0}"
}
for _ in $(seq 300); do
    [ "$(desktops)" -gt 0 ] && break
    sleep 0.1
done
[ "$(desktops)" -gt 0 ] || fail "openbox did not start"
"$program_file" >"$work/program.log" 2>&1 &
program=$!
window=""
for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --pid "$program" --name '^Tembrik Quorbel 1\.0$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$program" 2>/dev/null || fail "$program_file ended at its start: $(cat "$work/program.log")"
    sleep 0.1
done
[ -n "$window" ] || fail "$program_file showed no window 'Tembrik Quorbel 1.0'"
size=$(import -silent -window "$window" -format '%wx%h' info:- 2>/dev/null) || true
[ "$size" = "642x529" ] || fail "the window's client area is '$size', not 642x529"
# Alt+F4 through the window manager, which asks the program to close; asked again while it
# lives, for a machine so busy that the first key lands before the window takes the focus.
for _ in $(seq 10); do
    xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null || true
    for _ in $(seq 30); do
        kill -0 "$program" 2>/dev/null || break 2
        sleep 0.1
    done
done
kill -0 "$program" 2>/dev/null && fail "$program_file did not end when its window was closed"
status=0
wait "$program" || status=$?
program=""
[ "$status" -eq 0 ] || fail "$program_file ended with exit code $status: $(cat "$work/program.log")"
echo "$me: $program_file showed its window and ended with 0"
