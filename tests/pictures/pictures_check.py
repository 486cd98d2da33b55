#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
# quorvel-pictures against a decoder of its own: sheets drawn here with
# Pillow, converted in every format, the arrays read back from the C text
# and every picture compared with the sheet's frame it stands for (through
# the description's Frame lines, so that stored-once pictures are checked
# too). Then bad input: one message, a non-zero status, no file written.
#
#   pictures_check.py QUORVEL_PICTURES WORKDIR [formats|bad|all]
import json
import os
import re
import shutil
import subprocess
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import arrays  # noqa: E402
from arrays import array_of, enums_of, frame_pictures, reduce  # noqa: E402

TOOL, WORK = sys.argv[1], sys.argv[2]
WHAT = sys.argv[3] if len(sys.argv) > 3 else "all"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def place(d, name, member, k=0):
    """FILE:LINE:COL of the value of the k-th `member` in a JSON written here."""
    text = open(os.path.join(d, name)).read()
    at = -1
    for _ in range(k + 1):
        at = text.index('"%s": ' % member, at + 1)
    at += len(member) + 4
    line = text.count("\n", 0, at) + 1
    return "%s:%d:%d" % (name, line, at - (text.rfind("\n", 0, at) + 1) + 1)


def run(args, cwd):
    p = subprocess.run([TOOL] + args, cwd=cwd, capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def fresh(name):
    d = os.path.join(WORK, name)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    return d


# ---- the sheets -------------------------------------------------------------

def colours_for(n):
    """n distinct opaque colours, spread over the cube, none near black."""
    out = []
    for i in range(n):
        out.append(((37 * i + 40) % 256, (91 * i + 60) % 256, (53 * i + 200) % 256, 255))
    return out


def draw_frames(n_frames, w, h, n_colours, seed):
    """Frames of w x h: a few transparent pixels, the rest of n_colours,
    each frame different but for frames 3 and 5, copies of 1 (stored once)."""
    cols = colours_for(n_colours)
    frames = []
    for f in range(n_frames):
        src = 1 if f in (3, 5) and n_frames > 5 else f
        px = []
        for y in range(h):
            for x in range(w):
                v = (x * 7 + y * 13 + src * 29 + seed) % (n_colours + 2)
                px.append((0, 0, 0, 0) if v >= n_colours else cols[v])
        frames.append(px)
    return frames


def sheet_json(path, image, frames_xy, w, h, tags):
    frames = []
    for i, (x, y) in enumerate(frames_xy):
        frames.append({"filename": "f %d" % i, "frame": {"x": x, "y": y, "w": w, "h": h}, "rotated": False,
                       "trimmed": False, "spriteSourceSize": {"x": 0, "y": 0, "w": w, "h": h},
                       "sourceSize": {"w": w, "h": h}, "duration": 100})
    meta = {"image": image, "frameTags": tags}
    with open(path, "w") as f:
        json.dump({"frames": frames, "meta": meta}, f)


def write_sheet(d, name, frames, w, h, across, tags=None, indexed_palette=None):
    rows = (len(frames) + across - 1) // across
    img = Image.new("RGBA", (across * w, rows * h), (0, 0, 0, 0))
    xy = []
    for i, px in enumerate(frames):
        fx, fy = (i % across) * w, (i // across) * h
        xy.append((fx, fy))
        for k, c in enumerate(px):
            img.putpixel((fx + k % w, fy + k // w), c)
    png = name + ".png"
    if indexed_palette is not None:
        # The artist's palette, as given (order, duplicates, unused entries).
        p = Image.new("P", img.size, 0)
        flat = []
        for c in indexed_palette:
            flat += c[:3]
        p.putpalette(flat)
        lookup = {}
        for i, c in enumerate(indexed_palette):
            lookup.setdefault(c, i)
        for y in range(img.size[1]):
            for x in range(img.size[0]):
                c = img.getpixel((x, y))
                p.putpixel((x, y), 0 if c[3] == 0 else lookup[c])
        p.save(os.path.join(d, png), transparency=bytes([0] + [255] * (len(indexed_palette) - 1)))
    else:
        img.save(os.path.join(d, png))
    sheet_json(os.path.join(d, name + ".json"), png, xy, w, h,
               tags if tags is not None else [{"name": "all", "from": 0, "to": len(frames) - 1,
                                               "direction": "forward"}])
    return xy


# ---- the decoder (arrays.py, shared with the preview's and the pipeline's checks)

def decode(pic, w, h, bpp, high, tiles, fmt, palette):
    problems = []
    out = arrays.decode(pic, w, h, bpp, high, tiles, fmt, palette, problems)
    for p in problems:
        check(False, p)
    return out


# ---- every format -----------------------------------------------------------

def formats():
    d = fresh("formats")
    w, h = 16, 16
    cases = 0
    for bpp in (1, 2, 4, 8, 16):
        n_colours = {1: 1, 2: 3, 4: 15, 8: 40, 16: 300}[bpp]
        frames = draw_frames(7, w, h, n_colours, bpp)
        write_sheet(d, "s%d" % bpp, frames, w, h, 4)
        for high in (False, True) if bpp < 8 else (False,):
            for tiles in (None, (8, 8), (16, 16), (4, 2)):
                for fmt in ("bgr15", "rgb565", "rgb24", "rgba32") if bpp != 16 else ("bgr15", "rgb565"):
                    out = os.path.join(d, "out")
                    shutil.rmtree(out, ignore_errors=True)
                    args = ["--bpp", str(bpp), "--palette", fmt, "-o", "out", "--description", "out/s.a"]
                    if high:
                        args += ["--order", "high"]
                    if tiles:
                        args += ["--tiles", "%dx%d" % tiles]
                    name = "depth %d, %s, %s, %s" % (bpp, "high" if high else "low",
                                                       "tiles %dx%d" % tiles if tiles else "linear", fmt)
                    st, _, err = run(args + ["s%d.json" % bpp], d)
                    check(st == 0, name + ": status %d, %s" % (st, err))
                    if st != 0:
                        continue
                    cases += 1
                    c = open(os.path.join(out, "s%d_pictures.c" % bpp)).read()
                    hdr = enums_of(open(os.path.join(out, "s%d_pictures.h" % bpp)).read())
                    desc = open(os.path.join(out, "s.a")).read()
                    pics = array_of(c, "s%d_pictures" % bpp)
                    pal = array_of(c, "s%d_palette" % bpp) or b""
                    per = w * h * bpp // 8
                    check(hdr["s%d_picture_size_bytes" % bpp] == per, name + ": picture size in the header")
                    check("PictureSizeBytes %d\n" % per in desc and "PictureBPP %d\n" % bpp in desc and
                          "PictureSizePixels %d %d\n" % (w, h) in desc, name + ": the description's picture lines")
                    # Frames 3 and 5 repeat frame 1, and frames the device shows alike
                    # are one picture too.
                    distinct = len({tuple(None if c[3] == 0 else reduce(fmt, c) for c in f) for f in frames})
                    check(len(pics) == distinct * per and hdr["s%d_pictures_count" % bpp] == distinct,
                          name + ": %d bytes of pictures, %d expected" % (len(pics), distinct * per))
                    shown = frame_pictures(desc)
                    check(len(shown) == 7, name + ": seven frames in the description")
                    for frame, picture in shown:
                        got = decode(pics[picture * per:(picture + 1) * per], w, h, bpp, high, tiles, fmt, pal)
                        want = [None if c[3] == 0 else reduce(fmt, c) for c in frames[frame]]
                        if got != want:
                            k = next(i for i in range(len(got)) if got[i] != want[i])
                            check(False, name + ": frame %d (picture %d), pixel %d,%d: %s, not %s" %
                                  (frame, picture, k % w, k // w, got[k], want[k]))
                            break
                    if bpp != 16:
                        size = len(pal) // hdr["s%d_palette_count" % bpp]
                        check(size == hdr["s%d_palette_entry_bytes" % bpp], name + ": palette entry size")
                        check(hdr["s%d_palette_count" % bpp] <= 1 << bpp, name + ": palette fits the depth")
    # 1, 2 and 4 bits: 2 orders x 4 layouts x 4 formats; 8 bits: 16; 16 bits: 8.
    check(cases == 120, "%d conversions, not 120" % cases)
    print("formats: %d conversions decoded" % cases)

    # An indexed sheet keeps the artist's palette: entry order, a duplicate
    # colour and an unused entry as they are.
    pal = [(255, 0, 255, 0), (10, 200, 30, 255), (250, 250, 250, 255), (10, 200, 30, 255), (1, 2, 3, 255),
           (90, 60, 30, 255)]
    frames = []
    for f in range(3):
        px = []
        for k in range(64):
            v = (k + f * 5) % 6
            px.append(pal[[0, 5, 1, 2, 5, 0][v]])
        frames.append(px)
    write_sheet(d, "ix", frames, 8, 8, 3, indexed_palette=pal)
    st, _, err = run(["--bpp", "4", "--palette", "rgb24", "-o", "ix", "--description", "ix/ix.a", "ix.json"], d)
    check(st == 0, "indexed sheet: status %d, %s" % (st, err))
    if st == 0:
        c = open(os.path.join(d, "ix", "ix_pictures.c")).read()
        got = array_of(c, "ix_palette")
        want = bytes(v for e in pal for v in e[:3])
        check(got == want, "indexed sheet: the palette in the artist's order, %s not %s" % (got, want))
        pics = array_of(c, "ix_pictures")
        check(pics[0] & 15 == 0 and pics[0] >> 4 == 5, "indexed sheet: the entries as the artist's")

    # A named colour is transparent; alpha below a threshold is too.
    frames = [[(255, 0, 255, 255) if k % 3 == 0 else (20, 40, 60, 100) if k % 3 == 1 else (200, 100, 50, 255)
               for k in range(64)]]
    write_sheet(d, "key", frames, 8, 8, 1)
    st, _, err = run(["--bpp", "2", "--palette", "rgb24", "--transparent", "ff00ff", "--alpha-threshold", "128",
                      "-o", "key", "key.json"], d)
    check(st == 0, "named transparent colour: status %d, %s" % (st, err))
    if st == 0:
        c = open(os.path.join(d, "key", "key_pictures.c")).read()
        got = decode(array_of(c, "key_pictures"), 8, 8, 2, False, None, "rgb24", array_of(c, "key_palette"))
        want = [None if k % 3 != 2 else (200, 100, 50) for k in range(64)]
        check(got == want, "named transparent colour and alpha threshold")


def more():
    d = fresh("more")
    # A trimmed frame is rebuilt at sourceSize, transparent around it.
    img = Image.new("RGBA", (4, 4))
    for k in range(16):
        img.putpixel((k % 4, k // 4), (40 + k * 10, 90, 200, 255))
    img.save(os.path.join(d, "trim.png"))
    with open(os.path.join(d, "trim.json"), "w") as f:
        json.dump({"frames": [{"frame": {"x": 0, "y": 0, "w": 4, "h": 4}, "rotated": False, "trimmed": True,
                               "spriteSourceSize": {"x": 2, "y": 3, "w": 4, "h": 4}, "sourceSize": {"w": 8, "h": 8},
                               "duration": 100}], "meta": {"image": "trim.png"}}, f)
    st, _, err = run(["--palette", "rgb24", "-o", "trim", "trim.json"], d)
    check(st == 0, "a trimmed frame: status %d, %s" % (st, err))
    if st == 0:
        c = open(os.path.join(d, "trim", "trim_pictures.c")).read()
        got = decode(array_of(c, "trim_pictures"), 8, 8, 8, False, None, "rgb24", array_of(c, "trim_palette"))
        want = [None] * 64
        for k in range(16):
            want[(3 + k // 4) * 8 + 2 + k % 4] = (40 + k * 10, 90, 200)
        check(got == want, "a trimmed frame where spriteSourceSize puts it")

    # Extruded edges: the frame's rectangle 6 x 6 around its 4 x 4 picture,
    # the edge pixels repeated; the picture is the middle.
    img = Image.new("RGBA", (12, 6))
    inner = [(10 + k * 15, 30, 60, 255) for k in range(16)]
    for f in range(2):
        for y in range(6):
            for x in range(6):
                ix, iy = min(max(x - 1, 0), 3), min(max(y - 1, 0), 3)
                c = inner[iy * 4 + ix] if f == 0 else inner[15 - (iy * 4 + ix)]
                img.putpixel((f * 6 + x, y), c)
    img.save(os.path.join(d, "ext.png"))
    with open(os.path.join(d, "ext.json"), "w") as fj:
        json.dump({"frames": [{"frame": {"x": f * 6, "y": 0, "w": 6, "h": 6}, "rotated": False, "trimmed": False,
                               "spriteSourceSize": {"x": 0, "y": 0, "w": 4, "h": 4}, "sourceSize": {"w": 4, "h": 4},
                               "duration": 100} for f in range(2)], "meta": {"image": "ext.png"}}, fj)
    st, _, err = run(["--palette", "rgb24", "-o", "ext", "ext.json"], d)
    check(st == 0, "extruded edges: status %d, %s" % (st, err))
    if st == 0:
        c = open(os.path.join(d, "ext", "ext_pictures.c")).read()
        pics, pal = array_of(c, "ext_pictures"), array_of(c, "ext_palette")
        check(decode(pics[0:16], 4, 4, 8, False, None, "rgb24", pal) == [x[:3] for x in inner],
              "extruded edges: the picture is the frame's middle")
        check(decode(pics[16:32], 4, 4, 8, False, None, "rgb24", pal) == [x[:3] for x in inner[::-1]],
              "extruded edges: the second frame's middle")

    # Too many colours, reduced on request: the palette fits the depth, and
    # what is transparent stays so.
    frames = draw_frames(3, 16, 16, 40, 1)
    write_sheet(d, "q", frames, 16, 16, 3)
    st, _, err = run(["--bpp", "4", "--palette", "rgb24", "--quantize", "-o", "q", "q.json"], d)
    if st == 1 and "built without libimagequant" in err:
        print("more: --quantize not checked: built without libimagequant")
        st = None
    check(st in (0, None), "--quantize: status %s, %s" % (st, err))
    if st == 0:
        c = open(os.path.join(d, "q", "q_pictures.c")).read()
        hdr = enums_of(open(os.path.join(d, "q", "q_pictures.h")).read())
        check(1 < hdr["q_palette_count"] <= 16, "--quantize: %d colours" % hdr["q_palette_count"])
        pics, pal = array_of(c, "q_pictures"), array_of(c, "q_palette")
        for i in range(hdr["q_pictures_count"]):
            got = decode(pics[i * 128:(i + 1) * 128], 16, 16, 4, False, None, "rgb24", pal)
            check([g is None for g in got] in [[p[3] == 0 for p in f] for f in frames],
                  "--quantize: picture %d keeps the frames' transparency" % i)
    print("more: trimmed frames, extruded edges and --quantize")


# ---- bad input --------------------------------------------------------------

def bad():
    d = fresh("bad")
    # 17 colours at 4 bits: the 16th opaque one is at frame 1.
    write_sheet(d, "many", draw_frames(1, 4, 4, 10, 0) + [[c for c in colours_for(16)]], 4, 4, 2)
    write_sheet(d, "ok", draw_frames(3, 8, 8, 3, 0), 8, 8, 3)
    with open(os.path.join(d, "small.json"), "w") as f:
        json.dump({"frames": [{"frame": {"x": 20, "y": 0, "w": 8, "h": 8}, "rotated": False, "trimmed": False,
                               "spriteSourceSize": {"x": 0, "y": 0, "w": 8, "h": 8}, "sourceSize": {"w": 8, "h": 8},
                               "duration": 100}], "meta": {"image": "ok.png"}}, f)
    # 257 distinct pictures of 1 x 2 pixels at 16 bits.
    img = Image.new("RGBA", (257, 2))
    for x in range(257):
        img.putpixel((x, 0), (x % 32 * 8, x // 32 * 8, 7, 255))  # distinct in 15 bits
        img.putpixel((x, 1), (9, 9, 9, 255))
    img.save(os.path.join(d, "many_pictures.png"))
    Image.new("RGBA", (256, 256), (0, 0, 0, 0)).save(os.path.join(d, "large.png"))
    # An indexed sheet whose frames use entry 20 of its palette.
    pal = [(0, 0, 0, 0)] + [(i * 10, 100, 50, 255) for i in range(1, 21)]
    write_sheet(d, "deep", [[pal[20] if k == 5 else pal[0] for k in range(16)]], 4, 4, 1, indexed_palette=pal)
    semi = [[(10, 20, 30, 128) if k == 6 else (10, 20, 30, 255) for k in range(16)]]
    write_sheet(d, "semi", semi, 4, 4, 1)
    with open(os.path.join(d, "hand.a"), "w") as f:
        f.write("Symbol hand\nPictureSizePixels 8 4\nPictureSizeBytes 32\nPictureBPP 8\nPosition 0 0 0\n"
                "BoundingBox 0 0 7\nAnimation 0\nFrame 0 5\nFrame 3 5\nNext 0\n")
    with open(os.path.join(d, "fine.a"), "w") as f:
        f.write("Symbol fine\nPictureSizePixels 8 8\nPictureSizeBytes 64\nPictureBPP 8\nPosition 0 0 0\n"
                "BoundingBox 0 0 7\nAnimation 0\nFrame 0 5\nFrame 2 5\nNext 0\n")
    cases = [
        ("too many colours", ["--bpp", "4", "many.json"],
         place(d, "many.json", "frame", 1) + ": error: frames[1]: pixel 3,3: #5391e3 is the 16th opaque colour, and 4 bits hold 15 colours and "
         "transparency: the frames have 16 opaque colours (reduce them in the editor, or give --quantize)\n"),
        ("a sheet smaller than its frames", ["small.json"],
         place(d, "small.json", "frame") + ': error: frames[0].frame: the rectangle 20,0 8 x 8 is not inside the 24 x 8 sheet "ok.png"\n'),
        ("more than 256 distinct pictures", ["--bpp", "16", "--grid", "1x2", "many_pictures.png"],
         "many_pictures.png: cell 256 (at 256,0): the 257th distinct picture: a frame names one of 256 "
         "(0 to 255)\n"),
        ("a size the set cannot store", ["--bpp", "1", "--grid", "3x3", "many_pictures.png"],
         None),
        ("a size the set cannot store (bytes)", ["--grid", "256x256", "large.png"],
         "large.png: pictures of 256 x 256 pixels at 8 bits are 65536 bytes: PictureSizeBytes holds a whole number "
         "of bytes up to 65535\n"),
        ("tiles that do not divide the picture", ["--tiles", "8x8", "--grid", "1x2", "many_pictures.png"],
         "many_pictures.png: pictures of 1 x 2 pixels are not a whole number of 8 x 8 tiles\n"),
        ("a palette that does not fit the depth", ["--bpp", "4", "deep.json"],
         place(d, "deep.json", "frame") + ": error: frames[0]: pixel 1,1 is entry 20 of the sheet's palette of 21 colours: 4 bits hold 16 entries; "
         "move the colours the frames use to the first 16\n"),
        ("semi-transparent pixels", ["semi.json"],
         place(d, "semi.json", "frame") + ": error: frames[0]: pixel 2,1 is semi-transparent (#0a141e, alpha 128): the device shows a pixel or not; "
         "give --alpha-threshold N to make alpha N and above opaque\n"),
        ("a description that disagrees with the sheet", ["--check", "hand.a", "ok.json"],
         "hand.a:2:21: error: PictureSizePixels 8 4, and the sheet's pictures are 8 x 8\n"
         "hand.a:3:18: error: PictureSizeBytes 32, and each converted picture is 64 bytes\n"
         "hand.a:9:7: error: picture 3 is not in the sheet, which has 3 pictures (0 to 2)\n"),
        ("a depth that disagrees with the description", ["--check", "fine.a", "--bpp", "4", "--grid", "8x8",
                                                         "ok.png"],
         "fine.a:3:18: error: PictureSizeBytes 64, and each converted picture is 32 bytes\n"
         "fine.a:4:12: error: PictureBPP 8, and the pictures are converted at 4 bits (--bpp)\n"),
    ]
    for name, args, message in cases:
        out = os.path.join(d, "out")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        st, so, err = run(args + ["-o", "out", "--depfile", "out/d.d"] +
                          (["--description", "out/x.a"] if args[-1].endswith(".json") and "--check" not in args
                           else []), d)
        check(st == 1, name + ": status %d" % st)
        check(len(err.splitlines()) == (message.count("\n") if message else 1),
              name + ": one message a place, not %r" % err)
        if message is not None:
            check(err == message, name + ": %r, not %r" % (err, message))
        check(os.listdir(out) == [], name + ": wrote %s" % os.listdir(out))
    # A wrong command line: the usage error, status 2, nothing written.
    usage = [
        (["--bpp", "3", "ok.json"], "quorvel-pictures: option '--bpp' takes 1, 2, 4, 8 or 16, not '3'\n"),
        (["--tiles", "8", "ok.json"], "quorvel-pictures: option '--tiles' takes a tile size WxH, such as 8x8, not '8'\n"),
        (["--check", "fine.a", "--description", "x.a", "ok.json"],
         "quorvel-pictures: options '--check' and '--description' cannot be given together\n"),
        (["ok.png"], None),
        (["ok.json", "ok.png"], "quorvel-pictures: extra operand 'ok.png'\n"),
        (["--bpp", "16", "--palette", "rgb24", "ok.json"],
         "quorvel-pictures: 16-bit pixels are bgr15 or rgb565, not rgb24\n"),
    ]
    for args, first in usage:
        out = os.path.join(d, "out")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        st, _, err = run(args + ["-o", "out"], d)
        check(st == 2, "%s: status %d" % (args, st))
        check(err.endswith("Try 'quorvel-pictures --help'.\n") and len(err.splitlines()) == 2,
              "%s: a usage error, not %r" % (args, err))
        if first is not None:
            check(err.startswith(first), "%s: %r" % (args, err))
        check(os.listdir(out) == [], "%s: wrote %s" % (args, os.listdir(out)))
    print("bad: %d cases" % len(cases))

    # And the good ones agree: a description that matches is accepted.
    out = os.path.join(d, "out")
    shutil.rmtree(out, ignore_errors=True)
    st, _, err = run(["--check", "fine.a", "-o", "out", "ok.png"], d)
    check(st == 0 and err == "", "a description that agrees: %d %s" % (st, err))
    c = open(os.path.join(out, "fine_pictures.c")).read()
    check("// Picture 2 (byte 128): cell 2; animation 0" in c, "the comment names the animation")


if WHAT in ("formats", "all"):
    formats()
if WHAT in ("more", "all"):
    more()
if WHAT in ("bad", "all"):
    bad()
if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
