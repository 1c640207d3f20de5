#!/usr/bin/env python3
"""Writes the seeds of the pictures fuzz target (fuzz/corpus/pictures) for the layouts that Qt's
own readers did not read right: TIFF pages of many depths and layouts, a 16-bit RGB PNG with a
transparent colour, a GIF whose first frame is larger than its screen, and progressive JPEG files
with extraneous bytes before a marker and with a cut in a later scan.

Each seed is one byte that picks the loader (as fuzz/pictures_fuzz.cpp reads it) and the file.
Needs ImageMagick's convert and cjpeg (libjpeg-turbo-progs); run it from anywhere.
"""

import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "fuzz", "corpus", "pictures")

# The loaders in the order of kLoaders in fuzz/pictures_fuzz.cpp.
TIFF, JPEG, PNG, GIF = 2, 4, 5, 6


def seed(name, loader, data):
    with open(os.path.join(CORPUS, name), "wb") as f:
        f.write(bytes((loader,)) + data)


def convert(*args):
    return subprocess.run(["convert", *args], check=True, capture_output=True).stdout


def tiff_seeds(base):
    # name: ImageMagick's options for that layout
    layouts = {
        "tiff_grey_12bit.tif": ["-colorspace", "Gray", "-depth", "12", "-compress", "none"],
        "tiff_rgba_16bit_tiled_planes.tif": [
            "-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel",
            "-depth", "16", "-interlace", "plane", "-define", "tiff:tile-geometry=16x16",
            "-compress", "lzw"],
        "tiff_rgb_float32.tif": ["-type", "TrueColor", "-define", "quantum:format=floating-point",
                                 "-depth", "32", "-compress", "zip"],
        "tiff_rgb_float16.tif": ["-type", "TrueColor", "-define", "quantum:format=floating-point",
                                 "-depth", "16"],
        "tiff_cmyk_16bit.tif": ["-colorspace", "CMYK", "-depth", "16", "-compress", "none"],
        "tiff_palette_4bit.tif": ["-colors", "6", "-type", "Palette", "-depth", "4"],
        "tiff_ycbcr_jpeg.tif": ["-compress", "jpeg", "-quality", "80", "-depth", "8"],
    }
    for name, options in layouts.items():
        seed(name, TIFF, convert(base, *options, "tiff:-"))


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_rgb16_transparent_colour():
    width, height = 12, 6
    rows = b""
    for y in range(height):
        rows += b"\0" + b"".join(struct.pack(">HHH", x * 5000, y * 9000, 0xFFFF if (x + y) % 3 else 0)
                                  for x in range(width))
    key = struct.pack(">HHH", 0, 0, 0xFFFF)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 16, 2, 0, 0, 0))
            + png_chunk(b"tRNS", key) + png_chunk(b"IDAT", zlib.compress(rows, 9)) + png_chunk(b"IEND", b""))


def gif_oversized_frame():
    """A 10 by 10 screen whose first frame is 16 by 16: four colours, a clear code before every
    two literals so that the code width stays 3 bits."""
    out = b"GIF89a" + struct.pack("<HHBBB", 10, 10, 0x81, 0, 0)
    out += bytes((0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255))
    out += b"," + struct.pack("<HHHHB", 0, 0, 16, 16, 0)
    codes = []
    for i in range(16 * 16):
        if i % 2 == 0:
            codes.append(4)
        codes.append((i * 7 // 16) % 3 + 1)
    codes.append(5)
    bits = count = 0
    packed = bytearray()
    for code in codes:
        bits |= code << count
        count += 3
        while count >= 8:
            packed.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        packed.append(bits & 0xFF)
    blocks = b"".join(bytes((len(packed[i:i + 255]),)) + packed[i:i + 255]
                      for i in range(0, len(packed), 255))
    return out + b"\x02" + blocks + b"\0;"


def jpeg_seeds(base, work):
    ppm = os.path.join(work, "base.ppm")
    with open(ppm, "wb") as f:
        f.write(convert(base, "ppm:-"))
    progressive = subprocess.run(["cjpeg", "-progressive", "-quality", "85", ppm], check=True,
                                 capture_output=True).stdout
    end = progressive.rfind(b"\xff\xd9")
    seed("jpeg_progressive_extraneous.jpg", JPEG, progressive[:end] + b"\x55" * 60 + progressive[end:])
    # Cut two thirds in: inside a later scan, so the scans before it are shown.
    seed("jpeg_progressive_cut.jpg", JPEG, progressive[:len(progressive) * 2 // 3])


def main():
    with tempfile.TemporaryDirectory() as work:
        base = os.path.join(work, "base.png")
        convert("-size", "24x17", "gradient:red-blue", "-depth", "8", base)
        tiff_seeds(base)
        jpeg_seeds(base, work)
    seed("png_rgb16_transparent_colour.png", PNG, png_rgb16_transparent_colour())
    seed("gif_oversized_frame.gif", GIF, gif_oversized_frame())


if __name__ == "__main__":
    main()
