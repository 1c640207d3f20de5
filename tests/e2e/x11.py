"""End-to-end tests of Quorbel under a real X server.

The offscreen platform of the window tests builds its key and mouse events inside Qt; a real X
server sends its own (Delete comes with the text U+007F, focus and activation arrive from the
window manager). These cases drive the real program the way a person does: Xvfb with openbox,
the program started as it is installed (no test hooks), input through the X server with xdotool,
files picked in the program's own open dialog, and the oracle is what ends up on disk and, where
the behaviour is only visible, a screenshot of the window.

Usage: scripts/steps/x11 [PROGRAM]      (default: build/app/Quorbel)
       X11_TEST_KEEP=1 keeps the temporary folders for a look afterwards.

Every case gets a fresh program instance and a fresh folder of five small pictures whose contents
differ, so that after a rename each file can be told by its content. One line per case, PASS or
FAIL with what differed; screenshots of failures go to the folder named at the end. The exit code
is non-zero when any case fails.

The session, the program's start and stop, the screenshots and the list's geometry are in
session.py, with where things are on the screen and how the waits work.
"""

import os
import re
import subprocess
import sys
import tempfile

from e2e.session import (CLIENT_SIZE, DATA, ROOT, WAIT, CaseFailure, Program, Runner, XSession,
                         move_out_of, save_failure, stop_process, wait_for)

# Each listed file: its name and the fixture it is made from (a tag appended to each copy makes
# every content unique; JPEG and PNG readers stop at their end marker).
PICTURES = [
    ("p0.jpg", "jpeg_rows.jpg"),
    ("p1.jpg", "jpeg_grey.jpg"),
    ("p2.png", "png_checks.png"),
    ("p3.jpg", "jpeg_progressive.jpg"),
    ("p4.jpg", "jpeg_exif_rotated.jpg"),
]

# ---------------------------------------------------------------------------------------------
# Files on disk


def make_pictures(folder, names=PICTURES):
    contents = {}
    for name, fixture in names:
        with open(os.path.join(DATA, fixture), "rb") as f:
            data = f.read() + ("\nquorbel-x11 %s\n" % name).encode()
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        contents[name] = data
    return contents


def check_disk(folder, contents, expected):
    """expected: original name -> name it must have now. Returns the differences."""
    now = {}
    for entry in sorted(os.listdir(folder)):
        with open(os.path.join(folder, entry), "rb") as f:
            now[entry] = f.read()
    by_content = {data: name for name, data in now.items()}
    problems = []
    for original, want in expected.items():
        got = by_content.get(contents[original])
        if got != want:
            if got is None:
                problems.append("%s is gone" % original)
            elif got == original:
                problems.append("%s kept its name (expected %s)" % (original, want))
            elif want == original:
                problems.append("%s became %s (expected it untouched)" % (original, got))
            else:
                problems.append("%s became %s (expected %s)" % (original, got, want))
    known = set(contents.values())
    for name, data in now.items():
        if data not in known:
            problems.append("unexpected file %s" % name)
    return problems


def check_disk_name(folder, content):
    """The name of the file in folder with that content, or None."""
    for entry in os.listdir(folder):
        with open(os.path.join(folder, entry), "rb") as f:
            if f.read() == content:
                return entry
    return None


def numbered(base, order, first=1, step=1, digits=4):
    """original name -> base + number + extension, for the names in order."""
    result = {}
    for i, name in enumerate(order):
        ext = os.path.splitext(name)[1]
        result[name] = "%s%0*d%s" % (base, digits, first + i * step, ext)
    return result


# ---------------------------------------------------------------------------------------------
# The cases


class Case:
    def __init__(self, program, folder, contents):
        self.p = program
        self.folder = folder
        self.contents = contents
        self.problems = []

    def expect_disk(self, expected):
        self.problems += check_disk(self.folder, self.contents, expected)

    def names(self):
        return [n for n, _ in PICTURES]


def case_delete_in_numbering_field(c):
    """Tab into BeginNumEd selects its text; 123, Home, Delete leaves 23."""
    p = c.p
    p.pick(c.names())
    p.click("NameEd")
    p.type("Urlaub")
    p.keys("Tab")
    p.type("123")
    p.keys("Home", "Delete")
    p.click("RenameBtn")
    p.barrier()
    c.expect_disk(numbered("Urlaub", c.names(), first=23))


