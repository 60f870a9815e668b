#!/usr/bin/env python3
# Writes the images of the engine's UI defaults (resources/UI/Images): white shapes on a
# transparent ground, which the image sets of resources/UI/Defaults.xml colour with their
# fill colours. Edges are antialiased by 4 x 4 samples per pixel.
#   scripts/make-ui-images.py [output folder]
import math
import os
import struct
import sys
import zlib


def png(width, height, coverage):
    """An RGBA PNG of white pixels whose alpha is coverage(x, y) in 0..1 (sampled)."""
    rows = bytearray()
    n = 4
    for j in range(height):
        rows.append(0)
        for i in range(width):
            hits = 0
            for b in range(n):
                for a in range(n):
                    if coverage(i + (a + 0.5) / n, j + (b + 0.5) / n):
                        hits += 1
            rows += bytes((255, 255, 255, round(255 * hits / (n * n))))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
            chunk(b"IEND", b""))


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return x0 <= x <= x1 and y0 <= y <= y1 and (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment(ax, ay, bx, by, half_width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= half_width ** 2
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


IMAGES = {
    # Faces of buttons, fields and boxes: drawn with a border of 5 pixels kept unstretched.
    "Face.png": (16, 16, rounded_rect(0, 0, 16, 16, 4)),
    # The slider's knob and its track (a bar across the knob's middle).
    "Knob.png": (14, 14, disc(7, 7, 6.5)),
    "Track.png": (16, 14, rounded_rect(0, 5, 16, 9, 2)),
    # A switch: its track and its knob on either side.
    "SwitchTrack.png": (28, 16, rounded_rect(0, 0, 28, 16, 8)),
    "SwitchKnobOn.png": (28, 16, disc(20, 8, 6)),
    "SwitchKnobOff.png": (28, 16, disc(8, 8, 6)),
    # The combo box's arrow, with room on its right.
    "Arrow.png": (24, 12, lambda x, y: 3 <= y <= 8 and abs(x - 12) <= (8 - y) * 0.9),
    # Icons: delete (a cross), information (an i cut out of a disc), shown and hidden (an
    # eye, closed by a stroke).
    "IconDelete.png": (16, 16, union(segment(4, 4, 12, 12, 1.2), segment(12, 4, 4, 12, 1.2))),
    "IconInfo.png": (16, 16, minus(disc(8, 8, 7.5), union(disc(8, 4.6, 1.3), rounded_rect(7, 7, 9, 12.5, 0.5)))),
    "IconShown.png": (24, 24, union(minus(disc(12, 12, 8), disc(12, 12, 6.5)), disc(12, 12, 3.5))),
    "IconHidden.png": (24, 24, union(minus(disc(12, 12, 8), disc(12, 12, 6.5)), segment(6, 18, 18, 6, 1.2))),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources", "UI",
                                                                "Images")
    os.makedirs(folder, exist_ok=True)
    for name, (width, height, shape) in IMAGES.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(png(width, height, shape))


if __name__ == "__main__":
    main()
