#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
# quorvel-preview --device shows what the device will: a sheet drawn here
# with Pillow, converted by quorvel-pictures and read back from its C text
# by the tests' own decoder (tests/pictures/arrays.py), against the
# preview's GIF frames and contact sheet decoded by Pillow, for layouts and
# depths that reorder, reduce and hide pixels.
#
#   device_check.py QUORVEL_PREVIEW QUORVEL_PICTURES WORKDIR
import json
import os
import shutil
import subprocess
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pictures"))
import arrays  # noqa: E402

PREVIEW, PICTURES, WORK = sys.argv[1:4]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(tool, args, cwd):
    p = subprocess.run([tool] + args, cwd=cwd, capture_output=True, text=True)
    return p.returncode, p.stderr


W = H = 16
KEY = (255, 0, 255, 255)
# Low bits that 5 bits a component drop: the device's colours are not the
# sheet's.
COLOURS = [(0x47, 0x93, 0xd5, 255), (0xe9, 0x2b, 0x66, 255), (0x15, 0xcf, 0x3b, 255), (0xa3, 0xa7, 0x0e, 255)]


def frame_pixels(f, ncol=4):
    """Frame f: its own pattern of four colours, the named transparent
    colour and alpha 0, different in every 8 x 8 quarter, so that a tile
    order read wrong shows."""
    px = []
    for y in range(H):
        for x in range(W):
            v = (x * 3 + y * 5 + f * 7 + (x // 8) * 11 + (y // 8) * 2) % (ncol + 2)
            px.append((0, 0, 0, 0) if v == ncol else KEY if v == ncol + 1 else COLOURS[v])
    return px


def write_sheet(d, stem, n, ncol):
    img = Image.new("RGBA", (W * n, H), (0, 0, 0, 0))
    frames = []
    for f in range(n):
        for k, c in enumerate(frame_pixels(f, ncol)):
            img.putpixel((f * W + k % W, k // W), c)
        frames.append({"filename": "walk %d" % f, "frame": {"x": f * W, "y": 0, "w": W, "h": H}, "rotated": False,
                       "trimmed": False, "spriteSourceSize": {"x": 0, "y": 0, "w": W, "h": H},
                       "sourceSize": {"w": W, "h": H}, "duration": 100})
    img.save(os.path.join(d, stem + ".png"))
    with open(os.path.join(d, stem + ".json"), "w") as out:
        json.dump({"frames": frames, "meta": {"image": stem + ".png", "frameTags": [
            {"name": "walk", "from": 0, "to": n - 1, "direction": "forward"}]}}, out)


def device(components, fmt):
    """A device colour as a PC shows it: each component widened to 8 bits."""
    if components is None:
        return None
    bits = {"bgr15": (5, 5, 5), "rgb565": (5, 6, 5)}.get(fmt, (8, 8, 8))
    return tuple((v << (8 - b)) | (v >> (2 * b - 8)) if b < 8 else v for v, b in zip(components, bits))


def gif_frames(path):
    im = Image.open(path)
    out = []
    for i in range(im.n_frames):
        im.seek(i)
        out.append(im.convert("RGBA"))
    return out


def matches_at(img, left, top, want):
    px = img.load()
    for k, c in enumerate(want):
        got = px[left + k % W, top + k // W]
        if c is None:
            if got[3] != 0:
                return False
        elif got != c + (255,):
            return False
    return True


def find(img, want):
    for top in range(img.size[1] - H + 1):
        for left in range(img.size[0] - W + 1):
            if matches_at(img, left, top, want):
                return left, top
    return None


CASES = [
    ("4 bits, high first, tiles 8x8, bgr15", "walk", ["--bpp", "4", "--order", "high", "--tiles", "8x8"], 4, True,
     (8, 8), "bgr15"),
    ("2 bits, low first, rows, rgb565", "walk3", ["--bpp", "2", "--palette", "rgb565"], 2, False, None, "rgb565"),
    ("16 bits, tiles 4x2, rgb565", "walk", ["--bpp", "16", "--tiles", "4x2", "--palette", "rgb565"], 16, False,
     (4, 2), "rgb565"),
]


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    n = 4
    write_sheet(WORK, "walk", n, 4)
    write_sheet(WORK, "walk3", n, 3)
    for name, stem, opts, bpp, high, tiles, fmt in CASES:
        sheet = [frame_pixels(f, 3 if stem == "walk3" else 4) for f in range(n)]
        opts = opts + ["--transparent", "ff00ff"]
        out = os.path.join(WORK, "out")
        shutil.rmtree(out, ignore_errors=True)
        st, err = run(PICTURES, opts + ["--no-dedup", "-o", "out", stem + ".json"], WORK)
        check(st == 0, name + ": quorvel-pictures: %d %s" % (st, err))
        if st != 0:
            continue
        c = open(os.path.join(out, stem + "_pictures.c")).read()
        pics = arrays.array_of(c, stem + "_pictures")
        pal = arrays.array_of(c, stem + "_palette") or b""
        per = W * H * bpp // 8
        problems = []
        decoded = [arrays.decode(pics[f * per:(f + 1) * per], W, H, bpp, high, tiles, fmt, pal, problems)
                   for f in range(n)]
        check(not problems, name + ": " + ", ".join(problems))
        # The decoder agrees with the sheet, as the device reduces it.
        for f in range(n):
            want = [None if p[3] == 0 or p == KEY else arrays.reduce(fmt, p) for p in sheet[f]]
            check(decoded[f] == want, name + ": frame %d decoded is not the sheet's" % f)
        shown = [[device(p, fmt) for p in decoded[f]] for f in range(n)]

        pv = os.path.join(WORK, "pv")
        shutil.rmtree(pv, ignore_errors=True)
        st, err = run(PREVIEW, ["--device"] + opts + ["--no-boxes", "--no-origin", "--out", "pv", stem + ".json"],
                      WORK)
        check(st == 0 and err == "", name + ": quorvel-preview --device: %d %s" % (st, err))
        if st != 0:
            continue
        frames = gif_frames(os.path.join(pv, stem + "_anim0.gif"))
        check(len(frames) == n, name + ": %d GIF frames, not %d" % (len(frames), n))
        at = find(frames[0], shown[0]) if frames else None
        check(at is not None, name + ": the device's frame 0 is not in the GIF")
        for f in range(min(n, len(frames))):
            if at is not None:
                check(matches_at(frames[f], at[0], at[1], shown[f]),
                      name + ": GIF frame %d is not the device's picture" % f)
            # Not the sheet's own colours: those the device cannot show.
            check(find(frames[f], [None if p[3] == 0 or p == KEY else p[:3] for p in sheet[f]]) is None,
                  name + ": GIF frame %d shows the sheet's colours" % f)
        contact = Image.open(os.path.join(pv, stem + "_sheet.png")).convert("RGBA")
        for f in range(n):
            check(find(contact, shown[f]) is not None, name + ": frame %d is not in the contact sheet" % f)
        print("%s: %d frames as the device shows them" % (name, n))

    # Without --device the sheet's own colours: the two differ.
    pv = os.path.join(WORK, "plain")
    st, err = run(PREVIEW, ["--no-boxes", "--no-origin", "--out", "plain", "walk.json"], WORK)
    check(st == 0, "plain preview: %d %s" % (st, err))
    if st == 0:
        frames = gif_frames(os.path.join(pv, "walk_anim0.gif"))
        check(find(frames[0], [None if p[3] == 0 else p[:3] for p in frame_pixels(0)]) is not None,
              "without --device the sheet's own colours")

    # What the conversion refuses, the preview refuses with its message.
    for args, status, says in [
        (["--device", "--bpp", "1", "--transparent", "ff00ff", "walk.json"], 1, "walk.json:"),
        (["--bpp", "1", "--transparent", "ff00ff", "walk.json"], 1, "walk.json:"),
        (["--transparent", "red", "walk.json"], 2, "quorvel-preview: option '--transparent' takes a colour as RRGGBB"),
        (["--device", "--tiles", "5x5", "walk.json"], 1, "walk.json:1:"),
        (["--order", "middle", "walk.json"], 2, "quorvel-preview: option '--order' takes low or high"),
    ]:
        shutil.rmtree(os.path.join(WORK, "bad"), ignore_errors=True)
        st, err = run(PREVIEW, ["--out", "bad"] + args, WORK)
        check(st == status and err.startswith(says), "%s: %d %r" % (args, st, err))
        check(not os.path.exists(os.path.join(WORK, "bad")) or os.listdir(os.path.join(WORK, "bad")) == [],
              "%s: files written" % args)

    if failures:
        print("%d failures" % len(failures))
        sys.exit(1)
    print("%d passed, 0 failed" % (len(CASES) + 1))


main()