def case_cut_in_numbering_field(c):
    """Shift+Delete cuts BeginNumEd's selected text: the field is empty, and 0 once left; the
    cut text is on the clipboard, pasted here at the end of the base name."""
    p = c.p
    p.pick(c.names())
    p.click("NameEd")
    p.type("Urlaub")
    p.keys("Tab")
    p.type("123")
    p.keys("shift+Home", "shift+Delete")
    # Back into the name field (its text is selected on Tab), the clipboard goes on its end.
    p.keys("shift+Tab", "End", "ctrl+v")
    p.click("RenameBtn")
    p.barrier()
    c.expect_disk(numbered("Urlaub123", c.names(), first=0))
    # Which half went wrong, told by the first file's new name.
    first = check_disk_name(c.folder, c.contents["p0.jpg"])
    m = re.fullmatch(r"Urlaub(.*?)(\d{4})\.jpg", first or "")
    if c.problems and m:
        if m.group(1) != "123":
            c.problems.append("pasting the clipboard added %r to the name, not '123'" %
                              m.group(1))
        if m.group(2) != "0000":
            c.problems.append("the first number was %s, not 0000 (BeginNumEd not emptied)" %
                              m.group(2))


def list_key_selects_first_row(way_in, key):
    shown_as = {"Prior": "PageUp"}.get(key, key)

    def case(c):
        p = c.p
        names = c.names()
        p.pick(names)
        # The focus is on "Fotos auswählen..." (it was clicked), the first stop of the tab order;
        # the list is the last.
        p.keys(*way_in)
        state = p.await_list("after Tab", lambda s: 0 in s.marked or 0 in s.lit)
        if not (0 in state.marked or 0 in state.lit):
            raise CaseFailure("%s did not bring the focus into the list (no focus mark on its "
                              "first row)" % " ".join(way_in))
        p.keys(key)
        state = p.await_list("after " + shown_as, lambda s: s.lit == [0])
        if state.lit != [0]:
            c.problems.append("%s in the list highlighted rows %s (expected [0])" %
                              (shown_as, state.lit))
        p.click("RemoveBtn")
        state = p.await_list("after Entfernen", lambda s: s.shown == len(names) - 1)
        if state.shown != len(names) - 1:
            c.problems.append("after Entfernen the list shows %d rows (expected %d)" %
                              (state.shown, len(names) - 1))
        p.rename("Urlaub")
        expected = numbered("Urlaub", names[1:])
        expected[names[0]] = names[0]
        c.expect_disk(expected)

    return case


def case_click_then_remove(c):
    """Click p2's row, Entfernen: nothing stays selected, so Nach oben does nothing."""
    p = c.p
    names = c.names()
    p.pick(names)
    p.click_at(*p.list.centre(2))
    state = p.await_list("after the click", lambda s: s.lit == [2])
    if state.lit != [2]:
        raise CaseFailure("a click on row 2 highlighted rows %s" % state.lit)
    p.click("RemoveBtn")
    p.await_list("after Entfernen", lambda s: s.shown == len(names) - 1)
    state = p.settled_list("after Entfernen")
    if state.shown != len(names) - 1:
        c.problems.append("after Entfernen the list shows %d rows (expected %d)" %
                          (state.shown, len(names) - 1))
    if state.lit:
        left = [n for n in names if n != "p2.png"]
        c.problems.append("after Entfernen rows %s are highlighted (%s; expected none)" %
                          (state.lit, ", ".join(left[k] for k in state.lit if k < len(left))))
    p.click("MoveUpBtn")
    p.rename("Urlaub")
    expected = numbered("Urlaub", [n for n in names if n != "p2.png"])
    expected["p2.png"] = "p2.png"
    c.expect_disk(expected)


def case_esc_in_name_field(c):
    """Esc in the name field clicks Liste leeren; a rename then has nothing to do and no box."""
    p = c.p
    names = c.names()
    p.pick(names)
    p.click("NameEd")
    p.type("Urlaub")
    p.keys("Escape")
    state = p.await_list("after Esc", lambda s: s.shown == 0)
    if state.shown != 0:
        c.problems.append("after Esc the list shows %d rows (expected 0)" % state.shown)
    p.click("RenameBtn")
    p.barrier()  # fails on a message box
    c.expect_disk({n: n for n in names})


def case_esc_in_log_box(c):
    """Esc in the log box stays there: the list keeps its entries and all are renamed."""
    p = c.p
    names = c.names()
    p.pick(names)
    p.click("Memo1")
    p.keys("Escape")
    p.rename("Urlaub")
    c.expect_disk(numbered("Urlaub", names))


