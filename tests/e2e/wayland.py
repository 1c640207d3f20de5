"""The program natively on Wayland (Qt's wayland platform) under weston, against the X11 window.

1. The X11 reference: the program on an Xvfb of its own (no window manager), its client area
   captured with ImageMagick's import.
2. Headless: weston's headless back end drawing with pixman. The program's window is found in
   weston's scene graph (weston-debug, which --debug allows) by its title and process, a
   screenshot of the output is taken with weston-screenshooter, and every control's rectangle in
   the client area is compared with the X11 capture. Where weston puts the window is its own
   business: the program cannot place a window on Wayland, so the window is not centred there.
3. Closing: the headless back end has no seat, so nothing can ask a window to close there. The
   program runs again under weston's X11 back end on the Xvfb, where xdotool clicks the close
   button of Qt's window decoration; the window must go and the program end with exit code 0,
   three starts in a row.

Usage: python3 -m e2e.wayland PROGRAM (tests/ on the path)
       WAYLAND_TEST_KEEP=1 keeps the screenshots and logs.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from e2e.session import CLIENT_SIZE, MAIN_TITLE, Shot, start_xvfb, stop_process

WAIT = 20.0

# Client-area rectangles (x, y, w, h) of the controls: their geometry in ui/MainUnit.cpp plus
# their panel's offset (Panel1 at 0,0; Panel2 at 0,352; Panel4 at 504,73).
CONTROLS = {
    "OpenBtn": (8, 8, 177, 57),
    "ClearListBtn": (184, 8, 145, 57),
    "ListView1": (0, 73, 504, 279),
    "MoveUpBtn": (512, 105, 121, 41),
    "MoveDownBtn": (512, 145, 121, 41),
    "RemoveBtn": (512, 193, 121, 41),
    "Image1": (512, 241, 121, 111),
    "Label1": (8, 360, 100, 16),
    "NameEd": (8, 376, 153, 24),
    "Label2": (8, 400, 250, 16),
    "BeginNumEd": (8, 416, 81, 24),
    "Label3": (8, 440, 250, 16),
    "NumSchritteEd": (8, 456, 81, 24),
    "RenameBtn": (272, 368, 241, 57),
    "Label4": (8, 480, 320, 16),
    "DezEd": (8, 496, 81, 24),
    "Memo1": (344, 432, 289, 89),
}
# The focused "Fotos auswählen..." draws its focus frame only while its window is active. Weston's
# headless output has no seat, so the Wayland window never is; on the X server without a window
# manager that follows the pointer. So that button may differ by its frame, nothing else may.
FOCUS_DRAWN = {"OpenBtn"}

# An active and an inactive window's colours differ by a few levels (the X11 window may be active,
# the headless one never is); a control drawn elsewhere or otherwise differs by far more.
TOLERANCE = 8

failures = []


def check(ok, what, detail=""):
    print("%s  %s%s" % ("PASS" if ok else "FAIL", what, (": " + detail) if detail and not ok else ""))
    if not ok:
        failures.append(what)
    return ok


def wait_for(condition, timeout=WAIT, interval=0.1):
    end = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() >= end:
            return None
        time.sleep(interval)


class Image(Shot):
    """An RGB picture read from a binary PPM, compared with another."""

    def differing(self, other, rect, ox, oy):
        """How many pixels of rect (in this picture) differ from other's at rect + (ox, oy) by
        more than TOLERANCE in a channel."""
        x, y, w, h = rect
        count = 0
        for yy in range(y, y + h):
            a, b = self.row(x, yy, w), other.row(x + ox, yy + oy, w)
            if a != b:
                count += sum(1 for i in range(0, len(a), 3)
                             if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]),
                                    abs(a[i + 2] - b[i + 2])) > TOLERANCE)
        return count


class Session:
    def __init__(self, program):
        self.program = os.path.abspath(program)
        self.work = tempfile.mkdtemp(prefix="quorbel-wayland-")
        self.runtime = os.path.join(self.work, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        os.makedirs(os.path.join(self.work, "home"))
        self.procs = []
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("QT_", "XDG_", "LC_", "WAYLAND_", "DBUS_")) and
                    k != "DISPLAY"}
        self.env.update(HOME=os.path.join(self.work, "home"), XDG_RUNTIME_DIR=self.runtime,
                        LANG="C.UTF-8", LC_ALL="C.UTF-8")

    def spawn(self, argv, env=None, name=None):
        log = open(os.path.join(self.work, (name or os.path.basename(argv[0])) + ".log"), "ab")
        p = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL, stdout=log,
                             stderr=log, cwd=self.work)
        log.close()
        self.procs.append(p)
        return p

    def run(self, argv, env=None, timeout=10):
        return subprocess.run(argv, env=env or self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, cwd=self.work, timeout=timeout)

    def stop(self, p):
        stop_process(p)

    def stop_all(self):
        for p in reversed(self.procs):
            self.stop(p)
        if os.environ.get("WAYLAND_TEST_KEEP"):
            print("kept: %s" % self.work)
        else:
            shutil.rmtree(self.work, ignore_errors=True)

    # X11 -------------------------------------------------------------------------------------

    def start_x(self):
        try:
            xvfb, display = start_xvfb(1280, 1024)
        except RuntimeError as e:
            raise SystemExit(str(e))
        self.procs.append(xvfb)
        self.env["DISPLAY"] = display

    def x_window(self, pid, name):
        r = self.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", name])
        found = r.stdout.split()
        return found[0].decode() if found else None

    def x11_reference(self):
        env = dict(self.env, QT_QPA_PLATFORM="xcb")
        program = self.spawn([self.program], env=env, name="quorbel-x11")
        window = wait_for(lambda: self.x_window(program.pid, "^Tembrik Quorbel 1\\.0$"))
        if not check(window is not None, "X11: the window shows"):
            return None
        # The window is painted once two captures in a row agree.
        last = [None]

        def settled():
            r = self.run(["import", "-silent", "-window", window, "-depth", "8", "ppm:-"])
            if r.returncode != 0:
                return None
            shot, before = Image(r.stdout), last[0]
            last[0] = shot
            return shot if before and before.pixels == shot.pixels else None

        shot = wait_for(settled, interval=0.3)
        self.stop(program)
        if not check(shot is not None, "X11: the window is painted and stays so"):
            return None
        with open(os.path.join(self.work, "x11.ppm"), "wb") as f:
            f.write(b"P6 %d %d 255\n" % (shot.width, shot.height) + shot.pixels)
        check((shot.width, shot.height) == CLIENT_SIZE, "X11: the client area is 642x529",
              "%dx%d" % (shot.width, shot.height))
        return shot

    # weston ----------------------------------------------------------------------------------

    def start_weston(self, socket, backend):
        args = ["weston", "--backend=%s-backend.so" % backend, "--use-pixman", "--debug",
                "--socket=" + socket, "--width=1024", "--height=768", "--idle-time=0"]
        weston = self.spawn(args, name="weston-" + backend)
        env = dict(self.env, WAYLAND_DISPLAY=socket)
        if not wait_for(lambda: os.path.exists(os.path.join(self.runtime, socket)) and
                        self.run(["weston-debug", "-l"], env=env, timeout=5).returncode == 0):
            raise SystemExit("weston (%s) did not start; see its log" % backend)
        return weston, env

    def scene_graph(self, env):
        """weston's scene graph as text, or None when weston did not give it."""
        try:
            r = self.run(["timeout", "3", "weston-debug", "scene-graph"], env=env)
        except subprocess.TimeoutExpired:
            return None
        return r.stdout.decode(errors="replace") if r.returncode == 0 else None

    def gone(self, env, pid):
        """Whether weston's scene graph, read in full, holds no window of the process."""
        text = self.scene_graph(env)
        return text is not None and "Layer" in text and ", PID %d," % pid not in text

    def toplevel(self, env, pid):
        """The program's window in weston's scene graph: its whole view and its opaque client
        area, each as (x0, y0, x1, y1) on the output."""
        text = self.scene_graph(env) or ""
        pattern = (r"role xdg_toplevel, PID %d, [^\n]*top-level window '%s'[^\n]*\n"
                   r"\s*position: \((\d+), (\d+)\) -> \((\d+), (\d+)\)\n"
                   r"\s*\[opaque: \((\d+), (\d+)\) -> \((\d+), (\d+)\)\]" %
                   (pid, re.escape(MAIN_TITLE)))
        m = re.search(pattern, text)
        if not m:
            return None
        n = [int(g) for g in m.groups()]
        return tuple(n[:4]), tuple(n[4:])

    def screenshot(self, env):
        before = set(os.listdir(self.work))
        self.run(["weston-screenshooter"], env=env)
        new = [f for f in set(os.listdir(self.work)) - before if f.endswith(".png")]
        if not new:
            return None
        path = os.path.join(self.work, "wayland-headless.png")
        os.rename(os.path.join(self.work, new[0]), path)
        return path


