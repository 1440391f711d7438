#!/usr/bin/env python3
"""Writes app/kadmar.ico: the program's icon, 32x32 and 16x16, 16 colours (4 bits per pixel).

The picture: the window's light-blue ellipse with a white report sheet on it. Run it again after
changing the drawing; the generated file is committed so that builds need no Python.
"""
import struct
import sys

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
    s = n // 32 if n >= 32 else 1
    left, right = int(n * 0.31), int(n * 0.69)
    top, bottom = int(n * 0.19), int(n * 0.81)
    fold = max(2, (right - left) // 3)
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            edge = x in (left, right) or y in (top, bottom)
            if x > right - fold and y < top + fold:
                if x - (right - fold) > y - top:
                    continue  # cut corner
                edge = edge or x - (right - fold) == y - top
            px[y][x] = BLACK if edge else WHITE
    step = 3 * s if n >= 32 else 2
    row = top + fold + step - 1
    while row < bottom - 1:
        for x in range(left + 2, right - 1):
            px[row][x] = RED if row == top + fold + step - 1 else SILVER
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


def main(path):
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


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "app/kadmar.ico")