# The fields' context menus in German, as a German user has them. Items are chosen by their
# access keys (Ausschneiden: a, Kopieren: k); Löschen, which has none in Qt's German texts, and
# Einfügen (Qt's "Einf&ügen", whose key is ü) by Up from the bottom of the menu: Up first lands on "Alles auswählen", then on the
# enabled entry above it (Löschen with a selection, Einfügen without one). A focus that came back
# from the menu and selected the whole text makes each of these act on all of it.
GERMAN = {"LANGUAGE": "de"}


def case_menu_paste_and_esc_in_name_field(c):
    """NameEd: abc, the caret at the end, Einfügen of X gives abcX; the menu opened and closed
    with Esc, then Z typed, gives abcXZ."""
    p = c.p
    p.pick(c.names())
    p.click("NameEd")
    p.type("X")
    p.keys("shift+Home", "ctrl+x")
    p.type("abc")
    p.choose(p.right_click("NameEd"), "Up", "Up", "Return")  # Einfügen
    # Apart from the first, or the two presses make a double click, which opens no menu.
    p.choose(p.right_click("NameEd", dx=30), "Escape")
    p.type("Z")
    p.click("RenameBtn")
    p.barrier()
    c.expect_disk(numbered("abcXZ", c.names()))


def case_menu_cut_and_copy_in_name_field(c):
    """NameEd: Urlaub2020 with 2020 selected, Ausschneiden leaves Urlaub and puts 2020 on the
    clipboard (pasted after a typed _); then Urlaub selected, Kopieren, End, paste:
    Urlaub_2020Urlaub."""
    p = c.p
    p.pick(c.names())
    p.click("NameEd")
    p.type("Urlaub2020")
    p.keys(*["shift+Left"] * 4)
    p.choose(p.right_click("NameEd"), "a")  # Ausschneiden
    p.type("_")
    p.keys("ctrl+v", "Home", *["shift+Right"] * 6)
    p.choose(p.right_click("NameEd", dx=30), "k")  # Kopieren
    p.keys("End", "ctrl+v")
    p.click("RenameBtn")
    p.barrier()
    c.expect_disk(numbered("Urlaub_2020Urlaub", c.names()))


def case_menu_delete_and_paste_in_numbering_field(c):
    """BeginNumEd: 1234 with 34 selected, Löschen leaves 12; Einfügen of 3 at the caret gives
    123, the first number of the rename."""
    p = c.p
    p.pick(c.names())
    p.click("NameEd")
    p.type("U3")
    p.keys("shift+Left", "ctrl+x", "Tab")
    p.type("1234")
    p.keys("shift+Left", "shift+Left")
    # Into the text, clear of the spin button at the right end.
    p.choose(p.right_click("BeginNumEd", dx=15), "Up", "Up", "Return")  # Löschen
    p.choose(p.right_click("BeginNumEd", dx=35), "Up", "Up", "Return")  # Einfügen
    p.click("RenameBtn")
    p.barrier()
    c.expect_disk(numbered("U", c.names(), first=123))


def switch_away_and_back(c):
    """Activates a window of another program (xmessage), then the program's window again, both
    through the window manager, as a person switching windows does."""
    p = c.p
    title = "quorbel-x11-other-window"
    other = p.x._spawn(["xmessage", "-title", title, "-geometry", "+40+40", "Anderes Fenster"])
    try:
        found = wait_for(lambda: p.x.xdo_out("search", "--onlyvisible", "--name",
                                             "^%s$" % title).split(), WAIT)
        if not found:
            raise CaseFailure("the other program's window never showed")
        window = int(found[0])
        p.x.xdo("windowactivate", str(window))
        p.await_active(window, "the other program's window")
        p.x.xdo("windowactivate", str(p.main))
        p.await_active(p.main, "the main window after the other program's")
    finally:
        stop_process(other)
        p.x.procs.remove(other)


def case_window_switch_keeps_caret(c):
    """Urlaub typed in NameEd, another window activated and then this one again, 2020 typed:
    the base name is Urlaub2020. The same in BeginNumEd: 12, away and back, 3 gives 123."""
    p = c.p
    p.pick(c.names())
    p.click("NameEd")
    p.type("Urlaub")
    switch_away_and_back(c)
    p.type("2020")
    p.keys("Tab")
    p.type("12")
    switch_away_and_back(c)
    p.type("3")
    p.click("RenameBtn")
    p.barrier()
    c.expect_disk(numbered("Urlaub2020", c.names(), first=123))


