#!/usr/bin/env python3
# SPDX-License-Identifier: Zlib
# A sprite-sheet export of N frames as a pixel-art editor writes one: the
# array form, a frame a line, 16x16 pictures on rows of 32, tags of 8 frames
# over the first 256 (the pictures a set can name; the rest are frames no
# tag shows), an origin slice with a key every 4 frames and a box slice.
# Usage: gen_sheet.py FRAMES > sheet.json
import sys

n = int(sys.argv[1])
out = ['{ "frames": [']
for i in range(n):
    x, y = i % 32 * 16, i // 32 * 16
    out.append('   {"filename": "hero %d.aseprite", "frame": {"x": %d, "y": %d, "w": 16, "h": 16}, "rotated": false, '
               '"trimmed": false, "spriteSourceSize": {"x": 0, "y": 0, "w": 16, "h": 16}, '
               '"sourceSize": {"w": 16, "h": 16}, "duration": %d}%s' % (i, x, y, 100 + i % 5 * 10, "," if i + 1 < n else ""))
out.append(' ],')
shown = min(n, 256)
tags = []
directions = ["forward", "pingpong", "reverse", "pingpong_reverse"]
for t in range(0, shown, 8):
    k = t // 8
    tags.append('   { "name": "anim %d", "from": %d, "to": %d, "direction": "%s", "color": "#000000ff"%s }'
                % (k, t, min(t + 7, shown - 1), directions[k % 4], ', "repeat": "2"' if k % 3 == 2 else ""))
keys = []
for f in range(0, shown, 4):
    keys.append('{ "frame": %d, "bounds": { "x": %d, "y": 2, "w": 8, "h": 12 }, "pivot": { "x": 4, "y": 11 } }'
                % (f, 2 + f % 3))
out.append(' "meta": {\n  "app": "a pixel-art editor",\n  "version": "1.0",\n  "image": "hero.png",\n'
           '  "format": "RGBA8888",\n  "size": { "w": 512, "h": %d },\n  "scale": "1",\n  "frameTags": [\n%s\n  ],\n'
           '  "layers": [ { "name": "Layer 1", "opacity": 255, "blendMode": "normal" } ],\n'
           '  "slices": [\n   { "name": "origin", "color": "#0000ffff", "keys": [ %s ] },\n'
           '   { "name": "box", "color": "#ff0000ff", "keys": [ { "frame": 0, "bounds": { "x": 3, "y": 0, "w": 10, "h": 16 } } ] }\n'
           '  ]\n }\n}' % ((n + 31) // 32 * 16, ",\n".join(tags), ", ".join(keys)))
print("\n".join(out))
