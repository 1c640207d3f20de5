"""PNG files written and read with the standard library alone: the one PNG writer of the tests
and the tools (the screenshots of failing cases, the fixtures in tests/data, the committed
pictures and icons).

The output bytes depend only on the pixels and the arguments: every file is one IHDR, the extra
chunks given, one IDAT (filter 0 on every row) and IEND.
"""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def encode(width, height, colour_type, rows, depth=8, extra=b"", level=9):
    """A whole file. rows: each row's packed samples, without the filter byte. extra: chunks
    (made with chunk()) that go between IHDR and IDAT, such as PLTE and tRNS."""
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    data = zlib.compress(b"".join(b"\0" + bytes(row) for row in rows), level)
    return SIGNATURE + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def rgb(width, height, pixels, level=9):
    """An 8-bit RGB file of packed RGB bytes, rows top to bottom."""
    stride = width * 3
    return encode(width, height, 2, (pixels[y * stride:(y + 1) * stride] for y in range(height)),
                  level=level)


def chunks(data):
    """(kind, body) of every chunk in a file."""
    if data[:8] != SIGNATURE:
        raise ValueError("not a PNG")
    pos = 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_rgba(data):
    """Reads an 8-bit RGBA, non-interlaced file (what rsvg-convert writes); returns width,
    height and the pixels as RGBA tuples, rows top to bottom."""
    idat = b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if (depth, colour, interlace) != (8, 6, 0):
                raise ValueError("only 8-bit RGBA, non-interlaced PNG is read here")
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * 4
    prev = bytearray(stride)
    pixels = []
    pos = 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + _paeth(a, b, c)) & 0xFF
        pixels.extend(tuple(line[i:i + 4]) for i in range(0, stride, 4))
        prev = line
    return width, height, pixels
