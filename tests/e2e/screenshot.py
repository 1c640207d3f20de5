"""Makes docs/screenshot.png, the picture of the window in the README and the metainfo.

The real program under Xvfb with openbox, driven as a person would (session.py's session and
helpers): four pictures picked in the open dialog, renamed to "Sommer" where "Sommer0003.jpg" is
taken already (so one line stands in the log box), and the first one selected, so that the box
beside the list previews it. The window is taken with its frame.

Usage: scripts/screenshot [PROGRAM [OUT]]   (default: build/app/Quorbel docs/screenshot.png)
Needs ImageMagick's convert and import, Xvfb, openbox and xdotool (scripts/setup installs them).
"""

import os
import shutil
import subprocess
import sys
import tempfile

from e2e import session
from e2e.session import ROOT

# Simple landscapes drawn by ImageMagick, so the screenshot needs no photo of anyone's.
PICTURES = {
    "IMG_2041.jpg": ["gradient:#ffb347-#6a3d9a", "-fill", "#2b1d3a", "-draw",
                     "ellipse 320,470 420,120 0,360", "-fill", "#fff3b0", "-draw",
                     "circle 430,190 430,150"],
    "IMG_2042.jpg": ["gradient:#8ec5ff-#e8f4ff", "-fill", "#1f6fb2", "-draw",
                     "rectangle 0,230 640,330", "-fill", "#f3d9a4", "-draw",
                     "polygon 0,330 640,300 640,427 0,427", "-fill", "white", "-draw",
                     "ellipse 150,90 70,22 0,360", "-draw", "ellipse 200,80 50,18 0,360"],
    "IMG_2043.jpg": ["gradient:#cfe9c6-#3c7a3b", "-fill", "#24502a", "-draw",
                     "polygon 80,380 160,120 240,380", "-draw", "polygon 200,380 300,80 400,380",
                     "-draw", "polygon 380,380 470,140 560,380", "-fill", "#6b4a2b", "-draw",
                     "rectangle 0,380 640,427"],
    "Blume.png": ["gradient:#ffe29a-#ff9a8b", "-fill", "white", "-draw",
                  "circle 320,213 320,120", "-fill", "#ff6f61", "-draw", "circle 320,213 320,160"],
}
TAKEN = "Sommer0003.jpg"


def main(argv):
    program = os.path.abspath(argv[1] if len(argv) > 1 else
                              os.path.join(ROOT, "build", "app", "Quorbel"))
    out = os.path.abspath(argv[2] if len(argv) > 2 else os.path.join(ROOT, "docs", "screenshot.png"))
    if not os.access(program, os.X_OK):
        print("screenshot: no program at %s" % program, file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="quorbel-shot-")
    x = session.XSession(work)
    made = [work]
    try:
        # A short folder reads better in the list and the log than a temporary one; someone
        # else's folder of that name is left alone.
        folder = os.path.join(tempfile.gettempdir(), "Fotos")
        try:
            os.makedirs(folder)
        except FileExistsError:
            folder = tempfile.mkdtemp(prefix="Fotos-")
        made.append(folder)
        for name, draw in PICTURES.items():
            subprocess.run(["convert", "-size", "640x427", *draw, os.path.join(folder, name)],
                           check=True)
        shutil.copy(os.path.join(folder, "IMG_2043.jpg"), os.path.join(folder, TAKEN))
        x.start()
        p = session.Program(x, program, folder)
        p.start()
        p.pick(list(PICTURES))
        p.rename("Sommer")
        p.click_at(*p.list.centre(0))
        state = p.await_list("preview", lambda s: s.lit == [0])
        if state.lit != [0]:
            raise session.CaseFailure("the first row never showed as selected")
        p.settled_list("preview")
        os.makedirs(os.path.dirname(out), exist_ok=True)
        # -frame takes the window manager's frame with the caption too.
        subprocess.run(["import", "-silent", "-frame", "-window", str(p.main), out], env=x.env,
                       check=True)
        p.stop()
        print("screenshot: %s" % out)
        return 0
    except session.CaseFailure as e:
        print("screenshot: %s" % e, file=sys.stderr)
        return 1
    finally:
        x.stop()
        for folder in made:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
