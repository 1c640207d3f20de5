"""Pixel helpers shared by the picture generators: SVG rendering, PNG, BMP and raw files, palettes.

Standard library only. SVG goes through rsvg-convert (Debian package librsvg2-bin), which renders
at an exact pixel size; everything after that is done here so the output bytes depend on nothing
but the SVG and this code.
"""

import collections
import os
import struct
import subprocess
import sys

# The PNG writer and reader are the tests' own (tests/e2e/pngfile.py).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import pngfile  # noqa: E402

# The Windows 16-colour palette in its usual order; 16-colour bitmaps use it so that they look
# the same on every display depth.
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
OLIVE = VGA16.index((128, 128, 0))


class Image:
    """Straight (not premultiplied) RGBA pixels, rows top to bottom."""

    def __init__(self, width, height, pixels):
        assert len(pixels) == width * height
        self.width = width
        self.height = height
        self.pixels = pixels


def render_svg(path, width, height):
    png = subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-f", "png", path],
                         check=True, stdout=subprocess.PIPE).stdout
    image = read_png(png)
    if (image.width, image.height) != (width, height):
        raise ValueError(f"{path}: rendered {image.width}x{image.height}, wanted {width}x{height}")
    return image


def read_png(data):
    """Reads the 8-bit RGBA, non-interlaced PNG that rsvg-convert writes."""
    return Image(*pngfile.read_rgba(data))


def write_rgba_png(path, image):
    rows = (b"".join(bytes(p) for p in image.pixels[y * image.width:(y + 1) * image.width])
            for y in range(image.height))
    with open(path, "wb") as f:
        f.write(pngfile.encode(image.width, image.height, 6, rows))


def write_rgba_raw(path, width, height, pixels):
    """The program's own glyph files: width and height (16 bits each, little-endian), then the
    straight RGBA bytes, rows top to bottom. The program builds its button and window pictures
    from these without Qt's image readers, whose first use at start-up reads the description of
    every image-format plug-in installed."""
    assert len(pixels) == width * height and width < 65536 and height < 65536
    with open(path, "wb") as f:
        f.write(struct.pack("<HH", width, height) + b"".join(bytes(p) for p in pixels))


def median_cut(colours, count):
    """Up to `count` representative colours for a list of colour tuples (repeats give weight)."""
    boxes = [sorted(collections.Counter(colours).items())]
    while len(boxes) < count:
        widest = None
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            ranges = [max(c[k] for c, _ in box) - min(c[k] for c, _ in box)
                      for k in range(len(box[0][0]))]
            if widest is None or max(ranges) > widest[0]:
                widest = (max(ranges), i, ranges.index(max(ranges)))
        if widest is None:
            break
        _, i, axis = widest
        box = sorted(boxes.pop(i), key=lambda entry: entry[0][axis])
        total = sum(n for _, n in box)
        cut, run = 1, box[0][1]
        while cut < len(box) - 1 and run * 2 < total:
            run += box[cut][1]
            cut += 1
        boxes += [box[:cut], box[cut:]]
    return [tuple(round(sum(c[k] * n for c, n in box) / sum(n for _, n in box))
                  for k in range(len(box[0][0])))
            for box in boxes]


def nearest(colour, palette):
    return min(range(len(palette)),
               key=lambda i: sum((a - b) ** 2 for a, b in zip(colour, palette[i])))


def quantize(image, count):
    """Indices and an RGBA palette of at most `count` entries. Fully transparent pixels share
    entry 0; partly transparent pixels keep their alpha in the palette."""
    visible = [p for p in image.pixels if p[3]]
    distinct = sorted(set(visible))
    if len(distinct) <= count - 1:
        palette = distinct
    else:
        palette = median_cut(visible, count - 1)
    palette = [(0, 0, 0, 0)] + palette
    lookup = {}
    indices = []
    for p in image.pixels:
        if not p[3]:
            indices.append(0)
            continue
        if p not in lookup:
            lookup[p] = 1 + nearest(p, palette[1:])
        indices.append(lookup[p])
    return indices, palette


def write_bmp4(path, width, height, indices):
    """A 16-colour Windows 3 bitmap (BITMAPINFOHEADER, uncompressed) in the VGA palette."""
    stride = ((width * 4 + 31) // 32) * 4
    bits = bytearray()
    for y in reversed(range(height)):
        row = list(indices[y * width:(y + 1) * width]) + [0] * (width % 2)
        line = bytes((row[i] << 4) | row[i + 1] for i in range(0, len(row), 2))
        bits += line + bytes(stride - len(line))
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in VGA16)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(bits), 2835, 2835, 16, 16)
    with open(path, "wb") as f:
        f.write(header + info + palette + bits)