def headless(session, reference):
    weston, env = session.start_weston("quorbel-headless", "headless")
    wenv = dict(env, QT_QPA_PLATFORM="wayland")
    program = session.spawn([session.program], env=wenv, name="quorbel-headless")
    found = wait_for(lambda: program.poll() is None and session.toplevel(env, program.pid))
    if not check(found is not None, "headless: weston shows a top-level window %r of the program"
                 % MAIN_TITLE):
        return
    view, client = found
    size = (client[2] - client[0], client[3] - client[1])
    check(size == CLIENT_SIZE, "headless: its client area is 642x529", "%dx%d" % size)
    print("      window at %s on the output, client area at %s" % (view[:2], client[:2]))
    # The window is drawn once two screenshots in a row agree.
    last = [None]

    def settled():
        path = session.screenshot(env)
        if path is None:
            return None
        shot, before = Image.of_file(path), last[0]
        last[0] = shot
        return shot if before and before.pixels == shot.pixels else None

    shot = wait_for(settled, interval=0.3)
    if not check(shot is not None, "headless: weston-screenshooter shows the window drawn and "
                 "staying so"):
        return
    if reference is not None:
        ox, oy = client[0], client[1]
        for name, rect in CONTROLS.items():
            diff = reference.differing(shot, rect, ox, oy)
            area = rect[2] * rect[3]
            if name in FOCUS_DRAWN:
                # The focus frame is a dotted or solid outline inside the button: a small part.
                check(diff <= area // 10,
                      "headless: %s matches X11 but for its focus frame (%d of %d pixels differ)"
                      % (name, diff, area))
            else:
                check(diff == 0, "headless: %s is drawn as on X11" % name,
                      "%d of %d pixels differ" % (diff, area))
    check(program.poll() is None, "headless: the program is still running")
    session.stop(program)
    session.stop(weston)


