#!/usr/bin/env python3
# SPDX-License-Identifier: Zlib
# Draws examples/bat.png, the bat's pictures as a sheet of 16 x 8 cells:
# the cells of examples/bat.json (wings up, level, down, level, hit), of
# which examples/bat.a uses the first three.
#   tests/preview/draw_bat_sheet.py examples/bat.png
import sys

from PIL import Image

COLOURS = {
    '.': (0, 0, 0, 0),
    'B': (72, 40, 96, 255),     # body
    'W': (140, 90, 170, 255),   # wings
    'E': (255, 220, 64, 255),   # eyes
    'H': (220, 60, 60, 255),    # body, hit
    'X': (255, 255, 255, 255),  # eyes, hit
    'R': (255, 140, 140, 255),  # wings, hit
}

PICTURES = [
    ["W..............W",
     "WW....B..B....WW",
     ".WW...BBBB...WW.",
     "..WW.BEBBEB.WW..",
     "...WWBBBBBBWW...",
     ".....BBBBBB.....",
     "......BBBB......",
     ".......BB......."],
    ["................",
     "......B..B......",
     "......BBBB......",
     "WWWW.BEBBEB.WWWW",
     ".WWWWBBBBBBWWWW.",
     "..W..BBBBBB..W..",
     "......BBBB......",
     ".......BB......."],
    ["................",
     "......B..B......",
     "......BBBB......",
     ".....BEBBEB.....",
     "....WBBBBBBW....",
     "...WWBBBBBBWW...",
     "..WW..BBBB..WW..",
     ".WW....BB....WW."],
    ["................",
     "......B..B......",
     "......BBBB......",
     "..WWWBEBBEBWWW..",
     "WWWWWBBBBBBWWWWW",
     "W....BBBBBB....W",
     "......BBBB......",
     ".......BB......."],
    ["R..............R",
     ".R....H..H....R.",
     "..R...HHHH...R..",
     "...R.HXHHXH.R...",
     "....RHHHHHHR....",
     ".....HHHHHH.....",
     "......HHHH......",
     ".......HH......."],
]

sheet = Image.new('RGBA', (16 * len(PICTURES), 8), (0, 0, 0, 0))
for n, rows in enumerate(PICTURES):
    for y, row in enumerate(rows):
        assert len(row) == 16 and len(rows) == 8
        for x, c in enumerate(row):
            sheet.putpixel((16 * n + x, y), COLOURS[c])
sheet.save(sys.argv[1], optimize=True)
