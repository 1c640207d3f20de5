#!/usr/bin/env python3
"""Makes the small picture files of tests/data/ for the picture loader tests.

Standard library only, except for the JPEG files: cjpeg (libjpeg-turbo-progs) encodes them and
ImageMagick's convert makes the CMYK one. Run it from anywhere; it writes next to itself:

    tests/data/make_fixtures.py                    writes every fixture
    tests/data/make_fixtures.py png_alpha.png ...  writes only those named

Every picture is drawn from a few flat colours, so that a test can name the pixel it expects.
"""

import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# The PNG writer is the tests' own (tests/e2e/pngfile.py).
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import pngfile  # noqa: E402

RED = (255, 0, 0)
GREEN = (0, 255, 0)
BLUE = (0, 0, 255)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
YELLOW = (255, 255, 0)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# --- BMP -------------------------------------------------------------------------------------

def bmp24(rows):
    """rows: top to bottom, each a list of (r, g, b). Stored bottom-up, rows padded to 4 bytes."""
    height, width = len(rows), len(rows[0])
    stride = (width * 3 + 3) // 4 * 4
    pixels = b""
    for row in reversed(rows):
        line = b"".join(bytes((b, g, r)) for r, g, b in row)
        pixels += line + b"\0" * (stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    offset = 14 + len(info)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + pixels


def bmp32_alpha(rows):
    """A BITMAPV4HEADER bitmap with an alpha mask; rows of (r, g, b, a)."""
    height, width = len(rows), len(rows[0])
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    info = struct.pack("<IiiHHIIiiII", 108, width, height, 1, 32, 3, len(pixels), 2835, 2835, 0, 0)
    info += struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    info += struct.pack("<I", 0x73524742)  # 'sRGB'
    info += b"\0" * (108 - len(info))
    offset = 14 + len(info)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + pixels


# --- PNG -------------------------------------------------------------------------------------

png_chunk = pngfile.chunk


def png(width, height, colour_type, raw_rows, extra=b""):
    """raw_rows: the bytes of each row without its filter byte."""
    return pngfile.encode(width, height, colour_type, raw_rows, extra=extra)


# --- GIF -------------------------------------------------------------------------------------

def lzw(indices, min_code_size):
    """LZW data that never grows its code width: a clear code before each run of literals."""
    clear, end, width = 1 << min_code_size, (1 << min_code_size) + 1, min_code_size + 1
    run = (1 << width) - (clear + 2) - 1
    codes = []
    for i in range(0, len(indices), run):
        codes.append(clear)
        codes.extend(indices[i:i + run])
    codes.append(end)
    bits = count = 0
    out = bytearray()
    for code in codes:
        bits |= code << count
        count += width
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xFF)
    blocks = b"".join(bytes((len(out[i:i + 255]),)) + out[i:i + 255] for i in range(0, len(out), 255))
    return bytes((min_code_size,)) + blocks + b"\0"


def gif(width, height, palette, frames, transparent=None, loop=False):
    """palette: 4 colours; frames: lists of palette indices, each a whole frame."""
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x81, 0, 0)
    out += b"".join(bytes(c) for c in palette)
    if loop:
        out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for frame in frames:
        flags = 0x01 if transparent is not None else 0
        out += b"\x21\xf9\x04" + bytes((flags,)) + struct.pack("<H", 10)
        out += bytes((transparent or 0, 0))
        out += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + lzw(frame, 2)
    return out + b";"


# --- TIFF ------------------------------------------------------------------------------------

def tiff_pages(pages):
    """Uncompressed 8-bit RGB pages, each a list of rows of (r, g, b), chained in one file."""
    out = bytearray(b"II*\0" + struct.pack("<I", 0))
    previous_link = 4
    for rows in pages:
        height, width = len(rows), len(rows[0])
        pixels = b"".join(bytes(p) for row in rows for p in row)
        pixel_at = len(out)
        out += pixels
        if len(out) % 2:
            out += b"\0"
        bits_at = len(out)
        out += struct.pack("<HHH", 8, 8, 8)
        entries = [
            (256, 3, 1, width), (257, 3, 1, height), (258, 3, 3, bits_at), (259, 3, 1, 1),
            (262, 3, 1, 2), (273, 4, 1, pixel_at), (277, 3, 1, 3), (278, 3, 1, height),
            (279, 4, 1, len(pixels)), (284, 3, 1, 1),
        ]
        ifd_at = len(out)
        struct.pack_into("<I", out, previous_link, ifd_at)
        out += struct.pack("<H", len(entries))
        for tag, kind, count, value in entries:
            packed = struct.pack("<H", value) + b"\0\0" if kind == 3 and count == 1 else struct.pack("<I", value)
            out += struct.pack("<HHI", tag, kind, count) + packed
        previous_link = len(out)
        out += struct.pack("<I", 0)
    return bytes(out)