# The end of the program after its window is closed depends on the pace of Qt's threads (Qt 6.4
# could deadlock there), so the window is opened and closed more than once.
CLOSES = 3


def closing(session):
    weston, env = session.start_weston("quorbel-x11-backend", "x11")
    with open(os.path.join(session.work, "weston-x11.log"), errors="replace") as f:
        m = re.search(r"x11 output \d+x\d+, window id (\d+)", f.read())
    if check(m is not None, "X11 back end: weston names its output window"):
        for n in range(1, CLOSES + 1):
            if not close_once(session, env, m.group(1), " (start %d of %d)" % (n, CLOSES)):
                break
    session.stop(weston)


def close_once(session, env, output, label):
    """Starts the program under weston's X11 back end and closes it with the close button of
    its window decoration; true when every check passed."""
    wenv = dict(env, QT_QPA_PLATFORM="wayland")
    program = session.spawn([session.program], env=wenv, name="quorbel-closing")
    found = wait_for(lambda: program.poll() is None and session.toplevel(env, program.pid))
    if not check(found is not None, "X11 back end: weston shows the program's window" + label):
        return False
    view, client = found
    # Qt's decoration draws its close button at the right of its title bar: 18 pixels wide,
    # 8 from the right edge of the frame, centred in the bar.
    x = client[2] - 8 - 9
    y = view[1] + (client[1] - view[1]) // 2
    # Each try moves the pointer onto the window's middle and then onto the close button, so
    # that weston sees it enter the window and Qt's decoration sees it over the button whatever
    # came before, and clicks. A click that is lost leaves the window in weston's scene graph; a
    # click that reaches the button takes it away, and the program must then end.
    middle = ((client[0] + client[2]) // 2, (client[1] + client[3]) // 2)
    code = None
    closed = False
    end = time.monotonic() + 3 * WAIT
    while code is None and not closed and time.monotonic() < end:
        for px, py in (middle, (x, y)):
            session.run(["xdotool", "mousemove", "--window", output, str(px), str(py)])
        session.run(["xdotool", "click", "1"])
        closed = wait_for(lambda: program.poll() is not None or
                          session.gone(env, program.pid), timeout=WAIT / 4) is not None
        code = program.poll()
    if not check(closed, "the close button of the window closes it" + label):
        session.stop(program)
        return False
    if code is None:
        try:
            code = program.wait(WAIT)
        except subprocess.TimeoutExpired:
            check(False, "the program ends once its window is closed" + label,
                  "still running %ds after" % WAIT)
            dump_threads(program.pid)
            session.stop(program)
            return False
    return check(code == 0, "the close button of the window ends the program with exit code 0"
                 + label, repr(code))


def dump_threads(pid):
    """Where each thread of a program that does not end waits, for the log (gdb, if there)."""
    if shutil.which("gdb"):
        subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt"],
                       stdin=subprocess.DEVNULL, timeout=60)


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: python3 -m e2e.wayland PROGRAM")
    session = Session(sys.argv[1])
    try:
        session.start_x()
        reference = session.x11_reference()
        headless(session, reference)
        closing(session)
    finally:
        session.stop_all()
    print("\nFAIL: %d check(s) failed" % len(failures) if failures else "\nPASS: all checks")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
