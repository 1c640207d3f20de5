#!/usr/bin/env python3
"""Builds app/resources/quorbel.ico and ui/resources/quorbel.rgba, and the desktop's PNG icons in
app/desktop/icons/, from the push-pin SVGs.

The icon holds 15 images: 64, 48, 32, 24 and 16 pixels square, each in 256 colours, in 24-bit
colour and in 32-bit colour with alpha. Every image is a DIB with its AND mask rather than a
PNG-compressed entry, so that every version of Windows and every icon reader can use all of them.
16 and 24 pixels come from quorbel-small.svg, a sturdier drawing of the same pin.

Needs python3 and rsvg-convert. Run from anywhere; the outputs are committed.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import imaging  # noqa: E402

RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "resources")
WINDOW_ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui", "resources")
DESKTOP_ICONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "desktop",
                             "icons")

SIZES = [64, 48, 32, 24, 16]
DEPTHS = [8, 24, 32]
SMALL_FROM = 24
# The hicolor theme's sizes a launcher or a file manager asks for.
DESKTOP_SIZES = [16, 24, 32, 48, 64, 128, 256]

# Below half coverage a pixel counts as background in the images that have no alpha channel; the
# 32-bit images use the same mask, so that a reader that ignores alpha draws the same outline.
MASK_THRESHOLD = 128


def source_for(size):
    return os.path.join(RESOURCES, "quorbel-small.svg" if size <= SMALL_FROM else "quorbel.svg")


def and_mask(image):
    stride = ((image.width + 31) // 32) * 4
    out = bytearray()
    for y in reversed(range(image.height)):
        row = bytearray(stride)
        for x in range(image.width):
            if image.pixels[y * image.width + x][3] < MASK_THRESHOLD:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def xor_bits(image, depth):
    """The colour part, bottom row first. Masked pixels are black: the screen is ANDed with the
    mask and then XORed with these bits, so anything else would tint the background."""
    palette = b""
    rows = []
    if depth == 8:
        opaque = imaging.Image(image.width, image.height,
                               [p[:3] + (255,) if p[3] >= MASK_THRESHOLD else (0, 0, 0, 0)
                                for p in image.pixels])
        indices, entries = imaging.quantize(opaque, 256)
        entries += [(0, 0, 0, 0)] * (256 - len(entries))
        palette = b"".join(bytes((b, g, r, 0)) for r, g, b, _ in entries)
        for y in range(image.height):
            rows.append(bytes(indices[y * image.width:(y + 1) * image.width]))
    else:
        for y in range(image.height):
            row = bytearray()
            for r, g, b, a in image.pixels[y * image.width:(y + 1) * image.width]:
                if depth == 24:
                    row += bytes((b, g, r)) if a >= MASK_THRESHOLD else bytes(3)
                else:
                    row += bytes((b, g, r, a)) if a else bytes(4)
            rows.append(bytes(row))
    stride = ((image.width * depth + 31) // 32) * 4
    bits = b"".join(row + bytes(stride - len(row)) for row in reversed(rows))
    return palette, bits


def dib_entry(image, depth):
    palette, bits = xor_bits(image, depth)
    mask = and_mask(image)
    header = struct.pack("<IiiHHIIiiII", 40, image.width, image.height * 2, 1, depth, 0,
                         len(bits) + len(mask), 0, 0, 256 if depth == 8 else 0, 0)
    return header + palette + bits + mask


def main():
    entries = []
    for size in SIZES:
        image = imaging.render_svg(source_for(size), size, size)
        if size == 64:
            imaging.write_rgba_raw(os.path.join(WINDOW_ICON, "quorbel.rgba"), size, size,
                                   image.pixels)
        for depth in DEPTHS:
            entries.append((size, depth, dib_entry(image, depth)))

    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = len(directory) + 16 * len(entries)
    data = b""
    for size, depth, dib in entries:
        # A colour count of 0 means "256 or more"; the bit count says which.
        directory += struct.pack("<BBBBHHII", size, size, 0, 0, 1, depth, len(dib), offset)
        offset += len(dib)
        data += dib
    with open(os.path.join(RESOURCES, "quorbel.ico"), "wb") as f:
        f.write(directory + data)

    for size in DESKTOP_SIZES:
        folder = os.path.join(DESKTOP_ICONS, "%dx%d" % (size, size))
        os.makedirs(folder, exist_ok=True)
        imaging.write_rgba_png(os.path.join(folder, "quorbel.png"),
                               imaging.render_svg(source_for(size), size, size))


if __name__ == "__main__":
    main()
