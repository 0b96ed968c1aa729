#!/usr/bin/env python3
"""Draws the object icons that editing/KfObjectIcons.cpp names and the
views' button pictograms, and writes the resource file that builds them into
the views library.

Each object image is a 16x16 pictogram: one silhouette per family of
objects (a cue is a note, a bus a fader strip, a folder a folder), told
apart within the family by its colour and a small mark. ICONS below is the
one table: every image name the C++ table holds must have a row there, and
the script stops when one is missing. Run it again after adding a name and
commit the images. Plain Python 3, integer pixels only, so every run writes
the same bytes.
"""
import pathlib
import re
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = ROOT / "editing" / "KfObjectIcons.cpp"
RESOURCES = ROOT / "views" / "resources"
FOLDER = "kestoobjects/images"
MENU_FOLDER = "menu/images"
SIZE = 16
CLEAR = (0, 0, 0, 0)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(pixels):
    rows = b"".join(b"\x00" + bytes(sum(row, ())) for row in pixels)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


# Colours --------------------------------------------------------------------

def shade(rgb, percent):
    """Darker below 100, lighter above (towards white)."""
    if percent <= 100:
        return tuple(c * percent // 100 for c in rgb)
    return tuple(c + (255 - c) * (percent - 100) // 100 for c in rgb)


INKS = {
    "w": (250, 250, 250),   # white ink
    "k": (36, 36, 40),      # black ink
    "g": (150, 154, 162),   # grey (metal, stands)
    "l": (196, 200, 206),   # light grey (lines on paper)
    "r": (226, 56, 48),     # red (limits, stop)
    "y": (250, 206, 60),    # yellow (highlights on dark)
}

# Family colours.
ORANGE = (240, 138, 36)
PURPLE = (150, 92, 214)
RED = (214, 66, 56)
BLUE = (56, 122, 222)
VIOLET = (122, 100, 212)
GREEN = (58, 172, 92)
TEAL = (30, 160, 150)
MAGENTA = (204, 76, 168)
LIME = (146, 192, 36)
PINK = (228, 84, 112)
YELLOW = (238, 190, 64)
SLATE = (118, 150, 194)
TAN = (206, 154, 88)
PAPER = (244, 244, 238)
GOLD = (232, 172, 28)
STEEL = (126, 138, 158)
BROWN = (160, 104, 58)
CYAN = (36, 168, 204)
SKY = (92, 168, 230)
GREY = (112, 118, 130)
WOOD = (186, 122, 62)


# Canvas ---------------------------------------------------------------------
# Shapes are drawn as masks (sets of pixels). A body gets its fill colour and
# a darker outline; where the stroke is thin the outline goes around it
# instead, so its colour still shows.

def pixels_where(test):
    return {(x, y) for y in range(SIZE) for x in range(SIZE) if test(x, y)}


def rect(x0, y0, x1, y1):
    return pixels_where(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1)


def rrect(x0, y0, x1, y1):
    """A rectangle without its four corner pixels."""
    return rect(x0, y0, x1, y1) - {(x0, y0), (x1, y0), (x0, y1), (x1, y1)}


def disc(cx2, cy2, r2):
    """Pixels whose centre lies within the circle; centre and radius are
    doubled so that half pixels stay integers."""
    return pixels_where(lambda x, y: (2 * x + 1 - cx2) ** 2 + (2 * y + 1 - cy2) ** 2 <= r2 * r2)


def ring(cx2, cy2, outer2, inner2):
    return disc(cx2, cy2, outer2) - disc(cx2, cy2, inner2)


def near_path(points, low4, high4):
    """Pixels whose centre lies between low4/4 and high4/4 pixels from the
    polyline (points doubled, so half pixels stay integers)."""
    result = set()
    for y in range(SIZE):
        for x in range(SIZE):
            best = None
            for (ax, ay), (bx, by) in zip(points, points[1:]):
                dx, dy = bx - ax, by - ay
                length = dx * dx + dy * dy
                px, py = 2 * x + 1 - ax, 2 * y + 1 - ay
                t = px * dx + py * dy
                if length == 0 or t <= 0:
                    num, den = px * px + py * py, 1
                elif t >= length:
                    qx, qy = 2 * x + 1 - bx, 2 * y + 1 - by
                    num, den = qx * qx + qy * qy, 1
                else:
                    cross = px * dy - py * dx
                    num, den = cross * cross, length
                if best is None or num * best[1] < best[0] * den:
                    best = (num, den)
            if low4 * low4 * best[1] <= 4 * best[0] <= high4 * high4 * best[1]:
                result.add((x, y))
    return result


def thick_line(points, width2):
    """A stroke width2/2 pixels wide along the polyline (points doubled)."""
    return near_path(points, 0, width2)


def polygon(points):
    """Pixels whose centre lies inside the polygon (points doubled)."""
    def inside(x, y):
        px, py = 2 * x + 1, 2 * y + 1
        hit = False
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if (ay > py) != (by > py):
                # px < ax + (py - ay) * (bx - ax) / (by - ay), without division
                lhs = (px - ax) * (by - ay)
                rhs = (py - ay) * (bx - ax)
                if (lhs < rhs) == (by > ay):
                    hit = not hit
        return hit
    return pixels_where(inside)


def art(rows, chars="#"):
    """The pixels of an ASCII grid that hold one of `chars`."""
    assert all(len(row) == len(rows[0]) for row in rows), rows
    return {(x, y) for y, row in enumerate(rows) for x, c in enumerate(row) if c in chars}


def moved(mask, dx, dy):
    return {(x + dx, y + dy) for x, y in mask if 0 <= x + dx < SIZE and 0 <= y + dy < SIZE}


def edge(mask):
    return {(x, y) for x, y in mask
            if any((x + dx, y + dy) not in mask for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))}


def around(mask):
    """The pixels just outside the mask, corners included."""
    return {(x + dx, y + dy) for x, y in mask for dx in (-1, 0, 1) for dy in (-1, 0, 1)
            if 0 <= x + dx < SIZE and 0 <= y + dy < SIZE} - mask


class Canvas:
    def __init__(self, main, accent):
        self.colours = {"main": main, "accent": accent}
        self.pixels = {}

    def colour(self, name):
        if name in INKS:
            return INKS[name]
        if name.endswith("_dark"):
            return shade(self.colours[name[:-5]], 52)
        if name.endswith("_light"):
            return shade(self.colours[name[:-6]], 150)
        return self.colours[name]

    def paint(self, mask, name):
        rgb = self.colour(name)
        for p in mask:
            self.pixels[p] = rgb

    def body(self, mask, name="main"):
        """Fill with a darker edge inside the mask."""
        self.paint(mask, name)
        self.paint(edge(mask), name + "_dark" if name in self.colours else "k")

    def stroke(self, mask, name="main"):
        """Fill with a darker edge around the mask (for thin strokes)."""
        self.paint(around(mask), name + "_dark" if name in self.colours else "k")
        self.paint(mask, name)

    def clear(self, mask):
        for p in mask:
            self.pixels.pop(p, None)

    def image(self):
        return [[self.pixels[(x, y)] + (255,) if (x, y) in self.pixels else CLEAR for x in range(SIZE)]
                for y in range(SIZE)]

    def mask(self):
        return frozenset(self.pixels)


# Family silhouettes -----------------------------------------------------------
# Each draws the plain member of its family; marks are added afterwards.

def draw_action(c):
    # A disc; what the action does is drawn on it.
    c.body(disc(16, 16, 16))


def draw_cue(c):
    # A note.
    c.body(art([
        "......###.......",
        "......####......",
        "......#####.....",
        "......###.###...",
        "......###..###..",
        "......###...##..",
        "......###....#..",
        "......###.......",
        "......###.......",
        "..#######.......",
        ".########.......",
        "#########.......",
        "#########.......",
        "#########.......",
        ".#######........",
        "..#####.........",
    ]))


def draw_cue_sheet(c):
    # A clipboard with its rows.
    rows = [
        "......kkkk......",
        "..###kggggk###..",
        ".####kkkkkk####.",
        ".##wwwwwwwwww##.",
        ".##wwwwwwwwww##.",
        ".##wllllllllw##.",
        ".##wwwwwwwwww##.",
        ".##wllllllllw##.",
        ".##wwwwwwwwww##.",
        ".##wllllllllw##.",
        ".##wwwwwwwwww##.",
        ".##wllllwwwww##.",
        ".##wwwwwwwwww##.",
        ".##wwwwwwwwww##.",
        ".##############.",
        "..############..",
    ]
    c.body(art(rows, "#wlgk"))
    for ink in "wlgk":
        c.paint(art(rows, ink), ink)


def draw_track(c):
    # A lane with its header and two clips.
    lane = rrect(0, 4, 15, 11)
    c.body(lane)
    c.paint(rect(1, 5, 2, 10), "main_dark")
    c.paint(rect(4, 6, 7, 9) | rect(10, 6, 13, 9), "main_light")


def draw_transition_pattern(c):
    # One lane leading to another.
    c.body(rrect(0, 1, 9, 5))
    c.paint(rect(1, 2, 8, 4), "main_light")
    c.body(rrect(4, 10, 15, 14))
    c.paint(rect(5, 11, 14, 13), "main_light")
    c.paint(rect(10, 3, 13, 3) | rect(13, 3, 13, 6) | rect(11, 6, 15, 6) | rect(12, 7, 14, 7)
            | {(13, 8)}, "k")


def draw_region(c):
    # A clip holding a waveform.
    rows = [
        "................",
        "................",
        ".##############.",
        "################",
        "######w#########",
        "####w#w###w#####",
        "####w#w#w#w#####",
        "##w#w#w#w#w#w###",
        "##w#w#w#w#w#w###",
        "####w#w#w#w#####",
        "####w#w###w#####",
        "######w#########",
        "################",
        ".##############.",
        "................",
        "................",
    ]
    c.body(art(rows, "#w"))
    c.paint(art(rows, "w"), "w")


def draw_waveform(c):
    # The waveform itself, as a level outline.
    heights = [1, 2, 4, 3, 5, 7, 6, 4, 3, 6, 7, 5, 3, 4, 2, 1]
    blob = {(x, y) for x, h in enumerate(heights) for y in range(8 - h, 8 + h)}
    c.body(blob)
    c.paint(rect(1, 7, 14, 8) & blob - edge(blob), "main_light")


def draw_generator(c):
    # One period of a sine.
    wave = thick_line([(2, 16), (5, 8), (8, 5), (11, 8), (16, 16), (21, 24), (24, 27), (27, 24),
                       (30, 16)], 3)
    c.stroke(wave)


def draw_link(c):
    # Two chain links at 45 degrees, the first passing through the second.
    first = [(7, 25), (13, 19)]
    second = [(19, 13), (25, 7)]
    for path in (first, second):
        c.paint(around(near_path(path, 0, 13)), "main_dark")
        c.paint(near_path(path, 6, 13), "main")
    over = near_path(first, 6, 13) & near_path(second, 0, 6) & pixels_where(lambda x, y: x + y > 15)
    c.paint(over, "main")


def draw_taven(c):
    # A control curve over its axes, its points marked.
    c.paint(rect(0, 0, 1, 15) | rect(0, 14, 15, 15), "k")
    c.stroke(thick_line([(6, 24), (12, 23), (16, 17), (20, 9), (24, 6), (30, 5)], 3))
    c.paint(rect(2, 11, 3, 12) | rect(7, 8, 8, 9) | rect(11, 2, 12, 3), "w")


def draw_category(c):
    # A label with its hole.
    c.body(polygon([(2, 8), (18, 8), (30, 16), (18, 24), (2, 24)]))
    c.paint(rect(8, 7, 9, 8), "w")


def draw_category_group(c):
    # Two labels, one behind the other.
    back = polygon([(2, 2), (18, 2), (30, 10), (18, 18), (2, 18)])
    front = polygon([(2, 12), (18, 12), (30, 20), (18, 28), (2, 28)])
    c.body(back)
    c.body(front)
    c.paint(rect(5, 9, 6, 10), "w")


def draw_folder(c):
    # A folder with its tab.
    c.body(art([
        "................",
        "................",
        ".#####..........",
        "#######.........",
        "################",
        "################",
        "################",
        "################",
        "################",
        "################",
        "################",
        "################",
        "################",
        ".##############.",
        "................",
        "................",
    ]))
    c.paint(rect(1, 5, 14, 5), "main_light")


def draw_work_unit(c):
    # A box: the unit of work that is saved as one file.
    top = polygon([(16, 2), (30, 9), (16, 16), (2, 9)])
    left = polygon([(2, 9), (16, 16), (16, 31), (2, 24)])
    right = polygon([(16, 16), (30, 9), (30, 24), (16, 31)])
    c.paint(left, "main")
    c.paint(right, "main_dark")
    c.paint(top, "main_light")
    c.paint(edge(top | left | right), "k")
    c.paint(thick_line([(16, 16), (16, 31)], 1) | thick_line([(2, 9), (16, 16), (30, 9)], 1), "k")


def draw_page(c):
    # A sheet with its corner folded.
    rows = [
        "..#########.....",
        "..#.......##....",
        "..#.......#l#...",
        "..#.......####..",
        "..#..........#..",
        "..#..........#..",
        "..#..........#..",
        "..#..........#..",
        "..#..........#..",
        "..#..........#..",
        "..#..........#..",
        "..#..........#..",
        "..#..........#..",
        "..#..........#..",
        "..#..........#..",
        "..############..",
    ]
    c.paint(rect(3, 1, 12, 14) - rect(10, 0, 13, 3), "main")
    c.paint(rect(3, 1, 9, 2), "main")
    c.paint(art(rows, "l"), "l")
    c.paint(art(rows), "main_dark")


def draw_bus(c):
    # A channel strip with its fader.
    c.body(rrect(3, 0, 12, 15))
    c.paint(rect(7, 2, 8, 13), "k")
    c.body(rrect(5, 8, 10, 10), "w")
    c.paint(rect(6, 9, 9, 9), "g")


def draw_mixer(c):
    # A desk of three faders.
    c.body(rrect(0, 1, 15, 14))
    for x, knob in ((3, 9), (7, 4), (11, 7)):
        c.paint(rect(x, 3, x + 1, 12), "k")
        c.paint(rect(x - 1, knob, x + 2, knob + 1), "w")


def draw_gear(c):
    # A cog.
    teeth = rect(6, 0, 9, 15) | rect(0, 6, 15, 9) | thick_line([(5, 5), (27, 27)], 7) \
        | thick_line([(27, 5), (5, 27)], 7)
    c.body((teeth & disc(16, 16, 16)) | disc(16, 16, 11))
    c.clear(disc(16, 16, 5))
    c.paint(edge(disc(16, 16, 7)) - disc(16, 16, 5), "main_dark")


def draw_person(c):
    # Head and shoulders: the user's own settings.
    c.body(polygon([(3, 31), (5, 21), (10, 18), (22, 18), (27, 21), (29, 31)]))
    c.body(disc(16, 9, 9))


def draw_root(c):
    # A house: the root that holds everything.
    c.body(polygon([(16, 1), (31, 15), (27, 15), (27, 30), (5, 30), (5, 15), (1, 15)]))
    c.paint(rect(6, 9, 9, 14), "main_dark")
    c.paint(rect(7, 10, 8, 14), "y")


def draw_project(c):
    # A case with its handle and clasp.
    c.paint(rect(5, 1, 10, 2) - rect(7, 2, 8, 2), "k")
    c.body(rrect(0, 3, 15, 14))
    c.paint(rect(1, 7, 14, 7), "main_dark")
    c.paint(rect(7, 6, 8, 8), "y")


def draw_beat_sync(c):
    # A metronome: its case, face and pendulum with its weight.
    c.body(polygon([(10, 2), (22, 2), (29, 30), (3, 30)]))
    c.paint(polygon([(12, 6), (20, 6), (24, 26), (8, 26)]), "main_light")
    c.paint(thick_line([(16, 26), (23, 6)], 2), "k")
    c.paint(rect(18, 10, 21, 11), "k")


def draw_block(c):
    # A bar cut into blocks.
    c.body(rrect(0, 3, 15, 12))
    c.paint(rect(5, 4, 5, 11) | rect(10, 4, 10, 11), "main_dark")
    c.paint(rect(1, 4, 4, 4) | rect(6, 4, 9, 4) | rect(11, 4, 14, 4), "main_light")


def draw_bookmark(c):
    # A ribbon.
    c.body(polygon([(6, 0), (26, 0), (26, 32), (16, 22), (6, 32)]))
    c.paint(rect(4, 1, 11, 1), "main_light")


def draw_marker(c):
    # A flag on its pole.
    c.paint(rect(2, 0, 3, 15), "g")
    c.paint(edge(rect(2, 0, 3, 15)) & {(2, 0), (3, 0)}, "k")
    c.body(polygon([(8, 2), (30, 2), (24, 10), (30, 18), (8, 18)]))


def draw_variable(c):
    # A diamond with an x, the unknown of a formula.
    c.body(polygon([(16, 0), (32, 16), (16, 32), (0, 16)]))
    c.paint(moved(art(["w...w", "ww.ww", ".www.", "ww.ww", "w...w"], "w"), 6, 5), "w")


def draw_switch(c):
    # A toggle switch.
    c.body(rrect(0, 4, 15, 11) - {(1, 4), (0, 5), (14, 4), (15, 5), (1, 11), (0, 10), (14, 11), (15, 10)})
    c.paint(rect(2, 6, 7, 9) - {(2, 6), (7, 6), (2, 9), (7, 9)}, "main_light")
    c.body(disc(22, 16, 6), "w")


def draw_language(c):
    # A speech bubble with letters.
    c.body(rrect(0, 1, 15, 11) | polygon([(6, 22), (6, 30), (14, 22)]))
    c.paint(moved(art([".ww..ww.", "w..w.w.w", "wwww.ww.", "w..w.w.w", "w..w.ww."], "w"), 3, 4), "w")


def draw_output_port(c):
    # A plug.
    c.paint(rect(4, 0, 5, 3) | rect(10, 0, 11, 3), "g")
    c.body(rrect(2, 4, 13, 11))
    c.body(rect(6, 12, 9, 15) - {(6, 15), (9, 15)})


def draw_speaker(c):
    # A loudspeaker sending sound.
    c.body(polygon([(2, 11), (8, 11), (16, 3), (16, 29), (8, 21), (2, 21)]))
    c.stroke(ring(18, 16, 9, 7) & pixels_where(lambda x, y: x >= 10))
    c.stroke(ring(18, 16, 14, 12) & pixels_where(lambda x, y: x >= 12))


def draw_parameters(c):
    # Three sliders.
    for y, knob in ((2, 10), (7, 4), (12, 8)):
        c.paint(rect(0, y, 15, y + 1), "g")
        c.body(rrect(knob, y - 2, knob + 3, y + 3))


def draw_speaker_setting(c):
    # A speaker cabinet.
    c.body(rrect(2, 0, 13, 15))
    c.paint(ring(16, 8, 5, 2), "k")
    c.paint(ring(16, 21, 9, 4), "k")
    c.paint(disc(16, 21, 4), "main_light")


def draw_envelope(c):
    # An envelope over its base line.
    c.paint(rect(0, 14, 15, 15), "k")
    c.body(polygon([(0, 28), (8, 4), (14, 14), (24, 14), (32, 28)]))


def draw_selector(c):
    # One path branching into three.
    c.stroke(thick_line([(2, 16), (12, 16)], 3) | thick_line([(12, 16), (22, 6), (30, 6)], 3)
             | thick_line([(12, 16), (30, 16)], 3) | thick_line([(12, 16), (22, 26), (30, 26)], 3))


def draw_sync(c):
    # Two arrows running opposite ways.
    c.stroke(thick_line([(4, 10), (22, 10)], 3) | polygon([(20, 3), (29, 10), (20, 17)]))
    c.stroke(thick_line([(10, 22), (28, 22)], 3) | polygon([(12, 15), (3, 22), (12, 29)]))


def draw_voice_limit(c):
    # Level bars under a red limit.
    for x, top in ((1, 8), (6, 4), (11, 10)):
        c.body(rect(x, top, x + 3, 15))
    c.paint(rect(0, 2, 15, 2), "r")


def draw_voice_pool(c):
    # A stack of voices.
    for y in (10, 5, 0):
        c.body(pixels_where(lambda x, yy, y=y: (2 * x + 1 - 16) ** 2 * 9 + (2 * yy + 1 - 2 * y - 6) ** 2 * 49
                            <= 49 * 9 * 4) | rect(1, y + 3, 14, y + 4))


def draw_target_pc(c):
    # A monitor on its stand.
    c.body(rrect(0, 1, 15, 11))
    c.paint(rect(2, 3, 13, 9), "accent")
    c.paint(rect(6, 12, 9, 13) | rect(3, 14, 12, 15), "g")


def draw_target_phone(c):
    # A phone.
    c.body(rrect(4, 0, 11, 15))
    c.paint(rect(5, 2, 10, 12), "accent")
    c.paint(rect(7, 14, 8, 14), "w")


def draw_target_handheld(c):
    # A handheld console.
    c.body(rrect(0, 3, 15, 12) - {(1, 3), (0, 4), (14, 3), (15, 4), (1, 12), (0, 11), (14, 12), (15, 11)})
    c.paint(rect(4, 4, 11, 11), "accent")
    c.paint({(1, 6), (2, 6), (1, 7), (2, 7), (13, 8), (14, 8), (13, 9), (14, 9)}, "w")


def draw_target_console(c):
    # A game pad: its cross and buttons.
    c.body(art([
        "................",
        "................",
        "................",
        "..####....####..",
        ".##############.",
        "################",
        "################",
        "################",
        "################",
        "################",
        "######....######",
        "#####......#####",
        ".###........###.",
        "................",
        "................",
        "................",
    ]))
    c.paint(rect(2, 7, 5, 7) | rect(3, 6, 4, 8), "w")
    c.paint({(11, 6), (13, 8)}, "w")


def draw_bus_map(c):
    # A routing grid.
    c.body(rect(0, 0, 15, 15))
    for v in (5, 10):
        c.paint(rect(v, 1, v, 14) | rect(1, v, 14, v), "main_dark")
    c.paint(rect(1, 1, 4, 4) | rect(6, 6, 9, 9) | rect(11, 11, 14, 14), "w")


def draw_keys(c):
    # A keyboard's octave.
    keys = rect(0, 2, 15, 14)
    c.paint(keys, "w")
    c.paint(edge(keys), "k")
    c.paint(rect(5, 3, 5, 13) | rect(10, 3, 10, 13), "g")
    for x in (3, 8, 12):
        c.paint(rect(x, 3, x + 1, 9), "k")


def draw_keys_bank(c):
    # A keyboard in front of the bank that holds it.
    c.body(rrect(3, 0, 15, 10))
    keys = rect(0, 4, 12, 15)
    c.paint(keys, "w")
    c.paint(edge(keys), "k")
    c.paint(rect(4, 5, 4, 14) | rect(8, 5, 8, 14), "g")
    for x in (2, 6, 10):
        c.paint(rect(x, 5, x + 1, 10), "k")


FAMILIES = {
    "action": draw_action,
    "cue": draw_cue,
    "cue sheet": draw_cue_sheet,
    "track": draw_track,
    "transition pattern": draw_transition_pattern,
    "waveform region": draw_region,
    "waveform": draw_waveform,
    "sound generator": draw_generator,
    "link": draw_link,
    "TAVEN": draw_taven,
    "category": draw_category,
    "category group": draw_category_group,
    "folder": draw_folder,
    "work unit": draw_work_unit,
    "file": draw_page,
    "bus": draw_bus,
    "mixer": draw_mixer,
    "encode job": draw_gear,
    "user settings": draw_person,
    "root": draw_root,
    "project": draw_project,
    "beat sync": draw_beat_sync,
    "block": draw_block,
    "bookmark": draw_bookmark,
    "marker": draw_marker,
    "game variable": draw_variable,
    "switch variable": draw_switch,
    "language": draw_language,
    "output port": draw_output_port,
    "sound renderer": draw_speaker,
    "parameters": draw_parameters,
    "speaker setting": draw_speaker_setting,
    "envelope": draw_envelope,
    "selector": draw_selector,
    "sync": draw_sync,
    "voice limit": draw_voice_limit,
    "voice pool": draw_voice_pool,
    "target pc": draw_target_pc,
    "target phone": draw_target_phone,
    "target handheld": draw_target_handheld,
    "target console": draw_target_console,
    "bus map": draw_bus_map,
    "sound program": draw_keys,
    "sound program bank": draw_keys_bank,
}


# Marks ------------------------------------------------------------------------
# Glyphs are white ink drawn in the middle of a family's body (an action's
# disc); badges are small bodies of their own in a corner.

GLYPHS = {
    "play": ["w...", "ww..", "www.", "wwww", "www.", "ww..", "w..."],
    "stop": ["wwwwww"] * 6,
    "pause": ["ww..ww"] * 7,
    "resume": ["w.w...", "w.ww..", "w.www.", "w.wwww", "w.www.", "w.ww..", "w.w..."],
    "next": ["w....w", "ww...w", "www..w", "wwww.w", "www..w", "ww...w", "w....w"],
    "cross": ["w.....w", "ww...ww", ".ww.ww.", "..www..", ".ww.ww.", "ww...ww", "w.....w"],
    "sliders": [".w...w.", "www..w.", ".w...w.", ".w..www", ".w...w.", ".w...w."],
    "fader": ["......w", "....www", "..wwwww", "wwwwwww"],
    "tag": ["wwww...", "wwwww..", "ww.www.", "wwwww..", "wwww..."],
    "fork": ["....ww", "...w..", "www...", "...w..", "....ww"],
    "zigzag": [".w...w.", "w.w.w.w", "...w..."],
    "ramp": ["......w", ".....w.", "....w..", "..ww...", "ww....."],
    "cc": ["www.www", "w...w..", "w...w..", "w...w..", "www.www"],
    "pc": ["www.www", "w.w.w..", "www.w..", "w...w..", "w...www"],
    "eye": ["..www..", ".w...w.", "w..w..w", ".w...w.", "..www.."],
    "dots": ["ww.ww.ww", "ww.ww.ww"],
}

# Badge glyphs, 5x5 on a 7x7 rounded square.
BADGES = {
    "arrow": ["..w..", "...w.", "wwwww", "...w.", "..w.."],
    "shuffle": ["w...w", ".w.w.", "..w..", ".w.w.", "w...w"],
    "dice": ["w...w", ".....", "..w..", ".....", "w...w"],
    "dice bar": ["w...w", "..w..", "w...w", ".....", "wwwww"],
    "switch": ["w...w", ".w.w.", "..w..", "..w..", "..w.."],
    "double arrow": ["w.w..", ".w.w.", "..w.w", ".w.w.", "w.w.."],
    "step": ["www..", "..w..", "..w..", "..w..", "..www"],
    "nested": ["wwwww", "w...w", "w.w.w", "w...w", "wwwww"],
    "play": ["w....", "ww...", "www..", "ww...", "w...."],
    "disc": [".www.", "wwwww", "wwwww", "wwwww", ".www."],
    "zigzag": [".....", ".w.w.", "w.w.w", ".....", "....."],
    "fork": ["...ww", "..w..", "ww...", "..w..", "...ww"],
    "lock": [".www.", ".w.w.", "wwwww", "ww.ww", "wwwww"],
    "globe": [".www.", "w.w.w", "wwwww", "w.w.w", ".www."],
    "keys": ["wwwww", "w.w.w", "w.w.w", "wwwww", "wwwww"],
    "speaker": ["..w..", ".ww..", "www..", ".ww..", "..w.."],
    "ribbon": ["wwwww", "wwwww", "wwwww", "ww.ww", "w...w"],
    "block": [".....", "wwwww", "w.w.w", "wwwww", "....."],
    "out": ["..www", "...ww", "..w.w", ".w...", "w...."],
    "dot": [".....", ".www.", ".www.", ".www.", "....."],
    "bars": ["w.w.w", "w.w.w", "w.w.w", "w.w.w", "w.w.w"],
    "check": [".....", "....w", "...w.", "w.w..", ".w..."],
    "star": ["..w..", "wwwww", ".www.", ".w.w.", "w...w"],
    "camera": [".ww..", "wwwww", "w.w.w", "wwwww", "....."],
    "tag": ["www..", "wwww.", "w.www", "wwww.", "www.."],
    "bracket": ["ww.ww", "w...w", "w...w", "w...w", "ww.ww"],
    "crown": ["w.w.w", "wwwww", "wwwww", ".....", "....."],
    "wave": [".....", "w...w", ".w.w.", "..w..", "....."],
    "cube": ["..w..", ".www.", "wwwww", "w.w.w", ".www."],
    "knob": [".www.", "w.w.w", "w.w.w", "w...w", ".www."],
}


def draw_glyph(c, name):
    rows = GLYPHS[name]
    left = (SIZE - len(rows[0])) // 2
    top = (SIZE - len(rows)) // 2
    c.paint(moved(art(rows, "w"), left, top), "w")


def draw_badge(c, name, corner="bottom right"):
    x = SIZE - 7 if "right" in corner else 0
    y = SIZE - 7 if "bottom" in corner else 0
    square = moved(rrect(0, 0, 6, 6), x, y)
    c.clear(around(square))
    c.body(square, "accent")
    c.paint(moved(art(BADGES[name], "w"), x + 1, y + 1), "w")


# Fade and trim, drawn over a waveform region.
def overlay_fade(c):
    c.paint(thick_line([(2, 24), (10, 8), (22, 8), (30, 24)], 2), "accent")


def overlay_trim(c):
    c.paint(rect(1, 3, 1, 12) | rect(2, 3, 3, 3) | rect(2, 12, 3, 12)
            | rect(14, 3, 14, 12) | rect(12, 3, 13, 3) | rect(12, 12, 13, 12), "accent")


OVERLAYS = {"fade": overlay_fade, "trim": overlay_trim}


# The one table: image file -> family, colours and mark. A glyph sits in the
# middle of the body, a badge in a corner, an overlay across it.
# Fields: family, main colour, accent colour, mark ("glyph:NAME",
# "badge:NAME", "overlay:NAME" or None).
ICONS = {
    # Actions: an orange disc with what the action does; haptics purple.
    "icon_actionstart.png": ("action", ORANGE, None, "glyph:play"),
    "icon_actionstop.png": ("action", ORANGE, None, "glyph:stop"),
    "icon_actionpause.png": ("action", ORANGE, None, "glyph:pause"),
    "icon_actionresume.png": ("action", ORANGE, None, "glyph:resume"),
    "icon_actionmute.png": ("action", ORANGE, None, "glyph:cross"),
    "icon_actionplaybackparam.png": ("action", ORANGE, None, "glyph:sliders"),
    "icon_actionplayerfader.png": ("action", ORANGE, None, "glyph:fader"),
    "icon_actionautomationstart.png": ("action", ORANGE, None, "glyph:ramp"),
    "icon_actionsetglobalreferencelabel.png": ("action", ORANGE, None, "glyph:tag"),
    "icon_actionsetselectorlabel.png": ("action", ORANGE, None, "glyph:fork"),
    "icon_blockAction.png": ("action", ORANGE, None, "glyph:next"),
    "icon_parammonitoringaction.png": ("action", ORANGE, None, "glyph:eye"),
    "icon_playeractionbase.png": ("action", ORANGE, None, "glyph:dots"),
    "icon_stopaction.png": ("action", RED, None, "glyph:stop"),
    "icon_midiccaction.png": ("action", GOLD, None, "glyph:cc"),
    "icon_midipcaction.png": ("action", GOLD, None, "glyph:pc"),
    "icon_actionvibreleffect.png": ("action", PURPLE, None, "glyph:zigzag"),
    "icon_actionvibrelstop.png": ("action", PURPLE, None, "glyph:stop"),
    # Cues: a note, its kind in a badge.
    "icon_cuesynthcue.png": ("cue", BLUE, None, None),
    "icon_cuesynthcue_sequential.png": ("cue", BLUE, ORANGE, "badge:arrow"),
    "icon_cuesynthcue_shuffle.png": ("cue", BLUE, MAGENTA, "badge:shuffle"),
    "icon_cuesynthcue_random.png": ("cue", BLUE, GREEN, "badge:dice"),
    "icon_cuesynthcue_random_norepeat.png": ("cue", BLUE, TEAL, "badge:dice bar"),
    "icon_cuesynthcue_switch.png": ("cue", BLUE, RED, "badge:switch"),
    "icon_cuesynthcue_combo_sequential.png": ("cue", BLUE, GOLD, "badge:double arrow"),
    "icon_cuesynthcue_tracktransition.png": ("cue", BLUE, VIOLET, "badge:step"),
    "icon_cuesynthsubsynth.png": ("cue", VIOLET, SLATE, "badge:nested"),
    "icon_cuesheet.png": ("cue sheet", BROWN, None, None),
    # Tracks: a lane; action tracks carry the kind of action they hold.
    "icon_cuesynthtrack.png": ("track", VIOLET, None, None),
    "icon_cuesynthactiontrack.png": ("track", VIOLET, ORANGE, "badge:disc"),
    "icon_cuesynthplayeractiontrack.png": ("track", VIOLET, ORANGE, "badge:play"),
    "icon_cuesynthselectoractiontrack.png": ("track", VIOLET, TEAL, "badge:fork"),
    "icon_cuesynthvibrelactiontrack.png": ("track", VIOLET, PURPLE, "badge:zigzag"),
    "icon_tracktransitionpattern.png": ("transition pattern", VIOLET, None, None),
    # Waveforms on a timeline, and the materials themselves.
    "icon_cuesynthwaveform.png": ("waveform region", GREEN, None, None),
    "icon_cuesynthwaveformfade.png": ("waveform region", GREEN, GOLD, "overlay:fade"),
    "icon_cuesynthwaveformtrimmer.png": ("waveform region", GREEN, GOLD, "overlay:trim"),
    "icon_waveform.png": ("waveform", TEAL, None, None),
    "icon_materialinfofile.png": ("file", PAPER, TEAL, "badge:wave"),
    "icon_cuesynthsoundgenerator.png": ("sound generator", MAGENTA, None, None),
    "icon_materialsoundgenerator.png": ("sound generator", TEAL, None, None),
    # Links.
    "icon_cuesynthlink.png": ("link", BLUE, None, None),
    "icon_cuesynthexternalsynthlink.png": ("link", VIOLET, ORANGE, "badge:out"),
    "icon_dspbuslink.png": ("link", RED, None, None),
    "icon_tavenlink.png": ("link", LIME, None, None),
    # TAVEN curves.
    "icon_taven.png": ("TAVEN", LIME, None, None),
    "icon_tavengraph.png": ("TAVEN", LIME, SKY, "badge:dot"),
    "icon_tavencontrol.png": ("TAVEN", LIME, ORANGE, "badge:knob"),
    "icon_mixer_taven.png": ("TAVEN", LIME, RED, "badge:bars"),
    # Mixing.
    "icon_dspbus.png": ("bus", RED, None, None),
    "icon_dspmasterbus.png": ("bus", GOLD, RED, "badge:crown"),
    "icon_dspsetting.png": ("mixer", GREY, None, None),
    "icon_dspsettingsnapshot.png": ("mixer", GREY, SKY, "badge:camera"),
    "icon_busmap.png": ("bus map", VIOLET, None, None),
    "icon_busmap_current.png": ("bus map", VIOLET, GREEN, "badge:check"),
    "icon_outputport.png": ("output port", GREY, None, None),
    "icon_paramsoundrenderer.png": ("sound renderer", SLATE, None, None),
    "icon_paramnativesoundrenderer.png": ("sound renderer", SLATE, ORANGE, "badge:star"),
    "icon_parampallet.png": ("parameters", ORANGE, None, None),
    "icon_speakersetting.png": ("speaker setting", WOOD, None, None),
    "icon_voicelimitgroup.png": ("voice limit", GREEN, None, None),
    "icon_voicepool.png": ("voice pool", SKY, None, None),
    "icon_kavun.png": ("envelope", PINK, None, None),
    # Categories.
    "icon_category.png": ("category", PINK, None, None),
    "icon_categorygroup.png": ("category group", PINK, None, None),
    # Folders: global ones slate, the user's yellow, a mark for what they hold.
    "icon_globalfolder.png": ("folder", SLATE, SKY, "badge:globe"),
    "icon_userfolder.png": ("folder", YELLOW, None, None),
    "icon_subfolder.png": ("folder", shade(YELLOW, 130), None, None),
    "icon_cuefolderprivate.png": ("folder", YELLOW, GREY, "badge:lock"),
    "icon_soundinstrumentsfolder.png": ("folder", YELLOW, GREY, "badge:keys"),
    "icon_speakersettingfolder.png": ("folder", SLATE, WOOD, "badge:speaker"),
    "icon_bookmarkfolder.png": ("folder", YELLOW, RED, "badge:ribbon"),
    "icon_blockdestfolder.png": ("folder", YELLOW, CYAN, "badge:block"),
    # Project, work units and settings.
    "icon_kestoforgev2root.png": ("root", ORANGE, None, None),
    "icon_projectv2.png": ("project", BROWN, None, None),
    "icon_workunit.png": ("work unit", TAN, None, None),
    "icon_workunitfile.png": ("file", PAPER, TAN, "badge:cube"),
    "icon_usersettings.png": ("user settings", SLATE, None, None),
    "icon_languagesetting.png": ("language", SKY, None, None),
    "icon_encodejob.png": ("encode job", STEEL, None, None),
    "icon_encodejobparam.png": ("encode job", STEEL, GOLD, "badge:bracket"),
    "icon_syncparam.png": ("sync", SKY, None, None),
    # Timing and structure.
    "icon_beatsynctrack.png": ("beat sync", WOOD, None, None),
    "icon_beatsyncparam.png": ("beat sync", WOOD, SKY, "badge:dot"),
    "icon_beatsynclabel.png": ("beat sync", WOOD, PINK, "badge:tag"),
    "icon_block.png": ("block", CYAN, None, None),
    "icon_blockdest.png": ("block", CYAN, ORANGE, "badge:arrow"),
    "icon_bookmark.png": ("bookmark", RED, None, None),
    "icon_marker.png": ("marker", RED, None, None),
    "icon_gamevariable.png": ("game variable", SKY, None, None),
    "icon_switchvariable.png": ("switch variable", GREEN, None, None),
    "icon_selector.png": ("selector", TEAL, None, None),
    "icon_selectorlabel.png": ("selector", TEAL, PINK, "badge:tag"),
    # Targets: the device each one builds for.
    "icon_targetconfig_pc.png": ("target pc", GREY, SKY, None),
    "icon_targetconfig_sp.png": ("target phone", GREY, SKY, None),
    "icon_targetconfig_mb.png": ("target handheld", RED, SKY, None),
    "icon_targetconfig.png": ("target console", GREY, SKY, None),
    # Sound programs.
    "icon_soundprogram.png": ("sound program", WOOD, None, None),
    "icon_spbank.png": ("sound program bank", WOOD, None, None),
    "icon_soundprogramkeygroup.png": ("sound program", WOOD, GOLD, "badge:bracket"),
}


def draw(name):
    family, main, accent, mark = ICONS[name]
    c = Canvas(main, accent or main)
    FAMILIES[family](c)
    if mark:
        kind, what = mark.split(":")
        if kind == "glyph":
            draw_glyph(c, what)
        elif kind == "badge":
            draw_badge(c, what)
        else:
            OVERLAYS[what](c)
    return c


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


def check(names):
    """Every named image has a row and every row a name; no two images are
    the same, and no two families share a silhouette."""
    missing = sorted(set(names) - set(ICONS))
    unused = sorted(set(ICONS) - set(names))
    if missing or unused:
        sys.exit(f"make-object-icons: rows missing for {missing}, rows unused: {unused}")
    images = {}
    for name in names:
        image = png(draw(name).image())
        if image in images:
            sys.exit(f"make-object-icons: {name} and {images[image]} are the same image")
        images[image] = name
    silhouettes = {}
    for family, draw_family in FAMILIES.items():
        c = Canvas(GREY, GREY)
        draw_family(c)
        if c.mask() in silhouettes:
            sys.exit(f"make-object-icons: {family} and {silhouettes[c.mask()]} have one silhouette")
        silhouettes[c.mask()] = family


def main():
    names = sorted(set(re.findall(r'"(icon_[A-Za-z0-9_]+\.png)"', TABLE.read_text())))
    check(names)
    folder = RESOURCES / FOLDER
    folder.mkdir(parents=True, exist_ok=True)
    for name in names:
        (folder / name).write_bytes(png(draw(name).image()))
    menu = RESOURCES / MENU_FOLDER
    menu.mkdir(parents=True, exist_ok=True)
    for name, draw_menu in sorted(MENU_IMAGES.items()):
        (menu / name).write_bytes(draw_menu())
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/">']
    lines += [f"  <file>{FOLDER}/{name}</file>" for name in names]
    lines += [f"  <file>{MENU_FOLDER}/{name}</file>" for name in sorted(MENU_IMAGES)]
    lines += ["</qresource>", "</RCC>", ""]
    (RESOURCES / "kestoobjects.qrc").write_text("\n".join(lines))
    print(f"{len(names)} images in {folder}, {len(MENU_IMAGES)} in {menu}")


if __name__ == "__main__":
    main()
