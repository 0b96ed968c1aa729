#!/usr/bin/env python3
"""Draws the object icons that editing/KfObjectIcons.cpp names and the
views' button pictograms, and writes the resource file that builds them into
the views library.

Each object image is a 16x16 tile: a square in a colour taken from the file
name, with a dark border and a light mark, so that neighbouring kinds differ
at a glance. Run it again after adding a name to the table and commit the
images.
"""
import hashlib
import pathlib
import re
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = ROOT / "editing" / "KfObjectIcons.cpp"
RESOURCES = ROOT / "views" / "resources"
FOLDER = "kestoobjects/images"
MENU_FOLDER = "menu/images"
SIZE = 16


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(pixels):
    rows = b"".join(b"\x00" + bytes(sum(row, ())) for row in pixels)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def tile(name):
    digest = hashlib.md5(name.encode()).digest()
    fill = (64 + digest[0] % 160, 64 + digest[1] % 160, 64 + digest[2] % 160, 255)
    border = tuple(c // 2 for c in fill[:3]) + (255,)
    mark = tuple(min(255, c + 80) for c in fill[:3]) + (255,)
    current = "_current" in name
    pixels = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if x in (0, SIZE - 1) or y in (0, SIZE - 1):
                colour = (0, 0, 0, 0) if (x, y) in ((0, 0), (0, 15), (15, 0), (15, 15)) else border
            elif (x + y) % 8 == digest[3] % 8 or (current and 5 <= x <= 10 and 5 <= y <= 10):
                colour = mark
            else:
                colour = fill
            row.append(colour)
        pixels.append(row)
    return png(pixels)


def list_pictogram():
    """Three rows of a bullet and a line, light on a clear ground."""
    clear = (0, 0, 0, 0)
    ink = (224, 224, 224, 255)
    pixels = [[clear] * SIZE for _ in range(SIZE)]
    for top in (3, 7, 11):
        for y in (top, top + 1):
            for x in (2, 3):
                pixels[y][x] = ink
            for x in range(6, 14):
                pixels[y][x] = ink
    return png(pixels)


# The pictograms the views' buttons name, by file.
MENU_IMAGES = {"button_list.png": list_pictogram}


def main():
    names = sorted(set(re.findall(r'"(icon_[A-Za-z0-9_]+\.png)"', TABLE.read_text())))
    folder = RESOURCES / FOLDER
    folder.mkdir(parents=True, exist_ok=True)
    for name in names:
        (folder / name).write_bytes(tile(name))
    menu = RESOURCES / MENU_FOLDER
    menu.mkdir(parents=True, exist_ok=True)
    for name, draw in sorted(MENU_IMAGES.items()):
        (menu / name).write_bytes(draw())
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/">']
    lines += [f"  <file>{FOLDER}/{name}</file>" for name in names]
    lines += [f"  <file>{MENU_FOLDER}/{name}</file>" for name in sorted(MENU_IMAGES)]
    lines += ["</qresource>", "</RCC>", ""]
    (RESOURCES / "kestoobjects.qrc").write_text("\n".join(lines))
    print(f"{len(names)} images in {folder}, {len(MENU_IMAGES)} in {menu}")


if __name__ == "__main__":
    main()
