#!/usr/bin/env python3
"""Draws the program's icon and writes it twice:
  start/kadmar.ico                     32x32 and 16x16, 16 colours (4 bits per pixel), for Windows;
  packaging/icons/kadmar-N.png       N = 16, 32, 48, 256, the same drawing, for the desktop menu.

The picture: the window's light-blue ellipse with a white report sheet on it. Run it again after
changing the drawing; the generated files are committed so that builds need no Python.
  make_icon.py [ICO [PNG_DIR]]
"""
import struct
import sys
import zlib

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, SILVER, RED, BLUE, WHITE = 0, 4, 7, 9, 12, 15
CLEAR = None


def draw(n):
    """n x n pixels, top row first; CLEAR is transparent."""
    px = [[CLEAR] * n for _ in range(n)]
    c = (n - 1) / 2.0
    rx, ry = n / 2.0, n * 0.42
    for y in range(n):
        for x in range(n):
            d = ((x - c) / rx) ** 2 + ((y - c) / ry) ** 2
            if d <= 1.0:
                px[y][x] = NAVY if d > (0.78 if n >= 32 else 0.62) else BLUE
    # The report sheet: white with a folded corner and text lines.
    # s is the stroke: one pixel up to 63x63, thicker strokes on larger sizes.
    s = n // 32 if n >= 32 else 1
    left, right = int(n * 0.31), int(n * 0.69)
    top, bottom = int(n * 0.19), int(n * 0.81)
    fold = max(2, (right - left) // 3)
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            edge = x < left + s or x > right - s or y < top + s or y > bottom - s
            if x > right - fold and y < top + fold:
                if x - (right - fold) > y - top:
                    continue  # cut corner
                edge = edge or 0 <= (y - top) - (x - (right - fold)) < s
            px[y][x] = BLACK if edge else WHITE
    step = 3 * s if n >= 32 else 2
    first = row = top + fold + step - 1
    while row + s - 1 < bottom - s:
        for y in range(row, row + s):
            for x in range(left + 1 + s, right - s):
                px[y][x] = RED if row == first else SILVER
        row += step
    return px


def image(n):
    px = draw(n)
    xor_row = ((n * 4 + 31) // 32) * 4
    and_row = ((n + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(n)):  # bottom-up
        r = bytearray(xor_row)
        m = bytearray(and_row)
        for x in range(n):
            v = px[y][x]
            idx = 0 if v is CLEAR else v
            r[x // 2] |= idx << (4 if x % 2 == 0 else 0)
            if v is CLEAR:
                m[x // 8] |= 0x80 >> (x % 8)
        xor += r
        mask += m
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    return header + palette + bytes(xor) + bytes(mask)


def png(n):
    """The drawing as an 8-bit RGBA PNG, byte for byte the same on every run."""
    raw = bytearray()
    for row in draw(n):
        raw.append(0)  # no filter
        for v in row:
            raw += bytes((0, 0, 0, 0)) if v is CLEAR else bytes(PALETTE[v] + (255,))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def write_ico(path):
    sizes = (32, 16)
    images = [image(n) for n in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n, n, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


PNG_SIZES = (16, 32, 48, 256)

if __name__ == "__main__":
    write_ico(sys.argv[1] if len(sys.argv) > 1 else "start/kadmar.ico")
    png_dir = sys.argv[2] if len(sys.argv) > 2 else "packaging/icons"
    for n in PNG_SIZES:
        with open(f"{png_dir}/kadmar-{n}.png", "wb") as f:
            f.write(png(n))
