#!/usr/bin/env python3
"""Renders the button pictures in ui/resources from their SVG sources.

- open, up, down: 32x32, at most 256 colours with alpha, as raw RGBA files (imaging.write_rgba_raw).
- bbcancel, bball: strips of two glyphs (normal, disabled) in the 16 Windows colours, as a
  4-bit BMP with olive for the transparent parts (for the Windows resources) and as a raw RGBA
  file where olive is transparent (for Qt).

Needs python3 and rsvg-convert. Run from anywhere; the outputs are committed.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import imaging  # noqa: E402

RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui", "resources")
# The BMP forms are for the Windows resources of the program file.
WINDOWS_RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "resources")

OWN_IMAGES = ["open", "up", "down"]
STRIPS = {"bbcancel": (36, 18), "bball": (36, 19)}


def make_own(name):
    image = imaging.render_svg(os.path.join(RESOURCES, name + ".svg"), 32, 32)
    indices, palette = imaging.quantize(image, 256)
    imaging.write_rgba_raw(os.path.join(RESOURCES, name + ".rgba"), 32, 32,
                           [palette[i] for i in indices])


def make_strip(name, width, height):
    source = os.path.join(RESOURCES, name + ".svg")
    image = imaging.render_svg(source, width, height)
    indices = []
    for n, p in enumerate(image.pixels):
        if p[3] < 128:
            indices.append(imaging.OLIVE)
            continue
        rgb = p[:3]
        if rgb not in imaging.VGA16 or rgb == imaging.VGA16[imaging.OLIVE]:
            # Drawn colours must be exact palette colours other than olive, or the 16-colour
            # bitmap would change the picture (or punch holes into it).
            x, y = n % width, n // width
            raise ValueError(f"{source}: pixel {x},{y} is {p}, not a 16-colour palette colour")
        indices.append(imaging.VGA16.index(rgb))
    imaging.write_bmp4(os.path.join(WINDOWS_RESOURCES, name + ".bmp"), width, height, indices)
    palette = [rgb + (0 if i == imaging.OLIVE else 255,) for i, rgb in enumerate(imaging.VGA16)]
    imaging.write_rgba_raw(os.path.join(RESOURCES, name + ".rgba"), width, height,
                           [palette[i] for i in indices])


def main():
    for name in OWN_IMAGES:
        make_own(name)
    for name, (width, height) in STRIPS.items():
        make_strip(name, width, height)


if __name__ == "__main__":
    main()
