"""The X session the end-to-end tests drive the real program in, and their tools.

Xvfb (with openbox, for XSession) started on a free display, the program under test started, its
main window awaited and the program stopped again (Program), screenshots of a window (Shot), the
list's rows read from them (ListGeometry, ListState), bounded polls (wait_for), and the end of
every process a test starts (stop_process), and the loop the suites of named cases run in
(Runner: tool checks, signals, one PASS or FAIL line a case, "stopped after N of M", the
screenshots of failures). The X11 suite (x11.py), the wine session (wine_session.py), the Windows
release (windows_release.py), the screenshot for the README (screenshot.py) and the screen reader
and Wayland tests use them.

Where things are on the screen:
- Controls: their geometry inside the 642x529 client area (ui/MainUnit.cpp, checked by
  tests/ui/MainWindowTest.cpp), see CONTROLS below. xdotool's `mousemove --window W x y`
  translates client coordinates to the screen itself; screenshots are taken of the client window
  (`import -window W`), so both use client coordinates. (`xdotool getwindowgeometry` is not used:
  under a reparenting window manager it reports the client's position off by the frame.)
- List rows: the list's frame is at client (0, 73). Its viewport top and row pitch depend on the
  font, so each case measures them once from a screenshot right after the files are listed (no
  row selected then): the viewport top is the first pure white pixel row below the header, the
  pitch is the distance between the first two lines of dark file-name text. With Liberation Sans
  13px bold (the program's stand-in for Tahoma) this gives top 93 and pitch 15.
- A highlighted row is one whose slot is mostly the selection colour (strongly blue pixels).

Waiting: every wait is a bounded poll for a condition (a window mapped or gone, the window
active, the list showing n rows, a row highlighted). Where the program shows nothing to wait for,
Program.barrier makes it show something: it clicks "Fotos auswählen..." and waits for the open
dialog, which the program can only open after it has handled every event sent before; then Esc
closes the dialog again. A message box in the way (the program's error box) shows up there too.
"""

import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time

from e2e import pngfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "tests", "data")

MAIN_TITLE = "Tembrik Quorbel 1.0"
# The program runs in the C locale here, so Qt's dialog has its English title; the cases that run
# it with German texts (LANGUAGE=de) see the German one.
DIALOG_TITLES = ("Open", "Öffnen")
CLIENT_SIZE = (642, 529)

# Client-area rectangles (x, y, w, h): the control's geometry plus its panel's offset.
PANEL1 = (0, 0)
PANEL2 = (0, 352)
PANEL4 = (504, 73)


def in_panel(panel, rect):
    return (panel[0] + rect[0], panel[1] + rect[1], rect[2], rect[3])


CONTROLS = {
    "OpenBtn": in_panel(PANEL1, (8, 8, 177, 57)),
    "ClearListBtn": in_panel(PANEL1, (184, 8, 145, 57)),
    "NameEd": in_panel(PANEL2, (8, 24, 153, 24)),
    "BeginNumEd": in_panel(PANEL2, (8, 64, 81, 24)),
    "RenameBtn": in_panel(PANEL2, (272, 16, 241, 57)),
    "Memo1": in_panel(PANEL2, (344, 80, 289, 89)),
    "MoveUpBtn": in_panel(PANEL4, (8, 32, 121, 41)),
    "RemoveBtn": in_panel(PANEL4, (8, 120, 121, 41)),
    "ListView1": (0, 73, 504, 279),
}

WAIT = 10.0  # seconds for things that must happen (windows, dialogs)
START = 30.0  # seconds for the X server and the window manager to start, on a busy machine too
SHOW = 3.0  # seconds for a visible state that a faulty program may never reach


class CaseFailure(Exception):
    pass


