"""What Orca says, step by step: the program driven from the keyboard with the screen reader
blind users run, and every utterance asserted.

Run by scripts/steps/orca inside a private D-Bus session (dbus-run-session), like the AT-SPI suite
(accessibility.py): the program on an Xvfb of its own with openbox and Qt's AT-SPI bridge switched
on, and Orca on the same accessibility bus, with settings of its own and a debug
file. No sound device is needed: Orca writes each utterance to its debug file as a
`SPEECH OUTPUT: '...'` line whether or not a speech server takes it, and those lines are what the
steps are judged by.

Each step is one key (or typed text) and the exact list of utterances Orca must give for it, in
order, nothing more (STEPS below), or a few such lists where Orca may put it either way. A step
waits until Orca has given at least as many utterances as expected and then until it has been
quiet for a moment, so a late or extra utterance shows up in the step that caused it.

Orca's launcher allows one Orca for each user: it refuses to start beside another process named
orca, and with --replace it kills every one. This Orca serves only the run's own D-Bus session and
X server, so it starts beside any other (another run's, on a shared machine), leaves them alone
and does not take their process name, so that theirs leave it alone too.

What the tree holds (names, roles, values, relations) is the AT-SPI suite's job; this one checks
what reaches the user's ears.

Usage: python3 -m e2e.orca PROGRAM (tests/ on the path)
       ORCA_TEST_KEEP=1 keeps the temporary folder (Orca's debug file, the screenshots).
Exits non-zero when any step fails.
"""

import json
import os
import random
import re
import shutil
import subprocess
import sys
import time

from e2e.session import MAIN_TITLE, start_accessible_x, stop_process, wait_for

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "tests", "data")
WAIT = 15.0  # seconds for Orca to say what a step must make it say
QUIET = 1.5  # seconds without a new utterance before a step counts as said in full

# The files picked through the open dialog, and one in the way of the first new name, so that the
# rename fails for that entry.
FILES = [
    ("a.png", "png_checks.png"),
    ("b.gif", "gif_transparent.gif"),
    ("kaputt.bmp", None),
]
IN_THE_WAY = "bild0001.gif"

# Orca's settings for the run: no key echo (the keys are in the steps), the characters typed into a
# text field echoed, the position of a row in its list spoken.
ORCA_SETTINGS = {
    "enableKeyEcho": False,
    "enableEchoByCharacter": True,
    "enableEchoByWord": False,
    "enablePositionSpeaking": True,
}

FOLDER = "<folder>"  # stands for the case's folder in the expected utterances
NUMBER = "<n>"  # and for the number in its name
TITLE = "<title>"  # and for the program's title, its file name (the error box's caption)
ECHO = "<echo>"  # in place of a list: only characters of the typed text, one an utterance

KEIN_NAME = ("Sie müssen zunächst einen neuen Namen eingeben. Dieser Name erscheint dann für alle "
             "Bilder vor der fortlaufenden Nummerierung.")