def x_numbers(text):
    return [int(n) for n in re.findall(r"-?\d+", text.split("=", 1)[-1])]


def case_first_show_centred(c):
    """The window's frame, as the window manager draws it, stands centred on the work area the
    manager reports, from its first show on."""
    p = c.p
    x = p.x
    area = x_numbers(x.run_out("xprop", "-root", "-notype", "_NET_WORKAREA"))[:4]
    extents = x_numbers(x.run_out("xprop", "-id", str(p.main), "-notype", "_NET_FRAME_EXTENTS"))
    info = x.run_out("xwininfo", "-id", str(p.main))
    m = re.search(r"Absolute upper-left X:\s+(-?\d+).*Absolute upper-left Y:\s+(-?\d+)", info, re.S)
    if len(area) != 4 or len(extents) != 4 or not m:
        raise CaseFailure("no work area, frame extents or window position to measure by")
    left, right, top, bottom = extents
    frame = (int(m.group(1)) - left, int(m.group(2)) - top, CLIENT_SIZE[0] + left + right,
             CLIENT_SIZE[1] + top + bottom)
    want = (area[0] + (area[2] - frame[2]) // 2, area[1] + (area[3] - frame[3]) // 2)
    if frame[:2] != want:
        c.problems.append("the frame stands at %d,%d; centred on the work area %s it would stand "
                          "at %d,%d" % (frame[0], frame[1], area, want[0], want[1]))


CASES = [
    ("delete-in-BeginNumEd", case_delete_in_numbering_field),
    ("shift-delete-cuts-BeginNumEd", case_cut_in_numbering_field),
    # Into the list forwards through the whole tab order, and backwards in one step.
    ("tab-into-list-Home-selects-first", list_key_selects_first_row(["Tab"] * 12, "Home")),
    ("backtab-into-list-Up-selects-first", list_key_selects_first_row(["shift+Tab"], "Up")),
    ("backtab-into-list-PageUp-selects-first",
     list_key_selects_first_row(["shift+Tab"], "Prior")),
    ("click-row-then-Entfernen-selects-nothing", case_click_then_remove),
    ("esc-in-NameEd-empties-list", case_esc_in_name_field),
    ("esc-in-Memo1-keeps-list", case_esc_in_log_box),
    ("menu-paste-and-esc-in-NameEd", case_menu_paste_and_esc_in_name_field, GERMAN),
    ("menu-cut-and-copy-in-NameEd", case_menu_cut_and_copy_in_name_field, GERMAN),
    ("menu-delete-and-paste-in-BeginNumEd", case_menu_delete_and_paste_in_numbering_field, GERMAN),
    ("first-show-centred-on-work-area", case_first_show_centred),
    ("window-switch-keeps-caret-in-NameEd-and-BeginNumEd", case_window_switch_keeps_caret),
]


# ---------------------------------------------------------------------------------------------


def run_case(x, program_path, name, body, work, shots_dir, env=None):
    folder = os.path.join(work, name)
    os.makedirs(folder)
    contents = make_pictures(folder)
    p = Program(x, program_path, folder, env)
    c = Case(p, folder, contents)
    try:
        p.start()
        body(c)
    except CaseFailure as e:
        c.problems.append(str(e))
    except (OSError, subprocess.CalledProcessError, RuntimeError) as e:
        c.problems.append("error while driving the program: %s" % e)
    finally:
        if c.problems:
            save_failure(x, p, shots_dir, name)
        p.stop()
    return "; ".join(c.problems)


def main(argv):
    program = argv[1] if len(argv) > 1 else os.path.join(ROOT, "build", "app", "Quorbel")
    program = os.path.abspath(program)
    runner = Runner("x11-test", "cases")
    if not os.access(program, os.X_OK):
        runner.say("no program at %s" % program)
        return 2
    if runner.missing(("Xvfb", "openbox", "xdotool", "import", "xprop", "xwininfo", "xmessage")):
        return 2

    work = tempfile.mkdtemp(prefix="quorbel-x11-")
    shots_dir = os.path.join(work, "failures")
    x = XSession(work)
    try:
        runner.run(x, CASES, lambda case: run_case(x, program, case[0], case[1], work, shots_dir,
                                                    *case[2:]))
    finally:
        print("%.0fs in all" % runner.elapsed())
        code = runner.summary("x11: ")
        if runner.failed:
            keep = move_out_of(work, shots_dir, "-failures")
            if keep:
                print("screenshots of the failures: %s" % keep)
        runner.clean_up(work)
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv))
