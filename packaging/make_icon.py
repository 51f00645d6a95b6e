#!/usr/bin/env python3
"""Draws the program icon, a white quaver on a navy tile with cut corners
(the picture the program shows as its window icon), as SVG and as PNG files.

make_icon.py OUTDIR NAME SIZE...  writes OUTDIR/NAME.svg and, for each SIZE,
OUTDIR/SIZE/NAME.png (SIZE x SIZE pixels, RGBA, 4 x 4 samples per pixel).
The shapes are given once, in a 32 x 32 square, and both files come from them.
"""
import math
import os
import struct
import sys
import zlib

NAVY = (0, 0, 128)
WHITE = (255, 255, 255)
TILE = [(3, 0), (29, 0), (32, 3), (32, 29), (29, 32), (3, 32), (0, 29), (0, 3)]
HEAD = (12.5, 23.5, 5.2, 3.6, -20.0)  # centre, radii, rotation in degrees
STEM = (15.9, 5.0, 2.2, 18.5)  # x, y, width, height
FLAG = ((17.5, 6.0), (21.0, 8.5), (24.5, 15.0), 2.6)  # quadratic curve, width


def svg():
    cx, cy, rx, ry, angle = HEAD
    (x0, y0), (x1, y1), (x2, y2), width = FLAG
    points = " ".join(f"{x},{y}" for x, y in TILE)
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">\n'
        f'  <polygon points="{points}" fill="#000080"/>\n'
        f'  <ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" '
        f'transform="rotate({angle} {cx} {cy})" fill="#ffffff"/>\n'
        f'  <rect x="{STEM[0]}" y="{STEM[1]}" width="{STEM[2]}" height="{STEM[3]}" fill="#ffffff"/>\n'
        f'  <path d="M {x0} {y0} Q {x1} {y1} {x2} {y2}" fill="none" stroke="#ffffff" '
        f'stroke-width="{width}" stroke-linecap="round"/>\n'
        "</svg>\n"
    )


def inside_polygon(x, y, polygon):
    inside = False
    for (ax, ay), (bx, by) in zip(polygon, polygon[1:] + polygon[:1]):
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            inside = not inside
    return inside


def flag_points(steps=64):
    (x0, y0), (x1, y1), (x2, y2), _ = FLAG
    for i in range(steps + 1):
        t = i / steps
        a, b, c = (1 - t) ** 2, 2 * t * (1 - t), t * t
        yield a * x0 + b * x1 + c * x2, a * y0 + b * y1 + c * y2


FLAG_POINTS = list(flag_points())
FLAG_BOX = (min(x for x, _ in FLAG_POINTS) - FLAG[3] / 2, max(x for x, _ in FLAG_POINTS) + FLAG[3] / 2,
            min(y for _, y in FLAG_POINTS) - FLAG[3] / 2, max(y for _, y in FLAG_POINTS) + FLAG[3] / 2)


def colour_at(x, y):
    """The colour at (x, y) of the 32 x 32 square, None outside the tile."""
    if not inside_polygon(x, y, TILE):
        return None
    cx, cy, rx, ry, angle = HEAD
    a = math.radians(-angle)
    dx, dy = x - cx, y - cy
    u, v = dx * math.cos(a) - dy * math.sin(a), dx * math.sin(a) + dy * math.cos(a)
    if (u / rx) ** 2 + (v / ry) ** 2 <= 1:
        return WHITE
    sx, sy, sw, sh = STEM
    if sx <= x <= sx + sw and sy <= y <= sy + sh:
        return WHITE
    r2 = (FLAG[3] / 2) ** 2
    left, right, top, bottom = FLAG_BOX
    if left <= x <= right and top <= y <= bottom and any((x - px) ** 2 + (y - py) ** 2 <= r2 for px, py in FLAG_POINTS):
        return WHITE
    return NAVY


def png(size, samples=4):
    rows = []
    scale = 32 / size
    for py in range(size):
        row = bytearray([0])  # filter type: none
        for px in range(size):
            r = g = b = n = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) * scale,
                                  (py + (sy + 0.5) / samples) * scale)
                    if c:
                        r, g, b, n = r + c[0], g + c[1], b + c[2], n + 1
            alpha = round(255 * n / samples**2)
            row += bytes((r // n, g // n, b // n, alpha) if n else (0, 0, 0, 0))
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: make_icon.py OUTDIR NAME SIZE...")
    out, name = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, name + ".svg"), "w", encoding="utf-8") as f:
        f.write(svg())
    for size in map(int, sys.argv[3:]):
        os.makedirs(os.path.join(out, str(size)), exist_ok=True)
        with open(os.path.join(out, str(size), name + ".png"), "wb") as f:
            f.write(png(size))


if __name__ == "__main__":
    main()