# --- ICO -------------------------------------------------------------------------------------

def icon_image_32bpp(size, pixel):
    """pixel(x, y) -> (r, g, b, a), y from the top."""
    rows = [b"".join(bytes((b, g, r, a)) for r, g, b, a in (pixel(x, y) for x in range(size)))
            for y in range(size)]
    mask_stride = (size + 31) // 32 * 4
    mask = b"\0" * (mask_stride * size)  # the alpha channel decides
    pixels = b"".join(reversed(rows))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask, 32


def icon_image_1bpp(size, colour):
    stride = (size + 31) // 32 * 4
    palette = bytes((colour[2], colour[1], colour[0], 0)) * 2
    xor = b"\0" * (stride * size)
    mask = b"\0" * (stride * size)  # all opaque
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 1, 0, len(xor) + len(mask), 0, 0, 2, 0)
    return header + palette + xor + mask, 1


def ico(images, kind=1):
    """images: list of (size, (data, bits_per_pixel))."""
    out = struct.pack("<HHH", 0, kind, len(images))
    offset = 6 + 16 * len(images)
    directory = b""
    body = b""
    for size, (data, bpp) in images:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 2 if bpp == 1 else 0, 0, 1, bpp,
                                 len(data), offset + len(body))
        body += data
    return out + directory + body


# --- Metafiles ---------------------------------------------------------------------------------

def emf(frame):
    """A header record and an end-of-file record. frame in hundredths of a millimetre."""
    header = struct.pack("<II", 1, 108)
    header += struct.pack("<iiii", 0, 0, 95, 47)       # rclBounds, device pixels
    header += struct.pack("<iiii", *frame)             # rclFrame
    header += struct.pack("<IIIIHHIII", 0x464D4520, 0x10000, 108 + 20, 2, 1, 0, 0, 0, 0)
    header += struct.pack("<iiii", 1920, 1080, 508, 286)  # szlDevice, szlMillimeters
    header += struct.pack("<III", 0, 0, 0)             # cbPixelFormat, offPixelFormat, bOpenGL
    header += struct.pack("<ii", 508000, 285750)       # szlMicrometers
    assert len(header) == 108
    eof = struct.pack("<IIIII", 14, 20, 0, 16, 20)
    return header + eof


def placeable_wmf(box, inch):
    words = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, *box, inch, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", words):
        checksum ^= word
    header = words + struct.pack("<H", checksum)
    meta = struct.pack("<HHHIHIH", 1, 9, 0x300, 9 + 3, 0, 3, 0)  # METAHEADER
    eof = struct.pack("<IH", 3, 0)
    return header + meta + eof


# --- JPEG ------------------------------------------------------------------------------------

def ppm(rows):
    height, width = len(rows), len(rows[0])
    return b"P6 %d %d 255\n" % (width, height) + b"".join(bytes(p) for row in rows for p in row)


def cjpeg(image, *options):
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "in.ppm")
        target = os.path.join(work, "out.jpg")
        with open(source, "wb") as f:
            f.write(image)
        subprocess.run(["cjpeg", "-quality", "95", "-sample", "1x1", "-optimize", *options,
                        "-outfile", target, source], check=True)
        with open(target, "rb") as f:
            return f.read()


def with_exif_orientation(jpeg, orientation):
    tiff = b"MM\0*" + struct.pack(">I", 8) + struct.pack(">HHHIHH", 1, 0x0112, 3, 1, orientation, 0)
    tiff += struct.pack(">I", 0)
    payload = b"Exif\0\0" + tiff
    app1 = b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload
    return jpeg[:2] + app1 + jpeg[2:]


def fill(width, height, colour_at):
    return [[colour_at(x, y) for x in range(width)] for y in range(height)]


def jpeg_grey():
    """8 by 8, grey 200."""
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "grey.pgm")
        with open(source, "wb") as f:
            f.write(b"P5 8 8 255\n" + bytes([200] * 64))
        target = os.path.join(work, "grey.jpg")
        subprocess.run(["cjpeg", "-quality", "95", "-optimize", "-outfile", target, source], check=True)
        with open(target, "rb") as f:
            return f.read()