# (what is pressed, the utterances Orca gives for it). "key:" keys go through xdotool key, "type:"
# text through xdotool type.
FRAME = MAIN_TITLE + " frame."
OPEN = "Fotos auswählen... push button."
CLEAR = "Liste leeren push button."
NAME = "Neuer Name: text."
BEGIN = "Nummerierung beginnen bei Nummer: 1 spin button."
STEP = "Nummerierung in Schritten von: 1 spin button."
RENAME = "Fotos jetzt umbenennen... push button."
DIGITS = "Anzahl an Dezimalstellen für die Nummerierung: 4 spin button."
LOG = "Fehlerprotokoll text."
UP = "Nach oben push button."
DOWN = "Nach unten push button."
REMOVE = "Entfernen push button."
PREVIEW = "Vorschau check box checked."
LIST = "Fotoliste tree."
# The open dialog's file type box and buttons (Qt's own dialog, in its English).
from support.picture_formats import filter_entries  # noqa: E402  the formats table's filter
FILTER = filter_entries()[0][0] + " combo box."
OPEN_FILES = "Open push button."
CANCEL = "Cancel push button."
STEPS = [
    ("start", [FRAME, OPEN]),
    # The tab order, with Up and Down in each numbering field; entering one selects its text.
    ("key:Tab", [CLEAR]),
    ("key:Tab", [NAME]),
    ("key:Tab", ["1", "selected", BEGIN]),
    ("key:Up", ["2"]),
    ("key:Down", ["1"]),
    ("key:Tab", ["1", "selected", STEP]),
    ("key:Tab", [RENAME]),
    # The rename with no name: the box, its text, its button.
    ("key:space", ["alert Kein Name.", KEIN_NAME, "OK push button."]),
    ("key:Return", [FRAME, RENAME]),
    ("key:shift+Tab", ["1", "selected", STEP]),
    ("key:Up", ["2"]),
    ("key:Down", ["1"]),
    ("key:Tab", [RENAME]),
    ("key:Tab", ["4", "selected", DIGITS]),
    ("key:Up", ["5"]),
    ("key:Down", ["4"]),
    ("key:Tab", [LOG]),
    ("key:Tab", [UP]),
    ("key:Tab", [DOWN]),
    ("key:Tab", [REMOVE]),
    ("key:Tab", [PREVIEW]),
    ("key:Tab", [LIST]),
    ("key:Tab", [OPEN]),
    # Three files through the open dialog.
    ("key:space", ["Open dialog Files of type:", "File name: text."]),
    # Of what is typed into the dialog's file-name field Orca echoes a few characters, mostly the
    # quotes, which ones depending on its pace: single typed characters, and nothing else.
    ('type:"a.png" "b.gif" "kaputt.bmp"', ECHO),
    # Its buttons, each with its name; Open is there once a name is typed.
    ("key:Tab", [FILTER]),
    ("key:Tab", [OPEN_FILES]),
    ("key:Tab", [CANCEL]),
    ("key:shift+Tab", [OPEN_FILES]),
    ("key:space", [FRAME, OPEN]),
    # The list: each row's file name, its path and its place.
    ("key:shift+Tab", [LIST]),
    ("key:Down", ["b.gif.", FOLDER + "/b.gif.", "2 of 3."]),
    ("key:Up", ["a.png.", FOLDER + "/a.png.", "1 of 3."]),
    ("key:shift+Tab", [PREVIEW]),
    ("key:shift+Tab", [REMOVE]),
    ("key:shift+Tab", [DOWN]),
    ("key:space", []),
    ("key:Tab", [REMOVE]),
    ("key:Tab", [PREVIEW]),
    ("key:Tab", [LIST]),
    ("key:Tab", [OPEN]),
    ("key:Tab", [CLEAR]),
    ("key:Tab", [NAME]),
    # The name typed, echoed; the rename, which fails for the entry whose new name is taken.
    # One key a step: typed in one go on a busy machine, Orca echoes only some of the characters.
    ("type:b", ["b"]),
    ("type:i", ["i"]),
    ("type:l", ["l"]),
    ("type:d", ["d"]),
    ("key:Tab", ["1", "selected", BEGIN]),
    ("key:Tab", ["1", "selected", STEP]),
    ("key:Tab", [RENAME]),
    ("key:space", []),
    ("key:Tab", ["4", "selected", DIGITS]),
    ("key:Tab", [LOG]),
    # The caret waits after the log's last line break; Up reads the line above, as arrowing in
    # any text does: the entry, wrapped in three lines on the screen, from its end.
    ("key:Up", ["orca-%s/fotos/bild0001.gif umbenennen." % NUMBER]),
    ("key:Up", ["orca-%s/fotos/b.gif nicht in /tmp/quorbel-" % NUMBER]),
    ("key:Up", ["Fehler: Konnte die Datei /tmp/quorbel-"]),
    ("key:Tab", [UP]),
    ("key:Tab", [DOWN]),
    ("key:Tab", [REMOVE]),
    ("key:Tab", [PREVIEW]),
    ("key:Tab", [LIST]),
    # The broken picture, last in the list (renamed with the others): the program's error box,
    # once; closed, the window and the list again, not the box. Orca names the row too when the
    # row's focus reaches it after the window's; on a busy machine it may come before, and then
    # Orca names the list alone.
    ("key:End", ["alert %s." % TITLE, "Bitmap image is not valid.", "OK push button."]),
    ("key:Return", ([FRAME, "Fotoliste tree", "bild0003.bmp.", FOLDER + "/bild0003.bmp.",
                     "3 of 3."],
                    [FRAME, LIST])),
]


