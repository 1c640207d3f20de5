"""Quorbel.exe under wine in a real X session: the Windows build of the program, driven the way a
person drives it, with the Linux program beside it as the reference for the window's layout.

Usage: scripts/windows/session-test EXE [SHOTS_DIR]
       WINEPREFIX  the wine prefix to run in (made with wineboot when it does not exist yet)
       QUORBEL_LINUX_PROGRAM  the Linux program the window is compared with
                              (default: build/app/Quorbel of this checkout)
       QUORBEL_UIA_WALK  the UI Automation client (tests/win/uia_walk.cpp; default:
                         tests/win/uia_walk.exe of the build EXE is in)

It starts its own Xvfb and openbox (the session and helpers of session.py), runs the program
with wine's own loader, sends input through the X server with xdotool and judges by screenshots,
by what the window manager sees and by the files on disk, read from the Linux side of the wine
drive. One PASS or FAIL line per check, the last line "N passed, N failed"; the exit code is
non-zero when a check fails. The screenshots (window, open dialog, error box, the list after the
rename, the base name's menu under a German locale) are kept in SHOTS_DIR (default: a folder it
names at the end); X11_TEST_KEEP=1 keeps the temporary folders too. Needs Xvfb, openbox, xdotool,
ImageMagick's import and convert, xprop, python3-tk (the error box's text is read back from the
clipboard) and tesseract with its German data (the menu's words are read from its capture).

Everything it started is stopped on every way out: the program, the Linux program, openbox,
Xvfb, and the prefix's wineserver with the wine processes around it. A wineserver of the prefix
that was running before the test (a caller's persistent one) is left running.
"""

import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile

from e2e import session

ROOT = session.ROOT
CaseFailure = session.CaseFailure
wait_for = session.wait_for

# wine's own open dialog (comdlg32's IFileOpenDialog), in the C locale.
DIALOG_TITLE = "Open"
# The error box's caption: the program file's name cut at its first period.
BOX_TITLE = "Quorbel"
# Its text for a file of an unknown extension (core/PictureFormats.h), as the box copies it.
BOX_TEXT = "\nUnknown picture file extension (.txt)\n"
# The longest path wine's open dialog takes: its COMDLG32_GetCanonicalPath works in a buffer of
# MAX_PATH characters and crashes the program on a longer typed path (wine 8.0).
LONGEST_TYPED = 259
WINE_START = 60.0  # seconds for wine to bring up a program (the first start of a prefix is slow)
UIA_WAIT = 60.0  # seconds for the UI Automation client to start and read the window
# A German Windows user's locale: wine takes it from these, as a Linux program does.
GERMAN_LOCALE = {"LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8"}
# The paste entry of the base name's context menu in Qt's German texts, which the program carries
# (the static Qt has none, nor has Windows), and in Qt's own English, which it shows without them.
MENU_PASTE = "Einfügen"
MENU_PASTE_ENGLISH = "Paste"

# More of the window than the X11 suite needs: every control whose place the two builds must
# share. Client coordinates (x, y, w, h).
FRAMED = dict(session.CONTROLS)
FRAMED.update({
    "MoveDownBtn": session.in_panel(session.PANEL4, (8, 72, 121, 41)),
    "NumSchritteEd": session.in_panel(session.PANEL2, (8, 104, 81, 24)),
    "DezEd": session.in_panel(session.PANEL2, (8, 144, 81, 24)),
})
# Where texts stand: the buttons' captions with their glyphs, the labels (left-aligned at their
# place, as wide as their text; up to "Fotos jetzt umbenennen..." beside them), the list's column
# titles and the number fields' values.
TEXTS = {
    "OpenBtn": session.CONTROLS["OpenBtn"],
    "ClearListBtn": session.CONTROLS["ClearListBtn"],
    "MoveUpBtn": FRAMED["MoveUpBtn"],
    "MoveDownBtn": FRAMED["MoveDownBtn"],
    "RemoveBtn": FRAMED["RemoveBtn"],
    "RenameBtn": FRAMED["RenameBtn"],
    "Label1": session.in_panel(session.PANEL2, (8, 7, 262, 17)),
    "Label2": session.in_panel(session.PANEL2, (8, 47, 262, 17)),
    "Label3": session.in_panel(session.PANEL2, (8, 87, 262, 17)),
    "Label4": session.in_panel(session.PANEL2, (8, 127, 330, 17)),
    "header Dateiname": (2, 75, 196, 17),
    "header Pfad": (202, 75, 296, 17),
    "BeginNumEd value": session.in_panel(session.PANEL2, (10, 66, 60, 20)),
    "NumSchritteEd value": session.in_panel(session.PANEL2, (10, 106, 60, 20)),
    "DezEd value": session.in_panel(session.PANEL2, (10, 146, 60, 20)),
}
EDGE_SLACK = 1  # pixels an edge may differ between the two builds (styles draw frames apart)
TEXT_SLACK = 3  # pixels for a text's top and bottom, and for a label's left end
TEXT_WIDTH = 0.15  # share a text's width may differ: Tahoma here, its stand-in on Linux


