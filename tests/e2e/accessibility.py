"""The window as a screen reader reads it, through AT-SPI.

Run by scripts/steps/accessibility inside a private D-Bus session (dbus-run-session): the program
on an Xvfb of its own with openbox, Qt's AT-SPI bridge switched on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON),
the accessibility bus of at-spi2-core started on demand, and the tree read through pyatspi,
which is what Orca reads it with. Input goes through the X server (xdotool) or through the
controls' own AT-SPI actions, the way a screen-reader user presses a button.

Usage: python3 -m e2e.accessibility PROGRAM (tests/ on the path)
Prints the tree as a screen reader reads it, then one line per check, and exits non-zero when any
check fails.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from e2e.session import MAIN_TITLE, start_accessible_x, stop_process

import pyatspi
from gi.repository import GLib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "tests", "data")
WAIT = 15.0

# The files put in the list: three pictures and one the preview cannot read.
FILES = [
    ("a.png", "png_checks.png"),
    ("b.bmp", "bitmap_quads.bmp"),
    ("c.gif", "gif_transparent.gif"),
    ("notiz.txt", None),
]

LABELLED_FIELDS = {
    # label, role, text, (value, minimum, maximum, step) for the numbering fields
    "NameEd": ("Neuer Name:", "text", "", None),
    "BeginNumEd": ("Nummerierung beginnen bei Nummer:", "spin button", "1", (1, 0, 10000000, 1)),
    "NumSchritteEd": ("Nummerierung in Schritten von:", "spin button", "1", (1, 1, 10000000, 1)),
    "DezEd": ("Anzahl an Dezimalstellen für die Nummerierung:", "spin button", "4",
              (4, 1, 10000000, 1)),
}
NAMED_BOXES = {
    # name, role
    "Memo1": ("Fehlerprotokoll", "text"),
    "ListView1": ("Fotoliste", "tree"),
    "Image1": ("Vorschaubild", "image"),
}

failures = []
START = time.monotonic()


def check(ok, what, detail=""):
    print("%5.1fs %s  %s%s" % (time.monotonic() - START, "PASS" if ok else "FAIL", what, (": " + detail) if detail and not ok else ""))
    if not ok:
        failures.append(what)
    return ok


def pump(seconds=0.0):
    """Lets pyatspi dispatch what has arrived (events, replies), for at least `seconds`."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_for(condition, timeout=WAIT):
    end = time.monotonic() + timeout
    while True:
        pump()
        try:
            result = condition()
        except Exception:  # the tree changes under us while the program works
            result = None
        if result:
            return result
        if time.monotonic() >= end:
            return None
        time.sleep(0.05)


def walk(acc):
    yield acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find(root, role=None, name=None):
    for acc in walk(root):
        if (role is None or acc.getRoleName() == role) and (name is None or acc.name == name):
            return acc
    return None


def relation_targets(acc, kind):
    targets = []
    for relation in acc.getRelationSet():
        if relation.getRelationType() == kind:
            targets += [relation.getTarget(i) for i in range(relation.getNTargets())]
    return targets


def text_of(acc):
    try:
        return acc.queryText().getText(0, -1)
    except NotImplementedError:
        return None


def value_of(acc):
    v = acc.queryValue()
    return (v.currentValue, v.minimumValue, v.maximumValue, v.minimumIncrement)


def spoken(acc, depth=0):
    """The tree as a screen reader says it: role, name, and what the role has to say."""
    if acc is None:
        return []
    role = acc.getRoleName()
    parts = ["[%s]" % role, repr(acc.name)]
    if acc.description:
        parts.append("description %r" % acc.description)
    state = acc.getState()
    if role == "table cell" and state.contains(pyatspi.STATE_SELECTED):
        parts.append("selected")
    text = text_of(acc)
    if text is not None and role in ("text", "spin button"):
        parts.append("text %r" % text)
    try:
        v = value_of(acc)
        if role == "spin button":
            parts.append("value %g (%g to %g, step %g)" % v)
    except NotImplementedError:
        pass
    labels = relation_targets(acc, pyatspi.RELATION_LABELLED_BY)
    if labels:
        parts.append("labelled by %r" % labels[0].name)
    lines = ["  " * depth + " ".join(parts)]
    # Scroll bars of the log box and unnamed panels say nothing; their children are read.
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None and child.getRoleName() != "scroll bar":
            lines += spoken(child, depth + 1)
    return lines