def wait_for(condition, timeout, interval=0.05):
    """Polls condition() until it returns something true or timeout passes; returns the last
    value."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= end:
            return value
        time.sleep(interval)


# ---------------------------------------------------------------------------------------------
# The runner


class Runner:
    """Runs a suite's named cases in one session, one line each: "PASS name (1.2s)" or
    "FAIL name (1.2s): what differed". me names the suite in its messages (x11-test), noun what
    its cases are called in them (cases, checks). The counts are kept for the suite's last lines
    (summary); a case that never ran counts as failed."""

    def __init__(self, me, noun="checks"):
        self.me = me
        self.noun = noun
        self.passed = self.failed = self.ran = 0
        self.started = time.monotonic()

    def say(self, text):
        print("%s: %s" % (self.me, text), file=sys.stderr)

    def missing(self, tools):
        """Says the first of the tools that is not installed; true when one is not."""
        for tool in tools:
            if not shutil.which(tool):
                self.say("%s is missing (scripts/setup installs it)" % tool)
                return True
        return False

    def run(self, x, cases, attempt, begin=None, begun=None, failed=None, unstarted=None):
        """Starts the session x and begin() after it, runs attempt(case) for each case (its
        first item is its name; attempt returns the problem, or None where the case passed),
        and stops x again on every way out, a signal too. failed(name) keeps what shows a
        failure while the session still runs. Where the session does not start, each case fails
        with the text unstarted, or the run stops there without it; begun() is called either
        way once the start is over."""

        def interrupted(signum, frame):
            raise SystemExit(128 + signum)

        for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(s, interrupted)
        self.started = time.monotonic()
        try:
            up = False
            try:
                x.start()
                if begin:
                    begin()
                up = True
            except (RuntimeError, OSError, subprocess.SubprocessError) as e:
                self.say(e)
            if begun:
                begun()
            if not up and unstarted is None:
                return
            for case in cases:
                t = time.monotonic()
                problem = attempt(case) if up else unstarted
                took = time.monotonic() - t
                self.ran += 1
                if problem:
                    self.failed += 1
                    print("FAIL %s (%.1fs): %s" % (case[0], took, problem), flush=True)
                    if up and failed:
                        failed(case[0])
                else:
                    self.passed += 1
                    print("PASS %s (%.1fs)" % (case[0], took), flush=True)
        finally:
            x.stop()
            if self.ran < len(cases):
                print("%s: stopped after %d of %d %s" % (self.me, self.ran, len(cases), self.noun))
                self.failed += len(cases) - self.ran

    def elapsed(self):
        """Seconds since the run started."""
        return time.monotonic() - self.started

    def clean_up(self, *folders):
        """Removes the run's temporary folders, or keeps them and says so (X11_TEST_KEEP=1)."""
        if os.environ.get("X11_TEST_KEEP"):
            print("kept: %s" % " ".join(str(f) for f in folders))
        else:
            for f in folders:
                if f:
                    shutil.rmtree(f, ignore_errors=True)

    def summary(self, label=""):
        """The last line, which scripts read; the exit code."""
        print("%s%d passed, %d failed" % (label, self.passed, self.failed))
        return 1 if self.failed else 0


def save_failure(x, program, folder, stem):
    """The whole screen and the program's last captures (stem-screen.png, stem-NN-label.png),
    for a look at what went wrong; the captures are forgotten then."""
    os.makedirs(folder, exist_ok=True)
    x.save_screen(os.path.join(folder, "%s-screen.png" % stem))
    if program is not None:
        for i, (label, shot) in enumerate(program.shots.items()):
            safe = re.sub(r"[^A-Za-z0-9]+", "-", label).strip("-")
            shot.save_png(os.path.join(folder, "%s-%02d-%s.png" % (stem, i, safe)))
        program.shots.clear()


def move_out_of(work, folder, suffix):
    """folder, where it lies in the run's work folder (removed at the end), moved beside it as
    work + suffix; returns where it is now, None where it does not exist."""
    if not os.path.isdir(folder):
        return None
    if not folder.startswith(work + os.sep):
        return folder
    kept = os.path.join(os.path.dirname(work), os.path.basename(work) + suffix)
    shutil.move(folder, kept)
    return kept


# ---------------------------------------------------------------------------------------------
# Pictures of the screen


class Shot:
    """An RGB capture of one window (client coordinates)."""

    def __init__(self, data):
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        if not m or m.group(3) != b"255":
            raise RuntimeError("import gave no 8-bit PPM")
        self.width, self.height = int(m.group(1)), int(m.group(2))
        self.pixels = data[m.end():]

    def at(self, x, y):
        o = (y * self.width + x) * 3
        return self.pixels[o], self.pixels[o + 1], self.pixels[o + 2]

    def region(self, x, y, w, h):
        return b"".join(
            self.pixels[((yy * self.width) + x) * 3:((yy * self.width) + x + w) * 3]
            for yy in range(y, y + h))

    def row(self, x, y, w):
        start = (y * self.width + x) * 3
        return self.pixels[start:start + w * 3]

    def save_png(self, path):
        with open(path, "wb") as f:
            f.write(pngfile.rgb(self.width, self.height, self.pixels, level=6))

    @classmethod
    def of_file(cls, path):
        """A picture file read through ImageMagick's convert."""
        r = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, check=True)
        return cls(r.stdout)