# ---------------------------------------------------------------------------------------------
# wine


def wine_tools():
    loader = os.environ.get("WINELOADER") or shutil.which("wine64")
    if not loader and os.access("/usr/lib/wine/wine64", os.X_OK):
        loader = "/usr/lib/wine/wine64"
    if not loader:
        return None, None
    server = os.path.join(os.path.dirname(os.path.realpath(loader)), "wineserver")
    if not os.access(server, os.X_OK):
        server = shutil.which("wineserver")
    return loader, server


def server_running(prefix):
    """Whether a wineserver serves the prefix: its socket lives in a folder named after the
    prefix's device and inode, under /tmp/.wine-UID, or for root under the folder the prefix's
    file "wineserver" names; the server answers there."""
    st = os.stat(prefix)
    name = "server-%x-%x" % (st.st_dev, st.st_ino)
    bases = ["/tmp/.wine-%d" % os.getuid()]
    try:
        with open(os.path.join(prefix, "wineserver")) as f:
            bases.append(os.path.join("/tmp", os.path.basename(f.read().strip())))
    except OSError:
        pass
    for base in bases:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(os.path.join(base, name, "socket"))
            return True
        except OSError:
            pass
        finally:
            s.close()
    return False


def windows_path(prefix, linux_path):
    """The C: name of a path under the prefix's drive_c."""
    rel = os.path.relpath(linux_path, os.path.join(prefix, "drive_c"))
    return "C:\\" + rel.replace("/", "\\")


