#!/usr/bin/env python3
"""Writes the bitmap fixtures of this folder: one small picture in every header form and layout
that the bitmap decoder reads, and the reference rendering of each (ref_<name>.png) made by
ImageMagick's convert.

Standard library only, besides convert (the imagemagick package) and, for the one file that
ImageMagick 6.9 misreads (a 64-byte OS/2 2.x header with a table of 8 colours: it takes the wrong
colours), Pillow (python3-pil), which reads it as the header says. Run it from anywhere; it writes
next to itself. Every file shows the same 6 by 4 picture where its depth allows, drawn from the
eight colours whose channels are 0 or 255, so that every bit-field layout holds them exactly; the
picture has no symmetry, so a flip or a shift shows.
"""

import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

COLOURS = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255),
           (255, 255, 0), (0, 255, 255), (255, 0, 255), (255, 255, 255)]
WIDTH, HEIGHT = 6, 4


def index(x, y, colours=8):
    """The picture: top-down, colour indexes."""
    return (x + 3 * y + (x * y) // 2) % colours


def rows_of(colours=8):
    return [[index(x, y, colours) for x in range(WIDTH)] for y in range(HEIGHT)]


def pack_indexes(row, bits):
    out = bytearray()
    per = 8 // bits
    for i in range(0, len(row), per):
        byte = 0
        for j, v in enumerate(row[i:i + per]):
            byte |= v << (8 - bits * (j + 1))
        out.append(byte)
    return bytes(out)


def pad(line):
    return line + b"\0" * (-len(line) % 4)


def pixel_rows(bits, encode, top_down=False, colours=8):
    """The rows as stored: bottom-up unless top_down, each padded to 4 bytes."""
    rows = rows_of(colours)
    if not top_down:
        rows = rows[::-1]
    if bits <= 8:
        return b"".join(pad(pack_indexes(r, bits)) for r in rows)
    return b"".join(pad(b"".join(encode(COLOURS[i]) for i in r)) for r in rows)


def fields(masks, bytes_per_pixel):
    """An encoder of (r, g, b) by bit masks (r, g, b, a), a opaque where there is an alpha mask."""
    def encode(c):
        value = 0
        for channel, mask in zip(c + (255,), masks):
            if mask:
                shift = (mask & -mask).bit_length() - 1
                value |= ((channel * (mask >> shift) + 127) // 255) << shift
        return value.to_bytes(bytes_per_pixel, "little")
    return encode


def bgr(c):
    return bytes((c[2], c[1], c[0]))


def table(count, entry=4, first=0):
    """count colours from COLOURS[first] on."""
    return b"".join(bgr(COLOURS[(first + i) % 8]) + b"\0" * (entry - 3) for i in range(count))


def bitmap_file(info, extra, pixels):
    offset = 14 + len(info) + len(extra)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + extra + pixels


def info_header(size, bits, compression, pixels, used=0, height=HEIGHT, masks=None):
    """A Windows header of size bytes (40, 52, 56, 108, 124); masks inside it from 52 on."""
    out = struct.pack("<IiiHHIIiiII", size, WIDTH, height, 1, bits, compression, len(pixels),
                      2835, 2835, used, 0)
    if size >= 52:
        m = list(masks or (0, 0, 0, 0))
        out += struct.pack("<III", *m[:3])
        if size >= 56:
            out += struct.pack("<I", m[3])
        if size >= 108:
            out += struct.pack("<I", 0x73524742)  # 'sRGB'
    return out + b"\0" * (size - len(out))


def os2v2_header(size, bits, used=0):
    """An OS/2 2.x header cut to size bytes (16 to 64)."""
    full = struct.pack("<IiiHHIIiiII", size, WIDTH, HEIGHT, 1, bits, 0, 0, 2835, 2835, used, 0)
    full += b"\0" * 24  # units, reserved, recording, rendering, sizes, colour encoding, id
    return full[:size]


def rle8(rows):
    """Bottom-up runs of each row; the second row (from the top) is skipped by a delta."""
    out = bytearray()
    bottom_up = rows[::-1]
    y = 0
    while y < len(bottom_up):
        if y == 1:  # jump from (0, 1) to (2, 2): row 1 and the start of row 2 are left out
            out += bytes((0, 2, 2, 1))
            row = bottom_up[2][2:]
            y = 2
        else:
            row = bottom_up[y]
        x = 0
        while x < len(row):
            n = 1
            while x + n < len(row) and row[x + n] == row[x]:
                n += 1
            out += bytes((n, row[x]))
            x += n
        out += bytes((0, 0)) if y + 1 < len(bottom_up) else bytes((0, 1))
        y += 1
    return bytes(out)


def rle4(rows):
    """Absolute runs of two pixels each (padded to 16 bits), an end of line after each row."""
    out = bytearray()
    for row in rows[::-1]:
        for x in range(0, len(row), 2):
            pair = row[x:x + 2]
            out += bytes((len(pair), (pair[0] << 4) | (pair[-1] if len(pair) == 2 else 0)))
        out += bytes((0, 0))
    out[-1] = 1
    return bytes(out)


def files():
    rgb565 = (0xF800, 0x07E0, 0x001F, 0)
    argb4444 = (0x0F00, 0x00F0, 0x000F, 0xF000)
    rgb111110 = (0xFFE00000, 0x001FFC00, 0x000003FF, 0)
    xrgb = (0xFF0000, 0xFF00, 0xFF, 0)

    # The 12-byte core header, 3-byte colours. (ImageMagick reads a whole table of 256 from it
    # whatever the offset says; Pillow's pal8os2sp.bmp in ../corpus has a shorter one.)
    px = pixel_rows(8, None)
    yield "core12_pal8.bmp", bitmap_file(struct.pack("<IHHHH", 12, WIDTH, HEIGHT, 1, 8),
                                         table(256, 3), px)
    px = pixel_rows(4, None)
    yield "core12_pal4.bmp", bitmap_file(struct.pack("<IHHHH", 12, WIDTH, HEIGHT, 1, 4),
                                         table(16, 3), px)
    # OS/2 2.x: the 16-byte and the full 64-byte header, 4-byte colours.
    px = pixel_rows(8, None)
    yield "os2v2_16_pal8.bmp", bitmap_file(os2v2_header(16, 8), table(256), px)
    yield "os2v2_64_pal8.bmp", bitmap_file(os2v2_header(64, 8, used=8), table(8), px)
    # Windows 40-byte header: 1, 4, 8, 24 bits; 16 bits as 5-5-5 and as 5-6-5 bit
    # fields; a table shorter than the depth allows.
    for bits, colours in ((1, 2), (4, 8), (8, 8)):
        px = pixel_rows(bits, None, colours=colours)
        yield f"info40_pal{bits}.bmp", bitmap_file(
            info_header(40, bits, 0, px, used=colours), table(colours), px)
    px = pixel_rows(24, bgr)
    yield "info40_rgb24.bmp", bitmap_file(info_header(40, 24, 0, px), b"", px)
    px = pixel_rows(16, fields((0x7C00, 0x03E0, 0x001F, 0), 2))
    yield "info40_rgb555.bmp", bitmap_file(info_header(40, 16, 0, px), b"", px)
    px = pixel_rows(16, fields(rgb565, 2))
    yield "info40_rgb565.bmp", bitmap_file(info_header(40, 16, 3, px),
                                           struct.pack("<III", *rgb565[:3]), px)
    px = pixel_rows(32, fields(xrgb, 4), top_down=True)
    yield "info40_rgb32_topdown.bmp", bitmap_file(info_header(40, 32, 0, px, height=-HEIGHT), b"",
                                                  px)
    # Runs: 8 bits with a delta over a row and a half, whose pixels take the table's first colour
    # (magenta here, not black), 4 bits absolute.
    px = rle8(rows_of())
    yield "info40_rle8.bmp", bitmap_file(info_header(40, 8, 1, px, used=8), table(8, first=6), px)
    px = rle4(rows_of())
    yield "info40_rle4.bmp", bitmap_file(info_header(40, 4, 2, px, used=8), table(8), px)
    # 52 bytes (masks in the header), 56 (with alpha), 108 and 124 with unusual fields.
    px = pixel_rows(32, fields(xrgb, 4))
    yield "v2_52_rgb32.bmp", bitmap_file(info_header(52, 32, 3, px, masks=xrgb), b"", px)
    px = pixel_rows(16, fields(argb4444, 2), top_down=True)
    yield "v3_56_argb4444_topdown.bmp", bitmap_file(
        info_header(56, 16, 3, px, height=-HEIGHT, masks=argb4444), b"", px)
    px = pixel_rows(16, fields(rgb565, 2))
    yield "v4_108_rgb565.bmp", bitmap_file(info_header(108, 16, 3, px, masks=rgb565), b"", px)
    px = pixel_rows(32, fields(rgb111110, 4))
    yield "v5_124_rgb111110.bmp", bitmap_file(info_header(124, 32, 3, px, masks=rgb111110), b"",
                                              px)


def icon(width, height, image):
    """An icon file of one image whose directory entry gives width by height."""
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(image), 6 + 16)
    return struct.pack("<HHH", 0, 1, 1) + entry + image


def icon_image_32(size, mask_rows):
    """A 32-bit icon image: the picture with alpha 0 in its left column, and mask_rows rows of
    its mask (all of them: size)."""
    info = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b""
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b = COLOURS[index(x * WIDTH // size, y * HEIGHT // size)]
            pixels += bytes((b, g, r, 0 if x == 0 else 255))
    mask_row = pad(pack_indexes([1 if x == 0 else 0 for x in range(size)], 1))
    return info + pixels + mask_row * mask_rows


def icons():
    # A 32-bit image needs no mask: this one ends after its pixels.
    yield "icon32_no_mask.ico", icon(16, 16, icon_image_32(16, 0))
    # The directory says 16 by 32; the image's header says 16 by 16, and is right.
    yield "icon32_directory_16x32.ico", icon(16, 32, icon_image_32(16, 16))


PILLOW_REFERENCE = {"os2v2_64_pal8.bmp"}


def main():
    for name, data in list(files()) + list(icons()):
        path = os.path.join(HERE, name)
        with open(path, "wb") as f:
            f.write(data)
        # The reference: ImageMagick's reading, alpha dropped as the preview draws bitmaps.
        reference = os.path.join(HERE, "ref_" + name[:-4] + ".png")
        if name.endswith(".ico"):  # with its alpha, which the test blends over the panel
            subprocess.run(["convert", path, "-strip", "PNG32:" + reference], check=True)
        elif name in PILLOW_REFERENCE:
            from PIL import Image
            Image.open(path).convert("RGB").save(reference)
        else:
            subprocess.run(["convert", path, "-alpha", "off", "-strip", "PNG24:" + reference],
                           check=True)


if __name__ == "__main__":
    main()
