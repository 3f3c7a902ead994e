#!/usr/bin/env python3
"""Draws app_icon.ico: a rounded tile of small squares, the upper row and the
middle column lit to form a T. Run it again after changing the drawing."""
import struct
import zlib

SIZES = (16, 24, 32, 48, 64, 256)
BACKGROUND = (0x1F, 0x3A, 0x4D)
TILE = (0x2E, 0x6F, 0x8E)
LIT = (0xF2, 0xB1, 0x34)


def pixel(x, y, n):
    """RGBA of pixel (x, y) of an n x n icon."""
    u, v = (x + 0.5) / n, (y + 0.5) / n
    r = 0.18  # corner radius, as a share of the side
    cx, cy = min(max(u, r), 1 - r), min(max(v, r), 1 - r)
    if (u - cx) ** 2 + (v - cy) ** 2 > r * r:
        return (0, 0, 0, 0)
    grid, margin = 4, 0.12
    inner = (u - margin) / (1 - 2 * margin), (v - margin) / (1 - 2 * margin)
    if not (0 <= inner[0] < 1 and 0 <= inner[1] < 1):
        return BACKGROUND + (255,)
    col, row = int(inner[0] * grid), int(inner[1] * grid)
    fx, fy = inner[0] * grid - col, inner[1] * grid - row
    gap = 0.12
    if fx < gap / 2 or fx > 1 - gap / 2 or fy < gap / 2 or fy > 1 - gap / 2:
        return BACKGROUND + (255,)
    lit = row == 0 or col in (1, 2)
    return (LIT if lit else TILE) + (255,)


def rows(n):
    return [[pixel(x, y, n) for x in range(n)] for y in range(n)]


def png(n):
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows(n))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(n):
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows(n)) for (r, g, b, a) in row)
    mask_row = ((n + 31) // 32) * 4
    return header + pixels + b"\0" * (mask_row * n)


def main():
    images = [png(n) if n >= 256 else dib(n) for n in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(__file__.rsplit("/", 1)[0] + "/app_icon.ico", "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
