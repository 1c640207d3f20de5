#!/usr/bin/env python3
"""Writes the seeds of the pictures fuzz target (fuzz/corpus/pictures) for the layouts that Qt's
own readers did not read right: TIFF pages of many depths and layouts, a 16-bit RGB PNG with a
transparent colour, a GIF whose first frame is larger than its screen, and progressive JPEG files
with extraneous bytes before a marker and with a cut in a later scan.

Each seed is one byte that picks the loader (as fuzz/pictures_fuzz.cpp reads it: the row of
kPictureLoaders in pictures/PictureLoaders.h, whose order tests/support/picture_formats.py reads
from there) and the file.
Needs ImageMagick's convert and cjpeg (libjpeg-turbo-progs); run it from anywhere.

    tools/make_fuzz_seeds.py              writes the seeds, and one of each fixture of tests/data
                                          (tests/data/make_fixtures.py's table) as it is there
    tools/make_fuzz_seeds.py --fixtures   writes only the fixtures' seeds (no ImageMagick)
    tools/make_fuzz_seeds.py --check      only checks that every file of the corpus starts with
                                          the row of the loader its extension names, and that
                                          every loader has a seed (a test)
"""

import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# The tests' own PNG writer and GIF code packer.
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "data"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
import make_fixtures  # noqa: E402
import picture_formats  # noqa: E402
import pngfile  # noqa: E402
CORPUS = os.path.join(HERE, "..", "fuzz", "corpus", "pictures")
FIXTURES = os.path.join(HERE, "..", "tests", "data")


NUMBERS = picture_formats.loader_rows()
TIFF, JPEG, PNG, GIF = NUMBERS["Wic"], NUMBERS["Jpeg"], NUMBERS["Png"], NUMBERS["Gif"]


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


def png_rgb16_transparent_colour():
    width, height = 12, 6
    rows = [b"".join(struct.pack(">HHH", x * 5000, y * 9000, 0xFFFF if (x + y) % 3 else 0)
                     for x in range(width)) for y in range(height)]
    key = struct.pack(">HHH", 0, 0, 0xFFFF)
    return pngfile.encode(width, height, 2, rows, depth=16, extra=pngfile.chunk(b"tRNS", key))


def gif_oversized_frame():
    """A 10 by 10 screen whose first frame is 16 by 16, in three colours of four."""
    out = b"GIF89a" + struct.pack("<HHBBB", 10, 10, 0x81, 0, 0)
    out += bytes((0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255))
    out += b"," + struct.pack("<HHHHB", 0, 0, 16, 16, 0)
    return out + make_fixtures.lzw([(i * 7 // 16) % 3 + 1 for i in range(16 * 16)], 2) + b";"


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


def loader_of(name):
    """The row of the loader that the file's extension names, None for an unknown extension."""
    by_extension = {extension: loader for extension, _, loader in picture_formats.formats()}
    extension = os.path.splitext(name)[1][1:].lower()
    return NUMBERS[by_extension[extension]] if extension in by_extension else None


def fixture_seeds():
    """Every fixture that tests/data/make_fixtures.py makes, as it is there."""
    for name in make_fixtures.FIXTURES:
        with open(os.path.join(FIXTURES, name), "rb") as f:
            seed(name, loader_of(name), f.read())


def check():
    """Each file of the corpus starts with the row of the loader its extension names, and each
    loader of kPictureLoaders has a seed."""
    by_extension = {extension: loader for extension, _, loader in picture_formats.formats()}
    wrong = []
    seeded = set()
    for name in sorted(os.listdir(CORPUS)):
        extension = os.path.splitext(name)[1][1:].lower()
        if extension not in by_extension:
            wrong.append("%s: no format has the extension" % name)
            continue
        loader = NUMBERS[by_extension[extension]]
        with open(os.path.join(CORPUS, name), "rb") as f:
            first = f.read(1)
        if first != bytes((loader,)):
            wrong.append("%s starts with %r, its loader is row %d" % (name, first, loader))
        seeded.add(by_extension[extension])
    for loader in sorted(set(NUMBERS) - seeded):
        wrong.append("no seed for the loader %s (row %d)" % (loader, NUMBERS[loader]))
    if wrong:
        sys.exit("make_fuzz_seeds: the corpus and the loader table differ:\n  " + "\n  ".join(wrong))


def main():
    if sys.argv[1:] == ["--check"]:
        check()
        return
    fixture_seeds()
    if sys.argv[1:] == ["--fixtures"]:
        return
    with tempfile.TemporaryDirectory() as work:
        base = os.path.join(work, "base.png")
        convert("-size", "24x17", "gradient:red-blue", "-depth", "8", base)
        tiff_seeds(base)
        jpeg_seeds(base, work)
    seed("png_rgb16_transparent_colour.png", PNG, png_rgb16_transparent_colour())
    seed("gif_oversized_frame.gif", GIF, gif_oversized_frame())


if __name__ == "__main__":
    main()