def jpeg_cmyk():
    """16 by 16, CMYK (Adobe, inverted) of pure red."""
    with tempfile.TemporaryDirectory() as work:
        target = os.path.join(work, "cmyk.jpg")
        subprocess.run(["convert", "-size", "16x16", "xc:red", "-colorspace", "CMYK", "-quality", "95",
                        "-sampling-factor", "1x1", "-strip", target], check=True)
        with open(target, "rb") as f:
            return f.read()


# Every fixture by its file name, each made when it is written. A new format adds its rows here.
FIXTURES = {
    # 2 by 2, four colours: scaled up, each must fill its quarter with no blend at the seams.
    "bitmap_quads.bmp": lambda: bmp24([[RED, GREEN], [BLUE, WHITE]]),
    # Red pixels whose alpha is 0: a bitmap is drawn without transparency.
    "bitmap_alpha.bmp": lambda: bmp32_alpha([[(255, 0, 0, 0), (0, 0, 255, 255)]]),

    # Opaque red, then blue at alpha 128.
    "png_alpha.png": lambda: png(2, 1, 6, [bytes((255, 0, 0, 255, 0, 0, 255, 128))]),
    # Palette colour 1 (green) transparent through tRNS.
    "png_trns.png": lambda: png(2, 1, 3, [bytes((0, 1))],
                                png_chunk(b"PLTE", bytes(RED + GREEN)) + png_chunk(b"tRNS", b"\xff\x00")),
    # One-pixel checks, twice the box: shrunk without smoothing it stays black and white.
    "png_checks.png": lambda: png(242, 226, 0, [bytes(255 * ((x + y) % 2) for x in range(242))
                                                for y in range(226)]),

    # Palette index 1 (blue) is the transparent colour; it must show blue, opaque.
    "gif_transparent.gif": lambda: gif(4, 3, [RED, BLUE, GREEN, WHITE],
                                       [[0, 1, 2, 3, 1, 1, 0, 0, 2, 2, 3, 3]], transparent=1),
    # Two frames, red then green: only the first is shown.
    "gif_animated.gif": lambda: gif(2, 2, [RED, GREEN, BLUE, WHITE], [[0] * 4, [1] * 4], loop=True),

    # Page 1: 3 by 2 red; page 2: 5 by 4 blue.
    "tiff_two_pages.tif": lambda: tiff_pages([fill(3, 2, lambda x, y: RED),
                                              fill(5, 4, lambda x, y: BLUE)]),

    # Icon images: 16 red; 32 in one colour at 1 bit per pixel (yellow); 32 at 32 bits per pixel,
    # its left half transparent, its right half green; 48 blue. The 32-bit 32 by 32 image is the
    # one to draw.
    "icon_sizes.ico": lambda: ico([
        (16, icon_image_32bpp(16, lambda x, y: (255, 0, 0, 255))),
        (32, icon_image_1bpp(32, YELLOW)),
        (32, icon_image_32bpp(32, lambda x, y: (0, 255, 0, 0 if x < 16 else 255))),
        (48, icon_image_1bpp(48, BLUE)),
    ]),

    # 2540 by 1270 hundredths of a millimetre: 96 by 48 pixels at 96 dots per inch.
    "meta_enhanced.emf": lambda: emf((0, 0, 2540, 1270)),
    # 1440 by 720 units at 1440 an inch: 96 by 48 pixels.
    "meta_placeable.wmf": lambda: placeable_wmf((0, 0, 1440, 720), 1440),

    # 16 by 8, left half red, right half blue, with an orientation tag saying "turned 90 degrees".
    "jpeg_exif_rotated.jpg": lambda: with_exif_orientation(
        cjpeg(ppm(fill(16, 8, lambda x, y: RED if x < 8 else BLUE))), 6),
    # 16 by 64: red above, blue below. Cut in its data, the red rows stay.
    "jpeg_rows.jpg": lambda: cjpeg(ppm(fill(16, 64, lambda x, y: RED if y < 32 else BLUE)),
                                   "-restart", "1"),
    "jpeg_progressive.jpg": lambda: cjpeg(ppm(fill(16, 64, lambda x, y: RED if y < 32 else BLUE)),
                                          "-progressive"),
    "jpeg_grey.jpg": jpeg_grey,
    "jpeg_cmyk.jpg": jpeg_cmyk,
}


def main(names):
    """Writes the fixtures named, or every one without a name."""
    unknown = [name for name in names if name not in FIXTURES]
    if unknown:
        sys.exit("make_fixtures: no fixture %s; these are made here: %s"
                 % (", ".join(unknown), " ".join(FIXTURES)))
    for name in names or FIXTURES:
        write(name, FIXTURES[name]())


if __name__ == "__main__":
    main(sys.argv[1:])
