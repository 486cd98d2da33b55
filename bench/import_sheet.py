#!/usr/bin/env python3
# SPDX-License-Identifier: Zlib
# The import's mapping in Python, for bench/run's comparison: a sheet's tags, times and slices to a description.
import json, os, sys
s = json.load(open(sys.argv[1])); fr = s["frames"]; fr = list(fr.values()) if isinstance(fr, dict) else fr
w, h = fr[0]["sourceSize"]["w"], fr[0]["sourceSize"]["h"]; meta = s.get("meta", {})
sl = {x["name"]: x["keys"] for x in meta.get("slices", [])}
def key(name, f): return ([k for k in sl.get(name, []) if k["frame"] <= f] or [None])[-1]
tags = meta.get("frameTags") or [{"name": "", "from": 0, "to": len(fr) - 1}]
out = ["Symbol " + os.path.basename(sys.argv[1]).split(".")[0], "PictureSizePixels %d %d" % (w, h), "PictureSizeBytes %d" % (w * h), "PictureBPP 8"]
pos, box, anims = {}, {}, []
for t in tags:
    up = list(range(t["from"], t["to"] + 1)); d = t.get("direction", "forward"); rep = int(t.get("repeat", 0))
    first, second = (up[::-1], up) if d in ("reverse", "pingpong_reverse") else (up, up[::-1])
    if "pingpong" not in d: seq = first * max(1, rep)
    elif rep == 0: seq = first + second[1:-1]
    else: seq = first + sum(((second if k % 2 else first)[1:] for k in range(1, rep)), [])
    anims.append((seq, rep == 0))
for seq, _ in anims:
    for f in seq:
        o, b = key("origin", f), key("box", f)
        pos.setdefault((-(o["bounds"]["x"] + o["pivot"]["x"]), -(o["bounds"]["y"] + o["pivot"]["y"])) if o else (0, 0), len(pos))
        box.setdefault((b["bounds"]["x"], b["bounds"]["x"] + b["bounds"]["w"] - 1) if b else (0, w - 1), len(box))
out += ["Position %d %d %d" % (i, *p) for p, i in pos.items()] + ["BoundingBox %d %d %d" % (i, *b) for b, i in box.items()]
for k, (seq, loops) in enumerate(anims):
    out.append("Animation %d" % k); ms = end = 0
    for f in seq:
        o, b = key("origin", f), key("box", f); ms += fr[f]["duration"]; t = max(end + 1, (2 * ms * 60 + 1000) // 2000) - end; end += t
        p = pos[(-(o["bounds"]["x"] + o["pivot"]["x"]), -(o["bounds"]["y"] + o["pivot"]["y"])) if o else (0, 0)]; x = box[(b["bounds"]["x"], b["bounds"]["x"] + b["bounds"]["w"] - 1) if b else (0, w - 1)]
        while t > 0: out.append("Frame %d %d %d %d" % (f, min(t, 255), p, x)); t -= 255
    out.append("Next %d" % k if loops else "Next 255 255")
sys.stdout.write("\n".join(out) + "\n")