def is_dark(p):
    return p[0] + p[1] + p[2] < 384


def is_highlight(p):
    # The selection colour is a strong blue (Fusion: about 48,140,198); text, frame and the
    # white background are greys.
    r, g, b = p
    return b > 150 and b - r > 90 and r < 110


def is_focus_mark(p):
    # The focus mark of the current row, drawn while the list has the focus: a pale blue
    # (Fusion: about 232,246,254 inside a 177,201,216 frame).
    r, g, b = p
    return b - r >= 15 and r > 150


class ListGeometry:
    """Where the list's rows lie, measured from a capture with unselected file names in it."""

    def __init__(self, shot):
        lx, ly, _, lh = CONTROLS["ListView1"]
        self.bottom = ly + lh - 1
        top = next((y for y in range(ly + 1, ly + lh) if shot.at(3, y) == (255, 255, 255)), None)
        if top is None:
            raise CaseFailure("list: no white viewport below the header")
        inked = [y for y in range(top, self.bottom)
                 if any(is_dark(shot.at(x, y)) for x in range(2, 195))]
        bands = [y for i, y in enumerate(inked) if i == 0 or inked[i - 1] != y - 1]
        if len(bands) < 2:
            raise CaseFailure("list: fewer than two file names to measure the rows by")
        self.top = top
        self.pitch = bands[1] - bands[0]
        self.x = lx + 2

    def slots(self):
        n = (self.bottom - self.top) // self.pitch
        return [(self.top + k * self.pitch, self.pitch) for k in range(n)]

    def centre(self, row):
        return (100, self.top + row * self.pitch + self.pitch // 2)

    def state(self, shot):
        return ListState(self, shot)


class ListState:
    """What the list shows in one capture: how many rows have something in them (shown), which
    rows are highlighted (lit) and which carry the focus mark (marked)."""

    def __init__(self, geometry, shot):
        self.shown, self.lit, self.marked = 0, [], []
        for k, (y, h) in enumerate(geometry.slots()):
            blue = pale = ink = 0
            for yy in range(y, y + h):
                for x in range(geometry.x, geometry.x + 200):
                    p = shot.at(x, yy)
                    if is_highlight(p):
                        blue += 1
                    elif is_focus_mark(p):
                        pale += 1
                    elif is_dark(p):
                        ink += 1
            most = 0.3 * h * 200
            if blue > most:
                self.lit.append(k)
            elif pale > most:
                self.marked.append(k)
            if blue > most or pale > most or ink > 0:
                self.shown = k + 1


# ---------------------------------------------------------------------------------------------
# The X session


def start_xvfb(width, height, log=subprocess.DEVNULL):
    """Starts an Xvfb of its own on a free display; returns the process and its DISPLAY."""
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0",
                             "%dx%dx24" % (width, height), "-nolisten", "tcp", "-noreset"],
                            pass_fds=(w,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    os.close(w)
    number = b""
    try:
        end = time.monotonic() + START
        while not number.endswith(b"\n"):
            left = end - time.monotonic()
            if left <= 0 or not select.select([r], [], [], left)[0]:
                stop_process(xvfb)
                raise RuntimeError("Xvfb did not report a display number")
            chunk = os.read(r, 16)
            if not chunk:
                stop_process(xvfb)
                raise RuntimeError("Xvfb ended at its start (exit %s)" % xvfb.poll())
            number += chunk
    finally:
        os.close(r)
    return xvfb, ":" + number.decode().strip()


class XSession:
    """Xvfb with openbox, and a clean environment for what runs on it: a home and runtime folder
    of its own, the C locale, Qt's xcb platform. env: more variables for everything started;
    keep: variables of the caller's environment passed on that would otherwise be dropped."""

    def __init__(self, work, size=(1280, 1024), env=None, keep=()):
        self.work = work
        self.size = size
        self.extra_env = dict(env or {})
        self.keep = keep
        self.procs = []
        self.env = None

    def start(self):
        home = os.path.join(self.work, "home")
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        with open(os.path.join(self.work, "Xvfb.log"), "ab") as log:
            xvfb, display = start_xvfb(*self.size, log=log)
        self.procs.append(xvfb)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_", "XDG_", "LC_"))}
        env.update(DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=runtime,
                   LANG="C.UTF-8", LC_ALL="C.UTF-8", QT_QPA_PLATFORM="xcb")
        for k in ("DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY", "WAYLAND_DISPLAY"):
            if k not in self.keep:
                env.pop(k, None)
        env.update(self.extra_env)
        self.env = env
        self._spawn(["openbox", "--sm-disable"])
        # openbox announces its desktops once it manages the screen.
        if not wait_for(lambda: self.xdo_out("get_num_desktops").strip() not in ("", "0"), START):
            raise RuntimeError("openbox did not start")

    def _spawn(self, argv, pass_fds=(), cwd=None, env=None):
        log = open(os.path.join(self.work, os.path.basename(argv[0]) + ".log"), "ab")
        p = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                             pass_fds=pass_fds, cwd=cwd,
                             env=None if self.env is None else {**self.env, **(env or {})})
        log.close()
        self.procs.append(p)
        return p

    def stop(self):
        for p in reversed(self.procs):
            stop_process(p)
        self.procs.clear()

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def xdo_out(self, *args):
        r = subprocess.run(["xdotool", *args], env=self.env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
        return r.stdout.decode(errors="replace") if r.returncode == 0 else ""

    def run_out(self, *argv):
        r = subprocess.run(argv, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return r.stdout.decode(errors="replace") if r.returncode == 0 else ""

    def capture(self, window):
        r = subprocess.run(["import", "-silent", "-window", str(window), "-depth", "8", "ppm:-"],
                           env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if r.returncode != 0:
            raise CaseFailure("could not take a screenshot of window %s" % window)
        return Shot(r.stdout)

    def save_screen(self, path):
        subprocess.run(["import", "-silent", "-window", "root", path], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def start_accessible_x(work):
    """An X session whose Qt programs answer on the caller's accessibility bus (the private D-Bus
    session of dbus-run-session, where at-spi2-core's bus starts); exits when it cannot start."""
    x = XSession(work, size=(1024, 768), env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"},
                 keep=("DBUS_SESSION_BUS_ADDRESS",))
    try:
        x.start()
    except RuntimeError as e:
        raise SystemExit(str(e))
    return x


def stop_process(p):
    """Asks a process to end, and kills it when it does not within 3 s."""
    if p.poll() is not None:
        return
    p.terminate()
    try:
        p.wait(3)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()


# ---------------------------------------------------------------------------------------------
# One program instance


class Program:
    def __init__(self, x, path, folder, env=None):
        self.x = x
        self.folder = folder
        self.proc = x._spawn([path], cwd=folder, env=env)
        self.main = None
        self.list = None
        self.shots = {}  # label -> the last Shot so labelled, saved when the case fails

    def windows(self):
        """Visible windows of this process that have a title: {id: title}."""
        out = self.x.xdo_out("search", "--onlyvisible", "--pid", str(self.proc.pid))
        found = {}
        for w in out.split():
            name = self.x.xdo_out("getwindowname", w).rstrip("\n")
            if name:
                found[int(w)] = name
        return found

    def window_ids(self):
        """Visible windows of this process, with or without a title (menus have none)."""
        out = self.x.xdo_out("search", "--onlyvisible", "--pid", str(self.proc.pid))
        return {int(w) for w in out.split()}

    def others(self):
        return {w: n for w, n in self.windows().items() if w != self.main}

    def active(self):
        out = self.x.xdo_out("getactivewindow").strip()
        return int(out) if out.isdigit() else None

    def await_active(self, window, what):
        if not wait_for(lambda: self.active() == window, WAIT):
            raise CaseFailure("%s never became the active window" % what)

    def start(self):
        def main_window():
            if self.proc.poll() is not None:
                raise CaseFailure("the program ended at its start (exit %s)" % self.proc.returncode)
            return next((w for w, n in self.windows().items() if n == MAIN_TITLE), None)

        self.main = wait_for(main_window, WAIT)
        if not self.main:
            raise CaseFailure("no window %r appeared" % MAIN_TITLE)
        self.await_active(self.main, "the main window")
        shot = self.shot("start")
        if (shot.width, shot.height) != CLIENT_SIZE:
            raise CaseFailure("client area is %dx%d, not %dx%d" %
                              (shot.width, shot.height, *CLIENT_SIZE))

    def shot(self, label):
        s = self.x.capture(self.main)
        self.shots.pop(label, None)
        self.shots[label] = s
        return s

    # Input ------------------------------------------------------------------------------------

    def click(self, control):
        x, y, w, h = CONTROLS[control]
        self.click_at(x + w // 2, y + h // 2)

    def click_at(self, x, y):
        self.x.xdo("mousemove", "--window", str(self.main), str(x), str(y), "click", "1")

    def right_click(self, control, dx=None):
        """A right click into the control (dx from its left edge, else its middle); returns the
        context menu that it opened."""
        x, y, w, h = CONTROLS[control]
        before = self.window_ids()
        self.x.xdo("mousemove", "--window", str(self.main), str(x + (w // 2 if dx is None else dx)),
                   str(y + h // 2), "click", "3")
        menu = wait_for(lambda: self.window_ids() - before, WAIT)
        if not menu:
            raise CaseFailure("a right click into %s opened no menu" % control)
        return menu.pop()

    def choose(self, menu, *keys):
        """Keys into an open menu; waits until it has closed."""
        self.keys(*keys)
        if not wait_for(lambda: menu not in self.window_ids(), WAIT):
            raise CaseFailure("the context menu stayed open after %s" % " ".join(keys))

    def keys(self, *keys):
        self.x.xdo("key", "--delay", "30", *keys)

    def type(self, text):
        self.x.xdo("type", "--delay", "20", text)

    # Higher steps -----------------------------------------------------------------------------

    def open_dialog(self):
        self.click("OpenBtn")
        # Any window besides the main one ends the wait: the dialog, or a box in its way.
        found = wait_for(self.others, WAIT)
        dialog = next((w for w, n in found.items() if n in DIALOG_TITLES), None)
        if not dialog:
            self.shot("no dialog")
            if found:
                raise CaseFailure("a window %s is in the way of the open dialog" %
                                  sorted(found.values()))
            raise CaseFailure("clicking 'Fotos auswählen...' opened no dialog")
        self.await_active(dialog, "the open dialog")
        return dialog

    def await_gone(self, window, what):
        if not wait_for(lambda: window not in self.windows(), WAIT):
            raise CaseFailure("%s did not close" % what)

    def pick(self, names):
        """Picks the files through the open dialog, typed into its file-name field; the dialog
        starts in the program's working folder, the case's folder."""
        dialog = self.open_dialog()
        self.type(" ".join('"%s"' % n for n in names))
        self.keys("Return")
        self.await_gone(dialog, "the open dialog")
        self.await_active(self.main, "the main window after the dialog")

        def listed():
            s = self.shot("listed")
            try:
                geometry = ListGeometry(s)
            except CaseFailure:
                return None
            return geometry if geometry.state(s).shown == len(names) else None

        self.list = wait_for(listed, WAIT, interval=0.1)
        if not self.list:
            raise CaseFailure("the list never showed the %d picked files" % len(names))

    def list_state(self, label):
        return self.list.state(self.shot(label))

    def await_list(self, label, condition, timeout=SHOW):
        """Waits until condition(ListState) holds; returns the last state."""
        last = [None]

        def check():
            last[0] = self.list_state(label)
            return condition(last[0])

        wait_for(check, timeout, interval=0.1)
        return last[0]

    def settled_list(self, label):
        """The list's state once two captures in a row agree: for a state that follows an event
        whose effects may take one more pass of the event loop to be painted."""
        x, y, w, h = CONTROLS["ListView1"]
        prev = [None]

        def same():
            s = self.shot(label)
            region = s.region(x, y, w, h)
            stable = region == prev[0]
            prev[0] = region
            return s if stable else None

        s = wait_for(same, SHOW, interval=0.15)
        if not s:
            raise CaseFailure("the list kept changing")
        return self.list.state(s)

    def barrier(self):
        """Returns once the program has handled everything sent so far (see the top of this
        file); fails when a message box is in the way."""
        dialog = self.open_dialog()
        # A completion popup of the file-name field would take the first Esc.
        for _ in range(3):
            self.keys("Escape")
            if wait_for(lambda: dialog not in self.windows(), WAIT / 3):
                break
        self.await_gone(dialog, "the open dialog")
        self.await_active(self.main, "the main window after the dialog")

    def rename(self, base):
        self.click("NameEd")
        self.keys("ctrl+a")
        self.type(base)
        self.click("RenameBtn")
        self.barrier()

    def stop(self):
        stop_process(self.proc)
        if self.proc in self.x.procs:
            self.x.procs.remove(self.proc)