# Orca's launcher opens its debug file with a block buffer, so the last utterances could sit in
# Orca's memory while a step waits for them; the launcher is run with that one file line-buffered.
# Its look for other Orcas and its process name are left out (see the top of this file).
ORCA_LAUNCHER = """
import builtins, sys
debug_file = sys.argv[1]
sys.argv = ["orca"] + sys.argv[2:]
plain_open = builtins.open
def line_buffered(file, mode="r", *args, **kwargs):
    if file == debug_file:
        kwargs["buffering"] = 1
    return plain_open(file, mode, *args, **kwargs)
builtins.open = line_buffered
with plain_open("/usr/bin/orca") as launcher:
    code = compile(launcher.read(), "/usr/bin/orca", "exec")
launcher = {"__name__": "orca_launcher"}
exec(code, launcher)
launcher["otherOrcas"] = lambda: []
launcher["setProcessName"] = lambda name: None
sys.exit(launcher["main"]())
"""


class OrcaLog:
    """Orca's debug file, read for its SPEECH OUTPUT lines."""

    LINE = re.compile(r"SPEECH OUTPUT: '(.*?)' ?(\{[^{}]*\})?$")

    def __init__(self, path):
        self.path = path
        self.taken = 0

    def all(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        said = []
        for line in text.splitlines():
            m = self.LINE.search(line)
            if m:
                said.append(m.group(1))
        return said

    def take(self, expected, late=""):
        """The utterances since the last take: once there are at least `expected` of them (or
        WAIT has passed), and Orca has then been quiet for QUIET seconds. Single characters of
        `late` (the text typed in the step before) at their head are Orca's late echo of that
        text: they are returned apart, and do not count."""
        end = time.monotonic() + WAIT
        last = None
        quiet_since = time.monotonic()
        while True:
            now = self.all()[self.taken:]
            if now != last:
                last = now
                quiet_since = time.monotonic()
            echoed = 0
            while echoed < len(now) and len(now[echoed]) == 1 and now[echoed] in late:
                echoed += 1
            enough = len(now) - echoed >= expected
            if (enough and time.monotonic() - quiet_since >= QUIET) or time.monotonic() > end:
                self.taken += len(now)
                return now[:echoed], now[echoed:]
            time.sleep(0.1)


def numbered_folder():
    """A new folder /tmp/quorbel-orca-NNNNNN, and its number. The log box wraps its lines where
    the paths in them reach its edge; with the same folder but for digits, which are all of one
    width, the lines Orca reads break at the same places in every run."""
    while True:
        number = "%06d" % random.randrange(10**6)
        path = "/tmp/quorbel-orca-" + number
        try:
            os.mkdir(path, 0o700)
            return path, number
        except FileExistsError:
            continue


class Session:
    def __init__(self, program):
        self.program = os.path.abspath(program)
        # The program's file name without its extension, every letter after the first lowered.
        name = os.path.splitext(os.path.basename(self.program))[0]
        self.title = name[:1] + name[1:].lower()
        self.work, self.number = numbered_folder()
        self.folder = os.path.join(self.work, "fotos")
        os.makedirs(self.folder)
        self.x = None
        self.orca = None
        self.proc = None
        self.log = OrcaLog(os.path.join(self.work, "orca-debug.txt"))

    def start(self):
        self.x = start_accessible_x(self.work)
        # Orca's settings live in the session's own home.
        prefs = os.path.join(self.work, "home", ".local", "share", "orca")
        os.makedirs(prefs)
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            json.dump({"general": ORCA_SETTINGS, "pronunciations": {}, "keybindings": {},
                       "profiles": {"default": {"profile": ["Default", "default"]}}}, f)
        self.orca = self.x._spawn(["/usr/bin/python3", "-c", ORCA_LAUNCHER, self.log.path,
                                   "--debug-file=" + self.log.path])
        # Orca greets once it listens to the accessibility bus.
        if not wait_for(lambda: "Screen reader on." in self.log.all(), WAIT):
            raise SystemExit("Orca said nothing at its start (see %s)" % self.log.path)
        self.log.take(1)
        self.proc = self.x._spawn([self.program], cwd=self.folder)

    def press(self, what):
        kind, _, arg = what.partition(":")
        if kind == "key":
            self.x.xdo("key", "--delay", "30", arg)
        elif kind == "type":
            self.x.xdo("type", "--delay", "60", arg)

    def stop(self):
        for p in (self.proc, self.orca):
            if p is not None:
                stop_process(p)
                if p in self.x.procs:
                    self.x.procs.remove(p)
        if self.x:
            self.x.stop()
        if not os.environ.get("ORCA_TEST_KEEP"):
            shutil.rmtree(self.work, ignore_errors=True)


def prepare(folder):
    for name, fixture in FILES:
        target = os.path.join(folder, name)
        if fixture:
            shutil.copyfile(os.path.join(DATA, fixture), target)
        else:
            with open(target, "w") as f:
                f.write("kein Bild\n")
    with open(os.path.join(folder, IN_THE_WAY), "w") as f:
        f.write("schon da\n")


def run(session, steps):
    prepare(session.folder)
    session.start()
    failures = []
    start = time.monotonic()
    # What the step before typed: Orca may echo its last characters only after the next key,
    # but before what that key makes it say, since it takes the events in their order.
    typed_before = ""
    for what, expected in steps:
        session.press(what)
        kind, _, arg = what.partition(":")
        if expected == ECHO:
            late, said = session.log.take(1, typed_before)
            ok = bool(said) and all(len(u) == 1 and u in arg for u in said)
            choices = [["characters of " + arg]]
        else:
            # A tuple holds the ways Orca may put the same thing, each a whole list.
            choices = [[e.replace(FOLDER, session.folder).replace(NUMBER, session.number)
                        .replace(TITLE, session.title) for e in one]
                       for one in (expected if isinstance(expected, tuple) else (expected,))]
            late, said = session.log.take(min(len(one) for one in choices), typed_before)
            # A step whose own first utterance is such a character is judged with it too.
            for k in range(len(late) + 1):
                if late[k:] + said in choices:
                    late, said, ok = late[:k], late[k:] + said, True
                    break
            else:
                ok = False
        typed_before = arg if kind == "type" else ""
        print("%5.1fs %s  %-28s %s%s" % (time.monotonic() - start, "PASS" if ok else "FAIL", what,
                                         "(late echo: %s) " % " ".join(late) if late else "",
                                         " / ".join(said) if said else "(nothing)"))
        if not ok:
            for i, one in enumerate(choices):
                print("%37s %s" % ("expected:" if i == 0 else "or:",
                                   " / ".join(one) if one else "(nothing)"))
            failures.append(what)
    return failures


def main(argv):
    if len(argv) != 2:
        print("usage: python3 -m e2e.orca PROGRAM", file=sys.stderr)
        return 2
    if not shutil.which("orca"):
        print("orca-test: Orca is not installed (scripts/setup installs it)", file=sys.stderr)
        return 1
    session = Session(argv[1])
    try:
        failures = run(session, STEPS)
    finally:
        session.stop()
    print("%d passed, %d failed" % (len(STEPS) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
