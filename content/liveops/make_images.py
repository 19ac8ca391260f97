#!/usr/bin/env python3
"""Draws the LiveOps sample pictures (post banners and placement art) as small PNG files.

Run from anywhere: python3 content/liveops/make_images.py. Only the standard library is used.
"""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")

# name: (width, height, top colour, bottom colour)
PICTURES = {
    "welcome.png": (640, 240, (40, 90, 200), (120, 60, 200)),
    "skyfarm_banner.png": (640, 240, (90, 180, 240), (120, 200, 90)),
    "gemrush_event.png": (640, 240, (200, 40, 120), (250, 180, 40)),
    "legacyquest_banner.png": (640, 240, (70, 50, 30), (200, 160, 80)),
    "beachball_banner.png": (640, 240, (250, 210, 120), (40, 170, 220)),
    "oldtown_banner.png": (640, 240, (120, 100, 90), (60, 50, 70)),
    "thumb_welcome.png": (128, 128, (40, 90, 200), (120, 60, 200)),
    "thumb_skyfarm.png": (128, 128, (90, 180, 240), (120, 200, 90)),
    "thumb_gemrush.png": (128, 128, (200, 40, 120), (250, 180, 40)),
    "thumb_legacyquest.png": (128, 128, (70, 50, 30), (200, 160, 80)),
    "thumb_beachball.png": (128, 128, (250, 210, 120), (40, 170, 220)),
    "thumb_oldtown.png": (128, 128, (120, 100, 90), (60, 50, 70)),
}


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, top, bottom):
    rows = bytearray()
    for y in range(height):
        t = y / max(1, height - 1)
        colour = bytes(int(a + (b - a) * t) for a, b in zip(top, bottom))
        rows.append(0)
        for x in range(width):
            # A soft diagonal stripe so the picture is visibly not a flat colour.
            lift = 24 if ((x + y) // 32) % 2 == 0 else 0
            rows.extend(min(255, c + lift) for c in colour)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def main():
    os.makedirs(HERE, exist_ok=True)
    for name, (w, h, top, bottom) in PICTURES.items():
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(png(w, h, top, bottom))


if __name__ == "__main__":
    main()