class WineSession(session.XSession):
    def __init__(self, work, prefix, loader, server):
        super().__init__(work)
        self.prefix = prefix
        self.loader = loader
        self.server = server
        self.own_server = False

    def start(self):
        super().start()
        self.env.update(WINEPREFIX=self.prefix, WINELOADER=self.loader, WINEARCH="win64",
                        WINEDEBUG="-all",
                        # No launchers on the Linux desktop for shortcuts made under wine.
                        WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d")
        fresh = not os.path.isfile(os.path.join(self.prefix, "system.reg"))
        os.makedirs(self.prefix, exist_ok=True)
        self.own_server = not server_running(self.prefix)
        if fresh:
            subprocess.run([self.loader, "wineboot", "--init"], env=self.env, timeout=600,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True)

    def stop(self):
        # The wine processes first: they talk to the X server.
        if self.own_server and self.env:
            subprocess.run([self.server, "-k"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            wait_for(lambda: not server_running(self.prefix), session.WAIT)
        super().stop()


class WineProgram(session.Program):
    """The program under wine's loader, which becomes the Windows process (same pid), so the
    window manager's _NET_WM_PID names it."""

    def __init__(self, x, exe, folder, env=None):
        self.x = x
        self.folder = folder
        self.proc = x._spawn([x.loader, exe], cwd=folder, env=env)
        self.main = None
        self.list = None
        self.shots = {}

    def start(self):
        def main_window():
            if self.proc.poll() is not None:
                raise CaseFailure("the program ended at its start (exit %s)" % self.proc.returncode)
            return next((w for w, n in self.windows().items() if n == session.MAIN_TITLE), None)

        self.main = wait_for(main_window, WINE_START, interval=0.2)
        if not self.main:
            raise CaseFailure("no window %r appeared" % session.MAIN_TITLE)
        self.await_active(self.main, "the main window")

    def await_window(self, title, what):
        """Waits for a window with that title besides the main one."""
        window = wait_for(
            lambda: next((w for w, n in self.others().items() if n == title), None), session.WAIT)
        if not window:
            found = self.others()
            if found:
                raise CaseFailure("%s: a window %s came instead" % (what, sorted(found.values())))
            raise CaseFailure("%s: no window came" % what)
        self.await_active(window, what)
        return window

    def capture_of(self, window):
        return self.x.capture(window)


# ---------------------------------------------------------------------------------------------
# Comparing two captures of the window


def background(shot):
    """The panels' colour: the commonest pixel of the top band right of the buttons."""
    counts = {}
    for y in range(4, 69):
        for x in range(340, 630):
            p = shot.at(x, y)
            counts[p] = counts.get(p, 0) + 1
    return max(counts, key=counts.get)


def differs(p, q):
    return abs(p[0] - q[0]) + abs(p[1] - q[1]) + abs(p[2] - q[2]) > 24


def edges(shot, rect, bg):
    """The outermost lines of a control's frame near its rectangle: (left, top, right, bottom),
    each None where no frame line lies within 3 pixels. A line counts when most of the middle
    half of that side differs from the panel colour."""
    x, y, w, h = rect
    reach = 3

    def column_lined(cx):
        ys = range(y + h // 4, y + 3 * h // 4)
        return sum(differs(shot.at(cx, yy), bg) for yy in ys) >= 0.8 * len(ys)

    def row_lined(cy):
        xs = range(x + w // 4, x + 3 * w // 4)
        return sum(differs(shot.at(xx, cy), bg) for xx in xs) >= 0.8 * len(xs)

    def first(candidates, lined):
        return next((c for c in candidates if lined(c)), None)

    # Outside the rectangle only where no other control lies (buttons share an edge).
    others = [r for r in FRAMED.values() if r != rect]

    def free_x(c):
        cy = y + h // 2
        return (x <= c < x + w) or not any(
            ox <= c < ox + ow and oy <= cy < oy + oh for ox, oy, ow, oh in others)

    def free_y(c):
        cx = x + w // 2
        return (y <= c < y + h) or not any(
            ox <= cx < ox + ow and oy <= c < oy + oh for ox, oy, ow, oh in others)

    def inside_x(c):
        return 0 <= c < shot.width and free_x(c)

    def inside_y(c):
        return 0 <= c < shot.height and free_y(c)
    left = first([c for c in range(x - reach, x + reach + 1) if inside_x(c)], column_lined)
    right = first([c for c in range(x + w - 1 + reach, x + w - 2 - reach, -1) if inside_x(c)],
                  column_lined)
    top = first([c for c in range(y - reach, y + reach + 1) if inside_y(c)], row_lined)
    bottom = first([c for c in range(y + h - 1 + reach, y + h - 2 - reach, -1) if inside_y(c)],
                   row_lined)
    return left, top, right, bottom


def ink(shot, rect):
    """The box around the dark pixels (text and glyph outlines) inside rect: (left, top, right,
    bottom), or None."""
    x, y, w, h = rect
    xs, ys = [], []
    for yy in range(y, y + h):
        for xx in range(x, x + w):
            if session.is_dark(shot.at(xx, yy)):
                xs.append(xx)
                ys.append(yy)
    if not xs:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def inset(rect, d):
    x, y, w, h = rect
    return (x + d, y + d, w - 2 * d, h - 2 * d)


def compare_layout(linux, wine):
    """The places where the wine window's controls and texts are not where the Linux window has
    them."""
    problems = []
    bg_l, bg_w = background(linux), background(wine)
    for name, rect in FRAMED.items():
        el, ew = edges(linux, rect, bg_l), edges(wine, rect, bg_w)
        for side, a, b in zip(("left", "top", "right", "bottom"), el, ew):
            if a is None or b is None:
                problems.append("%s: no %s edge (Linux %s, wine %s)" % (name, side, a, b))
            elif abs(a - b) > EDGE_SLACK:
                problems.append("%s: %s edge at %d, on Linux at %d" % (name, side, b, a))
    for name, rect in TEXTS.items():
        # Inside a framed control only what lies within its frame.
        area = inset(rect, 4) if rect in FRAMED.values() else rect
        il, iw = ink(linux, area), ink(wine, area)
        if il is None or iw is None:
            problems.append("%s: no text (Linux %s, wine %s)" % (name, il, iw))
            continue
        width_l, width_w = il[2] - il[0] + 1, iw[2] - iw[0] + 1
        if abs(width_w - width_l) > TEXT_WIDTH * width_l + 2:
            problems.append("%s: text %d wide, on Linux %d" % (name, width_w, width_l))
        for side, a, b in (("top", il[1], iw[1]), ("bottom", il[3], iw[3])):
            if abs(a - b) > TEXT_SLACK:
                problems.append("%s: text %s at %d, on Linux at %d" % (name, side, b, a))
        if name.startswith("Label") and abs(il[0] - iw[0]) > TEXT_SLACK:
            problems.append("%s: text starts at %d, on Linux at %d" % (name, iw[0], il[0]))
        centre_l, centre_w = (il[0] + il[2]) / 2, (iw[0] + iw[2]) / 2
        if not name.startswith("Label") and abs(centre_l - centre_w) > TEXT_SLACK + 1:
            problems.append("%s: text centred at %.0f, on Linux at %.0f" %
                            (name, centre_w, centre_l))
    return problems


# ---------------------------------------------------------------------------------------------
# The icon: in the program file's resources, and as the window manager shows it


def ico_images(data):
    """The images of an .ico file: [(width, height, bits, image bytes)]."""
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    if kind != 1:
        raise ValueError("not an icon file")
    images = []
    for i in range(count):
        w, h, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append((w or 256, h or 256, bits, data[offset:offset + size]))
    return images


def pe_resources(data):
    """The resources of a PE file: {type: {name: bytes}}, types and names as ids or strings,
    each in its first language."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, opt_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from(
        "<H", data, pe + 20)[0]
    table = pe + 24 + opt_size
    rsrc = None
    for i in range(sections):
        name, _, va, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        if name.rstrip(b"\0") == b".rsrc":
            rsrc = (va, raw)
    if rsrc is None:
        raise ValueError("no resource section")
    va, raw = rsrc

    def entries(offset):
        named, ids = struct.unpack_from("<HH", data, raw + offset + 12)
        for i in range(named + ids):
            key, target = struct.unpack_from("<II", data, raw + offset + 16 + 8 * i)
            if key & 0x80000000:
                at = raw + (key & 0x7FFFFFFF)
                length = struct.unpack_from("<H", data, at)[0]
                key = data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            yield key, target

    def leaf(target):
        # Name -> language; the first language is the one there is.
        while target & 0x80000000:
            target = next(entries(target & 0x7FFFFFFF))[1]
        rva, size = struct.unpack_from("<II", data, raw + target)
        return data[raw + rva - va:raw + rva - va + size]

    return {kind: {name: leaf(t) for name, t in entries(names & 0x7FFFFFFF)}
            for kind, names in entries(0)}


def pe_icon_group(data, group_name):
    """The icon images the named RT_GROUP_ICON of a PE file points at, in its order:
    [(width, height, bits, image bytes)]."""
    resources = pe_resources(data)
    groups, icons = resources[14], resources[3]
    group = groups[group_name]
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    images = []
    for i in range(count):
        w, h, _, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        images.append((w or 256, h or 256, bits, icons[icon_id]))
    return images


def ico_argb(image):
    """A 32-bit icon image (BITMAPINFOHEADER, bottom-up BGRA) as rows of (a, r, g, b)."""
    w, h, bits, data = image
    if bits != 32:
        raise ValueError("not a 32-bit image")
    header = struct.unpack_from("<I", data, 0)[0]
    rows = []
    for y in range(h):
        o = header + (h - 1 - y) * w * 4
        rows.append([(data[o + 4 * x + 3], data[o + 4 * x + 2], data[o + 4 * x + 1],
                      data[o + 4 * x]) for x in range(w)])
    return rows


def wm_icons(x, window):
    """_NET_WM_ICON of a window: {(w, h): rows of (a, r, g, b)}."""
    r = subprocess.run(["xprop", "-id", str(window), "-notype", "32c", "_NET_WM_ICON"],
                       env=x.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    text = r.stdout.decode(errors="replace")
    if "=" not in text:
        return {}
    numbers = [int(v) & 0xFFFFFFFF for v in text.split("=", 1)[1].replace(",", " ").split()]
    icons, i = {}, 0
    while i + 2 <= len(numbers):
        w, h = numbers[i], numbers[i + 1]
        pixels = numbers[i + 2:i + 2 + w * h]
        if len(pixels) < w * h:
            break
        icons[(w, h)] = [[((v >> 24) & 255, (v >> 16) & 255, (v >> 8) & 255, v & 255)
                          for v in pixels[y * w:(y + 1) * w]] for y in range(h)]
        i += 2 + w * h
    return icons


def icon_difference(a, b):
    """The largest channel difference between two same-sized ARGB pictures, colours counted
    where either is more than half opaque."""
    worst = 0
    for ra, rb in zip(a, b):
        for pa, pb in zip(ra, rb):
            worst = max(worst, abs(pa[0] - pb[0]))
            if pa[0] > 128 or pb[0] > 128:
                worst = max(worst, *(abs(pa[k] - pb[k]) for k in (1, 2, 3)))
    return worst


# ---------------------------------------------------------------------------------------------
# The checks, in the order a person would go: one program instance throughout


class Run:
    def __init__(self, x, exe, linux, work, drive_folder, shots_dir):
        self.x = x
        self.exe = exe
        self.linux = linux
        self.work = work
        self.folder = drive_folder  # Linux path of the test folder under drive_c
        self.shots_dir = shots_dir
        self.p = None
        self.start_shot = None
        self.contents = {}
        self.long_folder = None
        self.names = []  # Linux paths, in list order
        self.header_end = None
        self.rows = []  # the text lines of the list's rows, as last counted

    def keep(self, shot, name):
        os.makedirs(self.shots_dir, exist_ok=True)
        shot.save_png(os.path.join(self.shots_dir, name + ".png"))

    def win(self, linux_path):
        return windows_path(self.x.prefix, linux_path)

    def pick_typed(self, text, how):
        """Opens the dialog (by Enter on the focused "Fotos auswählen..." or a click), types
        text into its file name field and confirms; returns the dialog's capture."""
        p = self.p
        if how == "enter":
            p.keys("Return")
        else:
            p.click("OpenBtn")
        dialog = p.await_window(DIALOG_TITLE, "the open dialog")
        # The field holds the last confirmed name, not selected under wine: replace it.
        p.keys("ctrl+a")
        p.type(text)
        shot = p.capture_of(dialog)
        p.keys("Return")
        if not wait_for(lambda: dialog not in p.windows(), session.WAIT):
            p.shots["dialog left open"] = p.capture_of(dialog)
            box = {w: n for w, n in p.others().items() if w != dialog}
            raise CaseFailure("the open dialog did not close%s" %
                              (" (it shows a box %s)" % sorted(box.values()) if box else ""))
        p.await_active(p.main, "the main window after the dialog")
        return shot

    def bands(self, shot):
        """The lines of dark text in the list's name column below its header: [(top, bottom)].
        Under wine the header is as white as the rows, so the header's own line is told by the
        capture of the empty list at the start."""
        if self.header_end is None:
            header = text_bands(self.start_shot, 0)
            if not header:
                raise CaseFailure("the list has no column titles")
            self.header_end = header[0][1]
        return text_bands(shot, self.header_end + 1)

    def await_rows(self, n, label):
        """Waits until the list shows n lines of file names."""
        p = self.p

        def listed():
            s = p.shot(label)
            rows = self.bands(s)
            return rows if len(rows) == n else None

        rows = wait_for(listed, session.WAIT, interval=0.1)
        if not rows:
            raise CaseFailure("the list never showed %d rows (it shows %d)" %
                              (n, len(self.bands(p.shots[label]))))
        self.rows = rows

    # -- the checks ----------------------------------------------------------------------------

    def caption_and_size(self):
        self.p = WineProgram(self.x, self.exe, self.folder)
        try:
            self.keep(shows_window(self.p), "1-window")
        finally:
            self.start_shot = self.p.shots.get("start")

    def icon(self):
        with open(self.exe, "rb") as f:
            exe = f.read()
        with open(os.path.join(ROOT, "app", "resources", "quorbel.ico"), "rb") as f:
            ico = ico_images(f.read())
        problems = []
        try:
            group = pe_icon_group(exe, "MAINICON")
        except (ValueError, KeyError, struct.error, StopIteration) as e:
            raise CaseFailure("no icon MAINICON in the program file (%s)" % e)
        if [(w, h, b) for w, h, b, _ in group] != [(w, h, b) for w, h, b, _ in ico]:
            problems.append("the program file's icon has the images %s, the icon file %s" %
                            ([g[:3] for g in group], [i[:3] for i in ico]))
        elif any(g[3] != i[3] for g, i in zip(group, ico)):
            problems.append("the program file's icon images differ from app/resources/quorbel.ico")
        shown = wm_icons(self.x, self.p.main)
        ours = {(w, h): ico_argb((w, h, b, d)) for w, h, b, d in ico if b == 32}
        # The title bar's and the taskbar's sizes at least.
        common = sorted(set(shown) & set(ours))
        if not {(16, 16), (32, 32)} <= set(common):
            problems.append("the window manager sees icons of sizes %s, not 16x16 and 32x32" %
                            sorted(shown))
        for size in common:
            worst = icon_difference(shown[size], ours[size])
            # The same drawings pass through wine's icon handling unchanged (0 here); a little
            # room for rounding of half-transparent edges.
            if worst > 2:
                problems.append("the %dx%d icon the window manager shows differs from the icon "
                                "file's by up to %d" % (*size, worst))
        if problems:
            raise CaseFailure("; ".join(problems))

    def layout_like_linux(self):
        if not os.access(self.linux, os.X_OK):
            raise CaseFailure("no Linux program at %s to compare with (QUORBEL_LINUX_PROGRAM)" %
                              self.linux)
        folder = os.path.join(self.work, "linux")
        os.makedirs(folder)
        reference = session.Program(self.x, self.linux, folder)
        try:
            reference.start()
            linux = settled(reference, "start")
        finally:
            reference.stop()
        self.keep(linux, "linux-window")
        self.p.await_active(self.p.main, "the wine window after the Linux one closed")
        problems = compare_layout(linux, self.start_shot)
        if problems:
            raise CaseFailure("; ".join(problems))

    def uia_names_window(self):
        """What a Windows screen reader gets through UI Automation, read by wine's client side
        (tests/win/uia_walk.cpp) from Qt's provider in the program: the window, by its caption
        and the program's class. Only the window itself: under wine 8.0 the first step to a
        child hangs in the program's process (wine's provider thread asks the child for its id
        while the main thread, which serves it, waits for that thread)."""
        client = os.environ.get("QUORBEL_UIA_WALK") or os.path.join(
            os.path.dirname(os.path.dirname(self.exe)), "tests", "win", "uia_walk.exe")
        if not os.path.isfile(client):
            raise CaseFailure("no UI Automation client at %s (QUORBEL_UIA_WALK)" % client)
        try:
            r = subprocess.run([self.x.loader, client, session.MAIN_TITLE, "30", "0"],
                               env=self.x.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=UIA_WAIT)
        except subprocess.TimeoutExpired:
            raise CaseFailure("the UI Automation client did not finish in %.0f s" % UIA_WAIT)
        read = r.stdout.decode("utf-8", "replace").splitlines()
        expected = ['Window "%s" class "quorbel::TMainForm"' % session.MAIN_TITLE]
        if r.returncode != 0 or read != expected:
            raise CaseFailure("the client read %r (exit %d), not %r%s" % (
                read, r.returncode, expected,
                "; " + r.stderr.decode("utf-8", "replace").strip() if r.stderr.strip() else ""))

    def dialog_takes_typed_path(self):
        path = os.path.join(self.folder, "p0.jpg")
        shot = self.pick_typed(self.win(path), "enter")
        self.keep(shot, "2-dialog-typed")
        self.names.append(path)
        self.await_rows(1, "one file")
        self.keep(self.p.shots["one file"], "2-appended")

    def appends_second(self):
        path = os.path.join(self.folder, "p1.png")
        self.pick_typed(self.win(path), "click")
        self.names.append(path)
        self.await_rows(2, "two files")

    def long_path_taken(self):
        path = os.path.join(self.long_folder, "p2.jpg")
        typed = self.win(path)
        if len(typed) != LONGEST_TYPED:
            raise CaseFailure("the long path has %d characters, not %d" %
                              (len(typed), LONGEST_TYPED))
        self.pick_typed(typed, "click")
        self.names.append(path)
        self.await_rows(3, "three files")

    def rename(self):
        p = self.p
        p.click("NameEd")
        p.keys("ctrl+a")
        p.type("Urlaub")
        p.click("RenameBtn")
        expected = {}
        for i, path in enumerate(self.names):
            ext = os.path.splitext(path)[1]
            expected[path] = os.path.join(os.path.dirname(path), "Urlaub%04d%s" % (i + 1, ext))
        longest = max(len(self.win(want)) for want in expected.values())
        if longest <= 260:
            raise CaseFailure("no new name is past 260 characters (the longest has %d)" % longest)

        def problems():
            found = []
            for original, want in expected.items():
                now = on_disk(os.path.dirname(original), self.contents[original])
                if now != os.path.basename(want):
                    found.append("%s is %s on disk (expected %s)" %
                                 (os.path.basename(original), now, os.path.basename(want)))
            return found

        wait_for(lambda: not problems(), session.WAIT)
        left = problems()
        shot = p.shot("renamed")
        self.keep(shot, "4-renamed")
        if left:
            raise CaseFailure("; ".join(left))

    def error_box(self):
        p = self.p
        path = os.path.join(self.folder, "notiz.txt")
        self.pick_typed(self.win(path), "click")
        self.await_rows(len(self.names) + 1, "with notiz.txt")
        # Its row selected: the preview reads it and the program says what it cannot read.
        top, bottom = self.rows[len(self.names)]
        p.click_at(100, (top + bottom) // 2)
        box = p.await_window(BOX_TITLE, "the error box")
        shot = p.capture_of(box)
        self.keep(shot, "3-error-box")
        # The box copies its caption, text and buttons on Ctrl+C; wine hands the clipboard to the
        # X server, where it is read back.
        p.keys("ctrl+c")
        copied = wait_for(lambda: BOX_TEXT in clipboard(self.x), session.WAIT, interval=0.2)
        text = None if copied else clipboard(self.x)
        p.keys("Return")
        p.await_gone(box, "the error box")
        p.await_active(p.main, "the main window after the error box")
        if not copied:
            raise CaseFailure("the box's text is not %r (Ctrl+C in it gave %r)" % (BOX_TEXT, text))

    def esc_empties_list(self):
        p = self.p
        if not self.rows:
            raise CaseFailure("nothing listed to be emptied")
        p.keys("Escape")
        left = wait_for(lambda: not self.bands(p.shot("after Esc")), session.SHOW)
        if not left:
            raise CaseFailure("after Esc the list shows %d rows" %
                              len(self.bands(p.shots["after Esc"])))

    def clean_exit(self):
        closes_with_0(self.p)

    def german_menu(self):
        """A second start, under a German locale: the base name's context menu has Qt's German
        texts. Its words are read from a capture of the menu (tesseract)."""
        self.p = WineProgram(self.x, self.exe, self.folder, env=GERMAN_LOCALE)
        p = self.p
        try:
            shows_window(p)
            menu = p.right_click("NameEd")
            shot = wait_for(lambda: menu_settled(p, menu), session.WAIT, interval=0.2)
            if not shot:
                raise CaseFailure("the context menu kept changing")
            self.keep(shot, "5-name-menu-german")
            words = menu_words(shot, os.path.join(self.work, "menu"))
            p.choose(menu, "Escape")
            closes_with_0(p)
        finally:
            session.stop_process(p.proc)
        if MENU_PASTE not in words:
            english = " (Qt's own English)" if MENU_PASTE_ENGLISH in words else ""
            raise CaseFailure("the menu has no %r; it reads %s%s" %
                              (MENU_PASTE, " ".join(words), english))


def shows_window(p):
    """The start check: the program started, its main window comes with its caption and
    becomes active, and its client area, once painted, has the layout's size. Returns that
    capture (also kept as p.shots["start"])."""
    p.start()
    # The first pictures may come before the program has painted everything.
    shot = settled(p, "start")
    if (shot.width, shot.height) != session.CLIENT_SIZE:
        raise CaseFailure("client area is %dx%d, not %dx%d" %
                          (shot.width, shot.height, *session.CLIENT_SIZE))
    return shot


def closes_with_0(p):
    """Closes the main window through the window manager; the program must end with 0."""
    p.await_active(p.main, "the main window")
    # openbox closes the active window on Alt+F4: WM_DELETE_WINDOW, WM_CLOSE to the program.
    p.keys("alt+F4")
    if not wait_for(lambda: p.proc.poll() is not None, session.WAIT):
        raise CaseFailure("the program did not end after its window was closed")
    if p.proc.returncode != 0:
        raise CaseFailure("the program ended with exit code %d" % p.proc.returncode)


def clipboard(x):
    """The X server's CLIPBOARD as text ("" when empty), read by a tiny Tk program."""
    read = "import tkinter; t = tkinter.Tk(); t.withdraw(); print(t.clipboard_get(), end='')"
    try:
        r = subprocess.run([sys.executable, "-c", read], env=x.env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=session.WAIT)
    except subprocess.TimeoutExpired:
        return ""
    if b"No module named" in r.stderr:
        raise CaseFailure("python3-tk is needed to read the clipboard (apt-get install python3-tk)")
    return r.stdout.decode(errors="replace")


def menu_settled(p, menu):
    """A capture of the open menu once it agrees with the one before (wine paints it after it
    maps it)."""
    shot = p.capture_of(menu)
    before = p.shots.get("menu")
    p.shots["menu"] = shot
    return shot if before is not None and before.pixels == shot.pixels else None


def menu_words(shot, stem):
    """The words in a capture of a menu, as tesseract reads them with its German data: grey,
    scaled up three times (the menu's text is small for it) with its pixels kept sharp."""
    if not shutil.which("tesseract"):
        raise CaseFailure("tesseract is needed to read the menu (scripts/setup installs "
                          "tesseract-ocr and tesseract-ocr-deu)")
    shot.save_png(stem + ".png")
    subprocess.run(["convert", stem + ".png", "-colorspace", "Gray", "-scale", "300%",
                    stem + "-large.png"], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    r = subprocess.run(["tesseract", stem + "-large.png", "stdout", "-l", "deu", "--psm", "6"],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0:
        raise CaseFailure("tesseract failed: %s" % r.stderr.decode(errors="replace").strip())
    return r.stdout.decode(errors="replace").split()


def settled(program, label):
    """A capture of the main window once two in a row agree."""
    prev = [None]

    def same():
        s = program.shot(label)
        stable = prev[0] is not None and s.pixels == prev[0]
        prev[0] = s.pixels
        return s if stable else None

    s = wait_for(same, session.WAIT, interval=0.2)
    if not s:
        raise CaseFailure("the window kept changing")
    return s


def text_bands(shot, below):
    """Runs of rows with dark pixels in the list's first column, from y = below (client
    coordinates; 0 for the whole list inside its frame): [(top, bottom)]."""
    _, ly, _, lh = session.CONTROLS["ListView1"]
    inked = [y for y in range(max(below, ly + 2), ly + lh - 2)
             if any(session.is_dark(shot.at(x, y)) for x in range(3, 195))]
    bands = []
    for y in inked:
        if bands and bands[-1][1] == y - 1:
            bands[-1][1] = y
        else:
            bands.append([y, y])
    return [tuple(b) for b in bands]


def on_disk(folder, content):
    for entry in os.listdir(folder):
        if not os.path.isfile(os.path.join(folder, entry)):
            continue
        with open(os.path.join(folder, entry), "rb") as f:
            if f.read() == content:
                return entry
    return None


CHECKS = [
    ("caption-and-client-size", "caption_and_size"),
    ("icon-in-resource-and-window", "icon"),
    ("layout-like-linux", "layout_like_linux"),
    ("ui-automation-names-window", "uia_names_window"),
    ("dialog-by-Enter-takes-typed-path", "dialog_takes_typed_path"),
    ("dialog-appends-second-file", "appends_second"),
    ("dialog-takes-path-of-259", "long_path_taken"),
    ("rename-on-disk-new-path-past-260", "rename"),
    ("error-box-unknown-extension", "error_box"),
    ("esc-empties-list", "esc_empties_list"),
    ("clean-exit-code-0", "clean_exit"),
    ("name-menu-in-German-under-de_DE", "german_menu"),
]
# Checks that start the program anew: they run whatever became of the first instance.
OWN_START = {"german_menu"}


def make_files(run):
    data_dir = os.path.join(ROOT, "tests", "data")
    folder = run.folder
    # A file whose full Windows path is as long as the dialog takes (MAX_PATH - 1 characters),
    # so that its new name takes the path past 260.
    long_folder = folder
    stem = "Sommerferien-am-Meer-mit-der-ganzen-Familie-und-dem-Hund-"
    while True:
        left = LONGEST_TYPED - len(windows_path(run.x.prefix, os.path.join(long_folder, "p2.jpg")))
        if left <= 0:
            break
        part = (stem * 2)[:min(60, left - 1)] if left > 1 else ""
        if not part:
            break
        long_folder = os.path.join(long_folder, part)
    os.makedirs(long_folder)
    run.long_folder = long_folder
    for path, fixture in ((os.path.join(folder, "p0.jpg"), "jpeg_rows.jpg"),
                          (os.path.join(folder, "p1.png"), "png_checks.png"),
                          (os.path.join(long_folder, "p2.jpg"), "jpeg_grey.jpg")):
        with open(os.path.join(data_dir, fixture), "rb") as f:
            data = f.read() + ("\nquorbel-wine %s\n" % os.path.basename(path)).encode()
        with open(path, "wb") as f:
            f.write(data)
        run.contents[path] = data
    with open(os.path.join(folder, "notiz.txt"), "w") as f:
        f.write("keine Bilddatei\n")


def main(argv):
    if len(argv) < 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    exe = os.path.abspath(argv[1])
    shots_dir = os.path.abspath(argv[2]) if len(argv) > 2 else None
    linux = os.path.abspath(os.environ.get("QUORBEL_LINUX_PROGRAM") or
                            os.path.join(ROOT, "build", "app", "Quorbel"))
    prefix = os.environ.get("WINEPREFIX")
    runner = session.Runner("wine-session-test")
    if not os.path.isfile(exe):
        runner.say("no program at %s" % exe)
        return 2
    if not prefix:
        runner.say("WINEPREFIX names no wine prefix")
        return 2
    prefix = os.path.abspath(prefix)
    loader, server = wine_tools()
    if not loader or not server:
        runner.say("no wine64 (scripts/setup installs it)")
        return 2
    if runner.missing(("Xvfb", "openbox", "xdotool", "import", "xprop")):
        return 2

    work = tempfile.mkdtemp(prefix="quorbel-wine-")
    if shots_dir is None:
        shots_dir = os.path.join(work, "shots")
    x = WineSession(work, prefix, loader, server)
    run = None
    gone = None  # why the program cannot be driven any more

    def begin():
        nonlocal run
        drive_folder = tempfile.mkdtemp(prefix="quorbel-session-",
                                        dir=os.path.join(prefix, "drive_c"))
        run = Run(x, exe, linux, work, drive_folder, shots_dir)
        make_files(run)

    def attempt(check):
        nonlocal gone
        name, method = check
        if gone and method not in OWN_START:
            return "not run: %s" % gone
        problem = None
        try:
            getattr(run, method)()
        except CaseFailure as e:
            problem = str(e)
        except Exception as e:  # a fault of the test itself fails this check only
            problem = "error while driving the program: %r" % e
        if run.p is None or run.p.main is None:
            gone = "the program has no window"
        elif run.p.proc.poll() is not None and method != "clean_exit":
            gone = "the program ended (exit %s)" % run.p.proc.returncode
        return problem

    def failed(name):
        session.save_failure(x, run.p, shots_dir, "failed-" + name)

    try:
        runner.run(x, CHECKS, attempt, begin=begin, failed=failed,
                   unstarted="the session did not start")
    finally:
        shots_dir = session.move_out_of(work, shots_dir, "-shots") or shots_dir
        print("%.0fs in all; screenshots in %s" % (runner.elapsed(), shots_dir))
        runner.clean_up(work, run and run.folder)
        code = runner.summary()
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv))
