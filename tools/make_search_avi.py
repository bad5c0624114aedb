#!/usr/bin/env python3
"""Draws the search clip and writes it as resources/search.avi.

A magnifying glass circles over a sheet of paper: 23 frames of 48 x 50 pixels at 7 frames a
second, 8-bit RLE in a RIFF AVI file with one video stream, a 64-colour palette and an idx1
index. Palette index 13 is magenta, the background that the animation control draws in its
parent's colour; every corner of every frame is background, so the control's first pixel finds it.

Only + - * / and sqrt touch the drawing, and the glass's path is rounded to 1/16 pixel, so the
output is the same bytes on every machine: the tests regenerate it and compare.

Usage: make_search_avi.py [OUTPUT]   (default: resources/search.avi beside this tools/ folder)
"""

import math
import os
import struct
import sys

WIDTH, HEIGHT = 48, 50
FRAMES = 23
MICROSECONDS_PER_FRAME = 142857  # 7 frames a second
SUPERSAMPLE = 4  # samples per pixel along each axis
BACKGROUND = 13
MAGENTA = (255, 0, 255)


def handle_colour(f):
    return (f + 60, f // 2 + 30, f // 4)


def build_palette():
    """63 colours for the drawing and magenta at index 13: 64 in all."""
    colours = []
    colours += [(v, v, v) for v in (round(i * 255 / 19) for i in range(20))]  # greys, black to white
    tint = (170, 210, 255)
    for i in range(24):  # the paper and the ink seen through the bluish lens
        g = round(i * 255 / 23)
        colours.append(tuple((3 * g + t) // 4 for t in tint))
    for i in range(8):  # the wooden handle
        colours.append(handle_colour(60 + i * 13))
    for i in range(7):  # the steel ring
        f = 60 + i * 28
        colours.append((f, f, min(255, f + 18)))
    for i in range(4):  # the heading on the paper
        f = 50 + i * 30
        colours.append((f, f, min(255, f + 90)))
    assert len(colours) == 63 and MAGENTA not in colours
    colours.insert(BACKGROUND, MAGENTA)
    return colours


PALETTE = build_palette()

# The sheet: a dog-eared page with lines of text and a heading.
PAPER_LEFT, PAPER_TOP, PAPER_RIGHT, PAPER_BOTTOM, EAR = 9.0, 5.0, 37.0, 45.0, 7.0
TEXT_LINES = [(11.0, 13.0, 26.0, True)] + [
    (15.0 + 4.0 * i, 13.0, end, False) for i, end in enumerate((33.0, 31.0, 33.0, 28.0, 33.0, 30.0, 24.0))
]

LENS_INNER, LENS_OUTER = 7.0, 8.75
HANDLE_FROM, HANDLE_TO, HANDLE_HALF_WIDTH = 8.0, 17.0, 1.75
ORBIT_CENTRE, ORBIT_RADIUS = (23.0, 23.0), 7.0
MAGNIFICATION = 1.6
HANDLE_DIRECTION = (math.sqrt(0.5), math.sqrt(0.5))  # down and to the right
OUTLINE = (94, 94, 94)


def paper_at(x, y):
    """The colour of the sheet at (x, y), or None off the sheet."""
    if not (PAPER_LEFT <= x < PAPER_RIGHT and PAPER_TOP <= y < PAPER_BOTTOM):
        return None
    # The folded corner: cut away above its diagonal, the flap below it.
    u, v = x - (PAPER_RIGHT - EAR), y - PAPER_TOP
    if u >= 0 and v < EAR:
        if u > v:
            return None
        return OUTLINE if v - u < 1.0 or u < 0.7 or v >= EAR - 0.7 else (196, 196, 196)
    if x < PAPER_LEFT + 0.7 or y < PAPER_TOP + 0.7 or x >= PAPER_RIGHT - 0.7 or y >= PAPER_BOTTOM - 0.7:
        return OUTLINE
    for top, left, right, heading in TEXT_LINES:
        if left <= x < right and top <= y < top + (1.75 if heading else 1.25):
            return (80, 80, 170) if heading else (122, 122, 134)
    return (250, 250, 250)


def shadow_at(x, y):
    return (PAPER_LEFT + 1.5 <= x < PAPER_RIGHT + 1.5 and PAPER_TOP + 1.5 <= y < PAPER_BOTTOM + 1.5
            and not (x >= PAPER_RIGHT - EAR + 1.5 and y < PAPER_TOP + EAR + 1.5))


def scene_at(x, y, cx, cy):
    """The colour at (x, y) with the glass centred on (cx, cy), or None for the background."""
    dx, dy = x - cx, y - cy
    d = math.sqrt(dx * dx + dy * dy)
    if d < LENS_INNER:
        # Through the lens the paper is larger and tinted; a bright spot at the top left.
        seen = paper_at(cx + dx / MAGNIFICATION, cy + dy / MAGNIFICATION) or (200, 225, 245)
        tinted = tuple((3 * c + t) // 4 for c, t in zip(seen, (170, 210, 255)))
        hx, hy = dx + 3.0, dy + 3.0
        if hx * hx + hy * hy < 3.0:
            return tuple((c + 3 * 255) // 4 for c in tinted)
        return tinted
    if d < LENS_OUTER:
        # Light falls from the top left onto the ring.
        light = (-dx - dy) / (d * 1.4142135623730951)
        level = 150 + int(light * 90)
        return (level, level, min(255, level + 18))
    # The handle: a bar along HANDLE_DIRECTION, with a dark collar next to the ring.
    ux, uy = HANDLE_DIRECTION
    along = dx * ux + dy * uy
    across = -dx * uy + dy * ux
    if HANDLE_FROM <= along < HANDLE_TO and -HANDLE_HALF_WIDTH <= across < HANDLE_HALF_WIDTH:
        if along < LENS_OUTER + 2.0:
            return (60, 60, 78)
        shade = 1.0 - (across + HANDLE_HALF_WIDTH) / (2 * HANDLE_HALF_WIDTH) * 0.55
        return handle_colour(int(150 * shade))
    paper = paper_at(x, y)
    if paper is not None:
        return paper
    if shadow_at(x, y):
        return (120, 120, 120)
    return None


def nearest(colour):
    best, best_index = None, 0
    for index, entry in enumerate(PALETTE):
        if index == BACKGROUND:
            continue
        distance = sum((a - b) * (a - b) for a, b in zip(colour, entry))
        if best is None or distance < best:
            best, best_index = distance, index
    return best_index


def glass_centre(frame):
    angle = 2 * math.pi * frame / FRAMES - 3 * math.pi / 4  # from the top left, clockwise
    return tuple(round((c + ORBIT_RADIUS * f(angle)) * 16) / 16
                 for c, f in zip(ORBIT_CENTRE, (math.cos, math.sin)))


def draw_frame(frame):
    """Rows of palette indices, top to bottom."""
    cx, cy = glass_centre(frame)
    samples = SUPERSAMPLE * SUPERSAMPLE
    cache = {}
    rows = []
    for py in range(HEIGHT):
        row = []
        for px in range(WIDTH):
            covered = []
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    c = scene_at(px + (sx + 0.5) / SUPERSAMPLE, py + (sy + 0.5) / SUPERSAMPLE, cx, cy)
                    if c is not None:
                        covered.append(c)
            # Edges are smoothed against the drawing only: a pixel is background or opaque, so
            # no pink fringe shows once the background is replaced.
            if 2 * len(covered) < samples:
                row.append(BACKGROUND)
                continue
            mean = tuple(sum(c[i] for c in covered) // len(covered) for i in range(3))
            if mean not in cache:
                cache[mean] = nearest(mean)
            row.append(cache[mean])
        rows.append(row)
    assert all(rows[y][x] == BACKGROUND for y in (0, HEIGHT - 1) for x in (0, WIDTH - 1))
    return rows


def encode_rle8(rows):
    """RLE8 of a whole (key) frame: bottom row first, every pixel written."""
    out = bytearray()
    for n, row in enumerate(reversed(rows)):
        x = 0
        literal = []

        def flush_literal():
            # Absolute mode needs at least 3 pixels; shorter stretches go as runs of one.
            if len(literal) >= 3:
                out.extend((0, len(literal)))
                out.extend(literal)
                if len(literal) & 1:
                    out.append(0)
            else:
                for v in literal:
                    out.extend((1, v))
            literal.clear()

        while x < len(row):
            run = 1
            while x + run < len(row) and run < 255 and row[x + run] == row[x]:
                run += 1
            if run >= 3:
                flush_literal()
                out.extend((run, row[x]))
            else:
                literal.extend(row[x:x + run])
                if len(literal) >= 254:
                    flush_literal()
            x += run
        flush_literal()
        out.extend((0, 1) if n == HEIGHT - 1 else (0, 0))  # end of the picture after the top row
    return bytes(out)


def chunk(fourcc, data):
    return fourcc + struct.pack("<I", len(data)) + data + (b"\0" if len(data) & 1 else b"")


def riff_list(kind, *chunks):
    return chunk(b"LIST", kind + b"".join(chunks))


def build_avi():
    frames = [encode_rle8(draw_frame(n)) for n in range(FRAMES)]
    # The decoder of a well-known player takes a chunk of exactly width x height bytes as raw pixels.
    assert all(len(f) != WIDTH * HEIGHT for f in frames)
    largest = max(len(f) for f in frames)
    avih = struct.pack("<14I", MICROSECONDS_PER_FRAME, largest * 7, 0, 0x10, FRAMES, 0, 1, largest,
                       WIDTH, HEIGHT, 0, 0, 0, 0)  # flags: AVIF_HASINDEX
    strh = b"vids" + b"RLE " + struct.pack("<IHHIIIIIIiI4h", 0, 0, 0, 0, 1, 7, 0, FRAMES, largest, -1, 0,
                                           0, 0, WIDTH, HEIGHT)
    strf = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 1, WIDTH * HEIGHT, 0, 0,
                       len(PALETTE), len(PALETTE))
    strf += b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    hdrl = riff_list(b"hdrl", chunk(b"avih", avih), riff_list(b"strl", chunk(b"strh", strh), chunk(b"strf", strf)))
    movi_chunks = [chunk(b"00dc", f) for f in frames]
    movi = riff_list(b"movi", *movi_chunks)
    # Index offsets count from the 'movi' type word, as the format's own writers do.
    index = bytearray()
    offset = 4
    for f, c in zip(frames, movi_chunks):
        index += b"00dc" + struct.pack("<III", 0x10, offset, len(f))  # AVIIF_KEYFRAME
        offset += len(c)
    body = b"AVI " + hdrl + movi + chunk(b"idx1", bytes(index))
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "search.avi")
    data = build_avi()
    temporary = output + ".tmp"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, output)
    print(f"{output}: {len(data)} bytes")


if __name__ == "__main__":
    main()
