#!/usr/bin/env python3
"""Draws Burnlark's icon: a chip with a flame on it, 32 bits per pixel, at 48 and 32 pixels for the
window's big icon and at 16, 20 and 24 for its small one at 100, 125 and 150 % scale: drawn at
the size, where one scaled down by Windows would blur.

Usage: make_icon.py OUTPUT.ico
"""
import math
import struct
import sys


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(4))


def draw(size):
    """Returns rows of (r, g, b, a), top row first."""
    s = size / 48.0
    px = [[(0, 0, 0, 0) for _ in range(size)] for _ in range(size)]

    def cover(test, x, y):
        # 4x4 supersampling gives soft edges without a drawing library.
        hits = sum(test(x + (i + 0.5) / 4, y + (j + 0.5) / 4) for i in range(4) for j in range(4))
        return hits / 16.0

    def paint(test, colour):
        for y in range(size):
            for x in range(size):
                c = cover(test, x, y)
                if c > 0:
                    top = (colour[0], colour[1], colour[2], round(colour[3] * c))
                    px[y][x] = over(top, px[y][x])

    def over(top, bottom):
        ta, ba = top[3] / 255.0, bottom[3] / 255.0
        oa = ta + ba * (1 - ta)
        if oa == 0:
            return (0, 0, 0, 0)
        rgb = [round((top[i] * ta + bottom[i] * ba * (1 - ta)) / oa) for i in range(3)]
        return (rgb[0], rgb[1], rgb[2], round(oa * 255))

    def rounded_rect(x0, y0, x1, y1, r):
        def test(x, y):
            cx = min(max(x, x0 + r), x1 - r)
            cy = min(max(y, y0 + r), y1 - r)
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x1 and y0 <= y <= y1
        return test

    # Pins: four on each side.
    for k in range(4):
        y = (12 + k * 7.5) * s
        paint(rounded_rect(3 * s, y, 10 * s, y + 3.6 * s, 0.8 * s), (190, 196, 204, 255))
        paint(rounded_rect(38 * s, y, 45 * s, y + 3.6 * s, 0.8 * s), (190, 196, 204, 255))
    # Body.
    paint(rounded_rect(8 * s, 7 * s, 40 * s, 41 * s, 4 * s), (38, 44, 56, 255))
    paint(rounded_rect(10 * s, 9 * s, 38 * s, 39 * s, 3 * s), (52, 60, 76, 255))
    # Pin-1 dot.
    paint(lambda x, y: (x - 14 * s) ** 2 + (y - 13 * s) ** 2 <= (1.6 * s) ** 2, (120, 130, 150, 255))

    def flame(scale, dy):
        cx, base, height, width = 24 * s, (35 + dy) * s, 23 * s * scale, 10 * s * scale

        def test(x, y):
            t = (base - y) / height  # 0 at the base, 1 at the tip
            if t < 0 or t > 1:
                return False
            if t < 0.35:  # round bottom
                r = width
                cy = base - r * 0.9
                return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and y <= base
            half = width * math.cos((t - 0.35) / 0.65 * math.pi / 2) ** 0.9
            lean = 2.2 * s * scale * math.sin(t * math.pi)
            return abs(x - cx - lean) <= half
        return test

    paint(flame(1.0, 0), (245, 110, 30, 255))
    paint(flame(0.62, 0), (255, 196, 60, 255))
    paint(flame(0.3, 0), (255, 246, 200, 255))
    return px


def bmp_image(size):
    px = draw(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = bytearray()
    for row in reversed(px):  # bottom-up
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(px):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(xor) + bytes(mask)


def main():
    sizes = (48, 32, 24, 20, 16)
    images = [bmp_image(n) for n in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, image in zip(sizes, images):
        out += struct.pack('<BBBBHHII', n, n, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    with open(sys.argv[1], 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