class Events:
    """The AT-SPI events the program sends, as (type, source role, source name, detail1)."""

    KINDS = [
        "object:property-change:accessible-value",
        "object:value-changed",
        "object:state-changed:focused",
        "object:state-changed:selected",
        "object:selection-changed",
        "object:active-descendant-changed",
    ]

    def __init__(self):
        self.seen = []
        pyatspi.Registry.registerEventListener(self.on_event, *self.KINDS)

    def on_event(self, event):
        try:
            source = event.source
            self.seen.append((event.type, source.getRoleName(), source.name, event.detail1))
        except Exception:
            pass

    def clear(self):
        pump(0.2)
        self.seen = []

    def any(self, kind, role=None, name=None):
        return [e for e in self.seen
                if e[0].startswith(kind) and (role is None or e[1] == role) and
                (name is None or e[2] == name)]


class Session:
    def __init__(self, program):
        self.program = os.path.abspath(program)
        self.work = tempfile.mkdtemp(prefix="quorbel-atspi-")
        self.folder = os.path.join(self.work, "fotos")
        os.makedirs(self.folder)
        self.procs = []
        self.env = dict(os.environ)
        self.x = None

    def spawn(self, args, **kw):
        p = subprocess.Popen(args, env=self.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, **kw)
        self.procs.append(p)
        return p

    def start_x(self):
        # The caller's D-Bus session is the private one of dbus-run-session, where the
        # accessibility bus starts.
        self.x = start_accessible_x(self.work)
        self.env = self.x.env

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def xdo_out(self, *args):
        r = subprocess.run(["xdotool", *args], env=self.env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
        return r.stdout.decode(errors="replace") if r.returncode == 0 else ""

    def main_window(self, program):
        """The X window of the program's main window, once it is mapped."""
        found = self.xdo_out("search", "--onlyvisible", "--pid", str(program.pid), "--name",
                             "^%s$" % MAIN_TITLE.replace(".", "\\."))
        return found.split()[0] if found.split() else None

    def stop(self):
        for p in reversed(self.procs):
            stop_process(p)
        if self.x:
            self.x.stop()
        if not os.environ.get("ACCESSIBILITY_TEST_KEEP"):
            shutil.rmtree(self.work, ignore_errors=True)


def focused_cells(table):
    """The names of the table's cells that have the focus."""
    return [cell.name for cell in (table.getAccessibleAt(r, c) for r in range(table.nRows)
                                   for c in range(table.nColumns))
            if cell is not None and cell.getState().contains(pyatspi.STATE_FOCUSED)]


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def click(session, acc):
    """A left click in the middle of the control, through the X server."""
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    session.xdo("mousemove", str(e.x + e.width // 2), str(e.y + e.height // 2), "click", "1")


def press(acc):
    """The control's own action, as a screen-reader user presses a button."""
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else 0)


def alert_of(app, caption):
    return wait_for(lambda: next((w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
                                  if w is not None and w.getRoleName() == "alert" and
                                  w.name == caption), None))


def alert_text(alert):
    return " ".join(a.name for a in walk(alert) if a.getRoleName() == "label" and a.name)


def close_alert(alert):
    """The box's OK, pressed through its action; returns once the box is gone."""
    press(find(alert, "push button", "OK"))
    return wait_for(lambda: not alert.getState().contains(pyatspi.STATE_SHOWING) or
                    alert.getState().contains(pyatspi.STATE_DEFUNCT))


def run(session):
    for name, fixture in FILES:
        target = os.path.join(session.folder, name)
        if fixture:
            shutil.copyfile(os.path.join(DATA, fixture), target)
        else:
            with open(target, "w") as f:
                f.write("kein Bild\n")

    session.start_x()
    program = session.spawn([session.program], cwd=session.folder)
    events = Events()

    app = wait_for(lambda: application(os.path.basename(session.program)))
    if not check(app is not None, "the program is on the accessibility bus"):
        return program
    # Every answer fresh from the program: states that change without an event (a window's
    # "active") would otherwise be read from the cache.
    app.setCacheMask(pyatspi.cache.NONE)
    frame = wait_for(lambda: find(app, "frame", MAIN_TITLE))
    if not check(frame is not None, "the main window is a frame named %r" % MAIN_TITLE):
        return program
    window = wait_for(lambda: session.main_window(program))
    if not check(window is not None, "the main window is mapped"):
        return program
    session.xdo("windowactivate", "--sync", window)
    check(wait_for(lambda: frame.getState().contains(pyatspi.STATE_ACTIVE)) is not None,
          "the main window is active")

    print("\nThe window as a screen reader reads it:\n")
    print("\n".join(spoken(frame)))
    print()

    # Names, roles and the label relations.
    named = 0
    fields = {}
    for control, (label, role, text, bounds) in LABELLED_FIELDS.items():
        acc = find(frame, role, label)
        fields[control] = acc
        if not check(acc is not None, "%s is a %s named %r" % (control, role, label)):
            continue
        named += 1
        labels = relation_targets(acc, pyatspi.RELATION_LABELLED_BY)
        check(len(labels) == 1 and labels[0].getRoleName() == "label" and labels[0].name == label,
              "%s is labelled by the label %r" % (control, label),
              repr([(a.getRoleName(), a.name) for a in labels]))
        label_acc = find(frame, "label", label)
        check(label_acc is not None and
              [(a.getRoleName(), a.name) for a in relation_targets(label_acc,
                                                                   pyatspi.RELATION_LABEL_FOR)]
              == [(role, label)], "the label %r is the label for %s" % (label, control))
        check(text_of(acc) == text, "%s reads %r" % (control, text), repr(text_of(acc)))
        if bounds:
            check(value_of(acc) == bounds,
                  "%s has value, minimum, maximum and step %s" % (control, bounds),
                  repr(value_of(acc)))
    boxes = {}
    for control, (name, role) in NAMED_BOXES.items():
        acc = find(frame, None, name)
        boxes[control] = acc
        if check(acc is not None and acc.getRoleName() == role,
                 "%s is a %s named %r" % (control, role, name),
                 acc and "role %s" % acc.getRoleName()):
            named += 1
    check(boxes["Image1"] is not None and boxes["Image1"].description == "",
          "the preview box has no description while it shows nothing")
    spins = sum(1 for c in fields.values() if c is not None and c.getRoleName() == "spin button")
    print("     %d of 7 fields and boxes named, %d of 3 numbering fields spin buttons" %
          (named, spins))

    unnamed = [a.getRoleName() for a in walk(frame)
               if a.getState().contains(pyatspi.STATE_FOCUSABLE) and not a.name]
    check(not unnamed, "every focusable control has a name", "unnamed: %s" % unnamed)

    # A numbering field changed by a key and by typing: the new value and its event.
    begin = fields["BeginNumEd"]
    if begin is not None:
        begin.queryComponent().grabFocus()
        check(wait_for(lambda: begin.getState().contains(pyatspi.STATE_FOCUSED)) is not None,
              "BeginNumEd takes the focus")
        events.clear()
        session.xdo("key", "Up")
        check(wait_for(lambda: value_of(begin)[0] == 2) is not None,
              "after Up, BeginNumEd's value is 2", repr(value_of(begin)))
        check(wait_for(lambda: events.any("object:property-change:accessible-value",
                                          "spin button", begin.name)) is not None,
              "after Up, BeginNumEd sends a value-changed event", repr(events.seen))
        events.clear()
        session.xdo("type", "75")
        check(wait_for(lambda: value_of(begin)[0] == 75 and text_of(begin) == "75") is not None,
              "after typing 75, BeginNumEd's value is 75", repr(value_of(begin)))
        check(len(events.any("object:property-change:accessible-value", "spin button",
                             begin.name)) == 2,
              "typing 7 and 5 sends one value-changed event each", repr(events.seen))

    # Files appended through the open dialog: rows, cells, headers.
    tree = boxes["ListView1"]
    press(find(frame, "push button", "Fotos auswählen..."))
    dialog = wait_for(lambda: next((w for w in (app.getChildAtIndex(i)
                                                for i in range(app.childCount))
                                    if w is not None and w.getRoleName() == "dialog"), None))
    check(dialog is not None, "'Fotos auswählen...' opens the open dialog")
    # Typed once the dialog's file-name field has the focus, as a person sees the caret there.
    if dialog is not None:
        check(wait_for(lambda: any(a.getState().contains(pyatspi.STATE_FOCUSED)
                                   for a in walk(dialog) if a.getRoleName() == "text"))
              is not None, "the open dialog's file-name field has the focus")
    session.xdo("type", "--delay", "20", " ".join('"%s"' % n for n, _ in FILES))
    session.xdo("key", "Return")
    # The rows are clicked once the main window has the activation back from the dialog, as a
    # person sees it come back before clicking.
    # Qt takes the activation from the X server in its own time; a click before it has, gives
    # the list the focus only once the window's activation arrives, and Qt then names no row.
    check(wait_for(lambda: session.xdo_out("getactivewindow").strip() == window and
                   frame.getState().contains(pyatspi.STATE_ACTIVE)) is not None,
          "the main window is active again after the dialog")
    table = tree.queryTable()
    check(wait_for(lambda: table.nRows == len(FILES)) is not None,
          "the list has %d rows" % len(FILES), "%d rows" % table.nRows)
    check(table.nColumns == 2, "the list has 2 columns", "%d" % table.nColumns)
    headers = [table.getColumnHeader(c).name if table.getColumnHeader(c) else None
               for c in range(table.nColumns)]
    check(headers == ["Dateiname", "Pfad"], "the column headers are Dateiname and Pfad",
          repr(headers))
    cells = [[table.getAccessibleAt(r, c).name for c in range(2)] for r in range(table.nRows)]
    expected = [[n, os.path.join(os.path.realpath(session.folder), n)] for n, _ in FILES]
    check(cells == expected, "the cells are each file's name and path", repr(cells))
    check(table.nSelectedRows == 0, "no row is selected after the append")

    # A row selected by a click: selection, focus, the preview described.
    events.clear()
    focused_before = focused_cells(table)
    click(session, table.getAccessibleAt(1, 0))
    check(wait_for(lambda: list(table.getSelectedRows()) == [1]) is not None,
          "after a click on the second row, it is the selected row",
          repr(list(table.getSelectedRows())))
    check(table.isRowSelected(1) and not table.isRowSelected(0), "isRowSelected agrees")
    check(all(table.getAccessibleAt(1, c).getState().contains(pyatspi.STATE_SELECTED)
              for c in range(2)), "the second row's cells are selected")
    check(wait_for(lambda: events.any("object:state-changed:selected", name="b.bmp") or
                   events.any("object:selection-changed", name="Fotoliste")) is not None,
          "the click sends a selection event", repr(events.seen))
    # Where the list had the focus on that row already, the focus does not move, and no event
    # says it did; else the click must send one.
    check(wait_for(lambda: events.any("object:state-changed:focused", name="b.bmp") or
                   events.any("object:active-descendant-changed", name="Fotoliste") or
                   ("b.bmp" in focused_before and "b.bmp" in focused_cells(table))) is not None,
          "the click sends a focus event for the row, or the row had the focus already",
          "%r; focused before the click: %r, after: %r, the list focused: %s"
          % (events.seen, focused_before, focused_cells(table),
             tree.getState().contains(pyatspi.STATE_FOCUSED)))
    image = boxes["Image1"]
    check(wait_for(lambda: image.description == "b.bmp") is not None,
          "the preview box is described as 'b.bmp'", repr(image.description))
    print("\nThe list and the preview with the second row selected:\n")
    print("\n".join(spoken(tree) + spoken(image)))
    print()

    # "Nach unten": the selection and the focus follow the moved entry.
    events.clear()
    press(find(frame, "push button", "Nach unten"))
    check(wait_for(lambda: list(table.getSelectedRows()) == [2] and
                   table.getAccessibleAt(2, 0).name == "b.bmp") is not None,
          "after 'Nach unten', b.bmp is in the third row and selected",
          repr(list(table.getSelectedRows())))
    check(wait_for(lambda: events.any("object:state-changed:selected") or
                   events.any("object:selection-changed")) is not None,
          "the move sends a selection event", repr(events.seen))

    # A failed preview: the error box is an alert with its text; the preview keeps its file.
    click(session, table.getAccessibleAt(3, 0))
    alert = alert_of(app, "Quorbel")
    if check(alert is not None, "selecting notiz.txt opens an alert named 'Quorbel'"):
        check(alert_text(alert) == "Unknown picture file extension (.txt)",
              "the alert reads 'Unknown picture file extension (.txt)'", repr(alert_text(alert)))
        check(close_alert(alert) is not None, "OK closes the alert")
    check(image.description == "b.bmp", "after the failed preview the box is still 'b.bmp'",
          repr(image.description))

    # An empty base name: the "Kein Name" box is an alert with its text, and nothing renamed.
    press(find(frame, "push button", "Fotos jetzt umbenennen..."))
    alert = alert_of(app, "Kein Name")
    if check(alert is not None, "renaming without a name opens an alert named 'Kein Name'"):
        check(alert_text(alert).startswith("Sie müssen zunächst einen neuen Namen eingeben."),
              "the alert reads its text", repr(alert_text(alert)))
        check(close_alert(alert) is not None, "OK closes the alert")
    check(sorted(os.listdir(session.folder)) == sorted(n for n, _ in FILES),
          "nothing was renamed")
    return program


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: python3 -m e2e.accessibility PROGRAM")
    session = Session(sys.argv[1])
    try:
        program = run(session)
        # Closed with Alt+F4 through the window manager, asked again while the program lives, for a machine
        # so busy that the first key lands before the window has the focus back.
        code = None
        for _ in range(10):
            window = session.main_window(program)
            if window:
                session.xdo("windowactivate", "--sync", window, "key", "--clearmodifiers",
                            "alt+F4")
            try:
                code = program.wait(3)
                break
            except subprocess.TimeoutExpired:
                continue
        check(code == 0, "closing the window ends the program with exit code 0", repr(code))
    finally:
        session.stop()
    print("\n%s: %d check(s) failed" % ("FAIL", len(failures)) if failures else "\nPASS: all checks")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
