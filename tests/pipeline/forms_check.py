#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
# An artist's export of each form, from the sheet to what the game reads:
# padded, extruded and trimmed frames, written here as an editor exports
# them (the hash form, meta.size, frameTags), go through quorvel-import,
# quorvel-pictures and a CMake game build with
# quorvel_add_set(... PICTURES ... PREVIEW). A small C program prints every
# frame's picture as the reader finds it (quorvel_picture), and those bytes,
# decoded by the tests' own decoder (tests/pictures/arrays.py), must be the
# sheet's pictures as Pillow reads them from the PNG, cut as the form says;
# the preview's GIFs must show the same pictures. A sheet that packs several
# sprites goes through quorvel-import --each-sprite.
#
#   forms_check.py SOURCE_DIR QUORVEL_BUILD_DIR WORK_DIR
import json
import os
import re
import shutil
import subprocess
import sys

from PIL import Image

SRC, BUILD, WORK = sys.argv[1:4]
sys.path.insert(0, os.path.join(SRC, "tests", "pictures"))
import arrays  # noqa: E402

failures = []
passed = 0


def check(ok, what):
    global passed
    if ok:
        passed += 1
    else:
        failures.append(what)
        print("FAIL:", what)
    return ok


def run(args, cwd, env=None):
    p = subprocess.run(args, cwd=cwd, capture_output=True, text=True, env=env)
    return p.returncode, p.stdout, p.stderr


W = H = 16
N = 5  # frames: "walk" 0-2, "jump" 3-4
TAGS = [("walk", 0, 2), ("jump", 3, 4)]
# 2 x 4 bits of colours, none of them black, each with low bits that the
# device's 5 bits drop.
COLOURS = [(0x2f, 0x9b, 0xd3, 255), (0xe7, 0x4d, 0x3a, 255), (0x5b, 0xc1, 0x77, 255), (0xf1, 0xc4, 0x0f, 255),
           (0x8e, 0x44, 0xad, 255), (0x1b, 0x26, 0x3b, 255), (0xfd, 0xfd, 0xf3, 255)]
CLEAR = (0, 0, 0, 0)
# What the build converts to: depth, order, tiles, palette format.
BPP, HIGH, TILES, FORMAT = 4, True, (8, 8), "rgb565"
PICTURE_OPTIONS = "--order high --tiles 8x8 --palette rgb565"


def picture(f):
    """Frame f's picture: a figure that moves, transparent around it, its
    edges in every quarter so that a cut one pixel off or a tile out of
    place shows."""
    px = []
    for y in range(H):
        for x in range(W):
            inside = 2 + f // 2 <= x <= 12 + f // 2 and 3 <= y <= 14 - f % 2
            px.append(COLOURS[(x * 5 + y * 3 + f) % len(COLOURS)] if inside else CLEAR)
    return px


def bounds(px):
    xs = [k % W for k, c in enumerate(px) if c[3]]
    ys = [k // W for k, c in enumerate(px) if c[3]]
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def write_form(d, form):
    """The sheet and its JSON as an editor exports them in `form`; returns
    each frame's rectangle and what lies where."""
    pictures = [picture(f) for f in range(N)]
    border = {"padded": 1, "extruded": 1, "trimmed": 0}[form]
    gap = 2  # the sheet's spacing between frames, transparent
    cells = []
    for f, px in enumerate(pictures):
        if form == "trimmed":
            tx, ty, tw, th = bounds(px)
            cells.append({"frame": (0, 0, tw, th), "source": (tx, ty, tw, th), "trimmed": True})
        else:
            cells.append({"frame": (0, 0, W + 2 * border, H + 2 * border), "source": (0, 0, W, H),
                          "trimmed": False})
    x = 0
    for c in cells:
        fw, fh = c["frame"][2], c["frame"][3]
        c["frame"] = (x, 1, fw, fh)
        x += fw + gap
    img = Image.new("RGBA", (x, 1 + max(c["frame"][3] for c in cells) + 1), CLEAR)
    for f, c in enumerate(cells):
        fx, fy, fw, fh = c["frame"]
        sx, sy, sw, sh = c["source"]
        for j in range(fh):
            for i in range(fw):
                if form == "trimmed":
                    col = pictures[f][(sy + j) * W + sx + i]
                elif form == "extruded":
                    col = pictures[f][min(max(j - border, 0), H - 1) * W + min(max(i - border, 0), W - 1)]
                    # An edge pixel repeated outward: opaque where the figure
                    # meets the edge; the pictures here are clear there, so
                    # mark the border itself, which must never be shown.
                    if i in (0, fw - 1) or j in (0, fh - 1):
                        col = (0xff, 0x00, 0x7f, 255)
                else:
                    col = CLEAR if i in (0, fw - 1) or j in (0, fh - 1) else pictures[f][(j - 1) * W + i - 1]
                img.putpixel((fx + i, fy + j), col)
    stem = form
    img.save(os.path.join(d, stem + ".png"))
    frames = {}
    for f, c in enumerate(cells):
        fx, fy, fw, fh = c["frame"]
        sx, sy, sw, sh = c["source"]
        frames["%s %d.ase" % (stem, f)] = {
            "frame": {"x": fx, "y": fy, "w": fw, "h": fh}, "rotated": False, "trimmed": c["trimmed"],
            "spriteSourceSize": {"x": sx, "y": sy, "w": sw, "h": sh}, "sourceSize": {"w": W, "h": H},
            "duration": 100 + 50 * f}
    meta = {"image": stem + ".png", "format": "RGBA8888", "size": {"w": img.size[0], "h": img.size[1]},
            "scale": "1", "frameTags": [{"name": n, "from": a, "to": b, "direction": "forward"} for n, a, b in TAGS],
            "layers": [{"name": "Layer 1", "opacity": 255, "blendMode": "normal"}], "slices": []}
    with open(os.path.join(d, stem + ".json"), "w") as out:
        json.dump({"frames": frames, "meta": meta}, out, indent=1)
    return cells


def sheet_pictures(d, form, cells):
    """The pictures as Pillow reads them from the PNG, cut as the form
    says: the middle of a padded or extruded frame, a trimmed one put back
    where spriteSourceSize says."""
    img = Image.open(os.path.join(d, form + ".png")).convert("RGBA")
    out = []
    for c in cells:
        fx, fy, fw, fh = c["frame"]
        sx, sy, sw, sh = c["source"]
        px = [CLEAR] * (W * H)
        ox, oy = fx + (fw - sw) // 2, fy + (fh - sh) // 2
        for j in range(sh):
            for i in range(sw):
                px[(sy + j) * W + sx + i] = img.getpixel((ox + i, oy + j))
        out.append(px)
    return out


GAME_C = r'''/* SPDX-License-Identifier: Zlib */
/* Every frame's picture as the game finds it through the reader, in hex. */
#include <stdio.h>

#include "NAME_pictures.h"
#include "NAME_set.h"
#include "quorvel/anim_set.h"

int main(void)
{
  quorvel_set set = quorvel_set_of(NAME_set, NAME_set_size);
  unsigned a, i;
  long n;
  if (!quorvel_set_check(set, 0))
    return 1;
  printf("palette");
  for (i = 0; i < (unsigned)NAME_palette_count * NAME_palette_entry_bytes; i++)
    printf(" %02x", NAME_palette[i]);
  printf("\n");
  for (a = 0; a < quorvel_anims_num(set); a++)
    for (n = 0; n < quorvel_anim_frames_num(set, a); n++) {
      quorvel_frame f = {0, 0, 0, 0};
      const unsigned char *pic;
      if (!quorvel_anim_frame(set, a, (unsigned)n, &f))
        return 3;
      pic = quorvel_picture(set, NAME_pictures, NAME_pictures_size, f.picture);
      if (!pic)
        return 2;
      printf("animation %u frame %ld delay %u picture %u", a, n, f.delay, f.picture);
      for (i = 0; i < quorvel_picture_size_bytes(set); i++)
        printf(" %02x", pic[i]);
      printf("\n");
    }
  return 0;
}
'''

GAME_CMAKE = '''# SPDX-License-Identifier: Zlib
cmake_minimum_required(VERSION 3.25)
project(forms_game LANGUAGES C)
find_package(quorvel CONFIG REQUIRED)
# The sheet itself, and the description quorvel-import wrote from it.
add_executable(from_json from_json/main.c)
quorvel_add_set(from_json NAME.json PICTURES BPP %d PICTURE_OPTIONS %s PREVIEW PREVIEW_OPTIONS --no-boxes --no-origin)
target_link_libraries(from_json PRIVATE quorvel::reader)
add_executable(from_a from_a/main.c)
quorvel_add_set(from_a imported/NAME.a PICTURES SHEET NAME.json BPP %d PICTURE_OPTIONS %s PREVIEW
  PREVIEW_OPTIONS --no-boxes --no-origin)
target_link_libraries(from_a PRIVATE quorvel::reader)
''' % (BPP, PICTURE_OPTIONS, BPP, PICTURE_OPTIONS)


def device(components):
    """A device colour as the preview's screen shows it: widened to 8 bits."""
    if components is None:
        return None
    bits = {"bgr15": (5, 5, 5), "rgb565": (5, 6, 5)}.get(FORMAT, (8, 8, 8))
    return tuple((v << (8 - b)) | (v >> (2 * b - 8)) if b < 8 else v for v, b in zip(components, bits))


def gif_frames(path):
    im = Image.open(path)
    out = []
    for i in range(im.n_frames):
        im.seek(i)
        out.append(im.convert("RGBA"))
    return out


def shows(img, left, top, want):
    px = img.load()
    for k, c in enumerate(want):
        got = px[left + k % W, top + k // W]
        if (c is None and got[3] != 0) or (c is not None and got != c + (255,)):
            return False
    return True


def find(img, want):
    for top in range(img.size[1] - H + 1):
        for left in range(img.size[0] - W + 1):
            if shows(img, left, top, want):
                return left, top
    return None


def game_reads(form, exe_out, palette_bytes, expected, what, tags=TAGS, ms=lambda f: 100 + 50 * f):
    """The game's output: every frame of every tag, its picture decoded;
    `tags` count the frames of `expected`, each shown for ms(frame)."""
    lines = exe_out.splitlines()
    pal = bytes(int(v, 16) for v in lines[0].split()[1:])
    check(pal == palette_bytes, what + ": the palette the game reads is quorvel-pictures' own")
    seen = 0
    per = W * H * BPP // 8
    for line in lines[1:]:
        m = re.match(r"animation (\d+) frame (\d+) delay (\d+) picture (\d+)((?: [0-9a-f]{2})*)$", line)
        if not check(m is not None, what + ": a line of the game's: %r" % line):
            continue
        a, n = int(m.group(1)), int(m.group(2))
        sheet_frame = tags[a][1] + n
        pic = bytes(int(v, 16) for v in m.group(5).split())
        check(len(pic) == per, what + ": picture of %d bytes" % len(pic))
        problems = []
        got = arrays.decode(pic, W, H, BPP, HIGH, TILES, FORMAT, pal, problems)
        want = [None if c[3] == 0 else arrays.reduce(FORMAT, c) for c in expected[sheet_frame]]
        if got != want:
            k = next(i for i in range(len(got)) if got[i] != want[i])
            check(False, what + ": animation %d frame %d (sheet frame %d), pixel %d,%d: %s, not %s" %
                  (a, n, sheet_frame, k % W, k // W, got[k], want[k]))
        else:
            check(not problems, what + ": " + ", ".join(problems))
        # 100 ms and more at 60 ticks a second.
        check(int(m.group(3)) == round(ms(sheet_frame) * 60 / 1000), what + ": the delay of %s" % line[:30])
        seen += 1
    frames = sum(last - first + 1 for _, first, last in tags)
    check(seen == frames, what + ": %d frames, not %d" % (seen, frames))
    return pal


def preview_shows(folder, symbol, expected, what, as_device=True, tags=TAGS):
    """The GIFs show the device's pictures, or with as_device False the
    sheet's own."""
    for a, (tag, first, last) in enumerate(tags):
        path = os.path.join(folder, "%s_anim%d.gif" % (symbol, a))
        if not check(os.path.exists(path), what + ": " + path):
            continue
        frames = gif_frames(path)
        if as_device:
            want = [[device(None if c[3] == 0 else arrays.reduce(FORMAT, c)) for c in expected[f]]
                    for f in range(first, last + 1)]
        else:
            want = [[None if c[3] == 0 else c[:3] for c in expected[f]] for f in range(first, last + 1)]
        check(len(frames) == len(want), what + ": tag %s: %d GIF frames" % (tag, len(frames)))
        at = find(frames[0], want[0]) if frames else None
        if not check(at is not None, what + ": tag %s: its first picture is not in the GIF" % tag):
            continue
        for k in range(min(len(frames), len(want))):
            check(shows(frames[k], at[0], at[1], want[k]),
                  what + ": tag %s, GIF frame %d is not its picture" % (tag, k))


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    prefix = os.path.join(WORK, "prefix")
    st, _, err = run(["cmake", "--install", BUILD, "--prefix", prefix], WORK)
    if not check(st == 0, "install: " + err):
        sys.exit(1)
    tool = lambda name: os.path.join(prefix, "bin", name)  # noqa: E731
    # Make and Ninja: the build's rules differ (stamps or the files).
    generators = ["Unix Makefiles"] + (["Ninja"] if shutil.which("ninja") else [])
    for form in ("padded", "extruded", "trimmed"):
        d = os.path.join(WORK, form)
        os.makedirs(d)
        cells = write_form(d, form)
        expected = sheet_pictures(d, form, cells)
        check(expected == [picture(f) for f in range(N)], form + ": the fixture's sheet holds its pictures")

        # quorvel-import: the description, its animations named after the tags.
        os.makedirs(os.path.join(d, "imported"))
        st, _, err = run([tool("quorvel-import"), "--bpp", str(BPP), "-o", "imported/%s.a" % form, form + ".json"], d)
        if not check(st == 0 and err == "", form + ": quorvel-import: %d %s" % (st, err)):
            continue
        text = open(os.path.join(d, "imported", form + ".a")).read()
        check(re.search(r"^Animation 0 +// walk$", text, re.M) and re.search(r"^Animation 1 +// jump$", text, re.M),
              form + ": the tags' names")

        # quorvel-pictures on its own: its arrays, read back, are the sheet's.
        st, _, err = run([tool("quorvel-pictures"), "--bpp", str(BPP)] + PICTURE_OPTIONS.split() +
                         ["--no-dedup", "-o", "pictures", form + ".json"], d)
        if not check(st == 0 and err == "", form + ": quorvel-pictures: %d %s" % (st, err)):
            continue
        c_text = open(os.path.join(d, "pictures", form + "_pictures.c")).read()
        pics = arrays.array_of(c_text, form + "_pictures")
        palette = arrays.array_of(c_text, form + "_palette")
        per = W * H * BPP // 8
        for f in range(N):
            got = arrays.decode(pics[f * per:(f + 1) * per], W, H, BPP, HIGH, TILES, FORMAT, palette)
            check(got == [None if c[3] == 0 else arrays.reduce(FORMAT, c) for c in expected[f]],
                  form + ": quorvel-pictures' picture %d" % f)

        # The game's build, from the sheet and from the imported description.
        for sub in ("from_json", "from_a"):
            os.makedirs(os.path.join(d, sub))
            with open(os.path.join(d, sub, "main.c"), "w") as out:
                out.write(GAME_C.replace("NAME", form))
        with open(os.path.join(d, "CMakeLists.txt"), "w") as out:
            out.write(GAME_CMAKE.replace("NAME", form))
        for gen in generators:
            b = os.path.join(d, "build " + gen)
            st, _, err = run(["cmake", "-G", gen, "-S", d, "-B", b, "-DCMAKE_PREFIX_PATH=" + prefix], d)
            if not check(st == 0, "%s, %s: configure: %s" % (form, gen, err)):
                continue
            st, out, err = run(["cmake", "--build", b], d)
            if not check(st == 0, "%s, %s: the game's build: %s%s" % (form, gen, out[-2000:], err)):
                continue
            for sub in ("from_json", "from_a"):
                what = "%s, %s, %s" % (form, gen, sub)
                st, out, err = run([os.path.join(b, sub)], d)
                if not check(st == 0, what + ": the game finds no picture of a frame: %d" % st):
                    continue
                game_reads(form, out, palette, expected, what)
                folder = os.path.join(b, sub + "_quorvel", "imported" if sub == "from_a" else "", form + "_preview")
                preview_shows(folder, form, expected, what + ": the preview")
        # The preview of the sheet as it is: its own colours, cut as the form says.
        st, _, err = run([tool("quorvel-preview"), "--no-boxes", "--no-origin", "--out", "plain", form + ".json"], d)
        if check(st == 0 and err == "", form + ": the plain preview: %d %s" % (st, err)):
            preview_shows(os.path.join(d, "plain"), form, expected, form + ": the plain preview", as_device=False)
        print("%s: import, pictures, the game's build and its preview agree with the sheet" % form)

    packed()
    layers()
    layers(tags_apart=True)
    print("%d passed, %d failed" % (passed, len(failures)))
    sys.exit(1 if failures else 0)


def packed():
    """A packer's sheet of two sprites (frames named SPRITE_TAG:N): one
    description each, its frames and tags counted on their own."""
    d = os.path.join(WORK, "packed")
    os.makedirs(d)
    sprites = [("Bat", [("Fly", 3)]), ("Hero", [("Run", 2), ("Idle", 2)])]
    frames = {}
    img = Image.new("RGBA", (W * 7, H), CLEAR)
    k = 0
    for name, tags in sprites:
        for tag, count in tags:
            for n in range(count):
                for j, c in enumerate(picture(k)):
                    img.putpixel((k * W + j % W, j // W), c)
                frames["%s_%s:%d" % (name, tag, n)] = {
                    "frame": {"x": k * W, "y": 0, "w": W, "h": H}, "rotated": False, "trimmed": False,
                    "spriteSourceSize": {"x": 0, "y": 0, "w": W, "h": H}, "sourceSize": {"w": W, "h": H},
                    "duration": 100}
                k += 1
    img.save(os.path.join(d, "actors.png"))
    with open(os.path.join(d, "actors.json"), "w") as out:
        json.dump({"frames": frames, "meta": {"image": "actors.png", "size": {"w": W * 7, "h": H}}}, out, indent=1)
    bindir = os.path.join(WORK, "prefix", "bin")
    os.makedirs(os.path.join(d, "out"))
    st, _, err = run([os.path.join(bindir, "quorvel-import"), "--bpp", str(BPP), "--each-sprite", "out", "actors.json"],
                     d)
    if not check(st == 0, "packed: quorvel-import --each-sprite: %d %s" % (st, err)):
        return
    for name, tags in sprites:
        files = [f for f in os.listdir(os.path.join(d, "out")) if f.lower().startswith(name.lower())]
        if not check(len(files) == 1, "packed: one description for %s, not %s" % (name, files)):
            continue
        text = open(os.path.join(d, "out", files[0])).read()
        anims = re.findall(r"^Animation (\d+) +// (\S+)$", text, re.M)
        check([a[1] for a in anims] == [t for t, _ in tags], "packed: %s's animations %s" % (name, anims))
        pics = sorted({int(p) for p in re.findall(r"^Frame (\d+) ", text, re.M)})
        check(pics == list(range(sum(c for _, c in tags))), "packed: %s's pictures %s, from 0" % (name, pics))
        st, _, err = run([os.path.join(bindir, "quorvel-lint"), files[0]], os.path.join(d, "out"))
        check(st == 0, "packed: %s compiles and lints clean: %s" % (name, err))
        # Its pictures, converted from its own frames, in a game compiled by
        # hand: quorvel-set's text and the pictures, read through the reader.
        first = next(i for i, (n, _) in enumerate(sprites) if n == name)
        start = sum(c for _, t in sprites[:first] for _, c in t)
        sprite_pictures = [picture(k) for k in range(start, start + sum(c for _, c in tags))]
        sprite_tags, at = [], 0
        for t, c in tags:
            sprite_tags.append((t, at, at + c - 1))
            at += c
        game = os.path.join(d, "game_" + name)
        os.makedirs(game)
        palette = None
        st, _, err = run([os.path.join(bindir, "quorvel-pictures"), "--sprite", name, "--bpp", str(BPP)] +
                         PICTURE_OPTIONS.split() + ["--check", "out/" + files[0], "-o", game, "actors.json"], d)
        if check(st == 0 and err == "", "packed: quorvel-pictures --sprite %s: %d %s" % (name, st, err)):
            c_text = open(os.path.join(game, name + "_pictures.c")).read()
            palette = arrays.array_of(c_text, name + "_palette")
            st, _, err = run([os.path.join(bindir, "quorvel-set"), "out/" + files[0], game], d)
            check(st == 0, "packed: quorvel-set %s: %s" % (name, err))
            with open(os.path.join(game, "main.c"), "w") as out:
                out.write(GAME_C.replace("NAME", name))
            exe = os.path.join(game, "show")
            st, _, err = run(["cc", "-std=c99", "-Wall", "-Wextra", "-Werror", "-I", game,
                              "-I", os.path.join(WORK, "prefix", "include"), "-o", exe,
                              os.path.join(game, "main.c"), os.path.join(game, name + "_set_u8.c"),
                              os.path.join(game, name + "_pictures.c")], d)
            if check(st == 0, "packed: the game of %s compiles: %s" % (name, err)):
                st, out, err = run([exe], d)
                if check(st == 0, "packed: the game of %s finds every picture: %d" % (name, st)):
                    game_reads(name, out, palette, sprite_pictures, "packed: " + name, sprite_tags, lambda f: 100)
        # And in a CMake game: the sprite's description with the packed
        # sheet, its pictures and preview chosen by --sprite.
        cm = os.path.join(d, "cmake_" + name)
        os.makedirs(os.path.join(cm, "src"))
        shutil.copy(os.path.join(d, "out", files[0]), os.path.join(cm, files[0]))
        for f in ("actors.json", "actors.png"):
            shutil.copy(os.path.join(d, f), os.path.join(cm, f))
        with open(os.path.join(cm, "src", "main.c"), "w") as out:
            out.write(GAME_C.replace("NAME", name))
        with open(os.path.join(cm, "CMakeLists.txt"), "w") as out:
            out.write("""# SPDX-License-Identifier: Zlib
cmake_minimum_required(VERSION 3.25)
project(packed_game LANGUAGES C)
find_package(quorvel CONFIG REQUIRED)
add_executable(show src/main.c)
quorvel_add_set(show %s PICTURES SHEET actors.json BPP %d PICTURE_OPTIONS %s --sprite %s PREVIEW
  PREVIEW_OPTIONS --no-boxes --no-origin)
target_link_libraries(show PRIVATE quorvel::reader)
""" % (files[0], BPP, PICTURE_OPTIONS, name))
        b = os.path.join(cm, "build")
        st, _, err = run(["cmake", "-S", cm, "-B", b, "-DCMAKE_PREFIX_PATH=" + os.path.join(WORK, "prefix")], cm)
        if check(st == 0, "packed: configure the game of %s: %s" % (name, err)):
            st, out, err = run(["cmake", "--build", b], cm)
            if check(st == 0, "packed: build the game of %s: %s%s" % (name, out[-2000:], err)):
                st, out, err = run([os.path.join(b, "show")], cm)
                if check(st == 0, "packed: the CMake game of %s finds every picture: %d" % (name, st)):
                    game_reads(name, out, palette, sprite_pictures, "packed, CMake: " + name, sprite_tags,
                               lambda f: 100)
                preview_shows(os.path.join(b, "show_quorvel", name + "_preview"), name, sprite_pictures,
                              "packed, CMake: %s: the preview" % name, tags=sprite_tags)

        # Without the sprite's name, the sheet's frames are no one sprite's
        # pictures: refused, as the import refuses it.
        st, _, err = run([os.path.join(bindir, "quorvel-pictures"), "--check", "out/" + files[0], "-o", "nothing",
                          "actors.json"], d)
        check(st == 1 and '"Bat", "Hero"' in err and not os.path.exists(os.path.join(d, "nothing")),
              "packed: quorvel-pictures without --sprite: %d %s" % (st, err))

        # The preview of one sprite: the sheet itself with --sprite, and the
        # sprite's description with the sheet's pictures chosen so, plain
        # and as the device shows them.
        tag_frames, at = [], start
        for _, c in tags:
            tag_frames.append(list(range(at, at + c)))
            at += c
        for args, as_device in ((["actors.json"], False), (["--atlas", "actors.json", "out/" + files[0]], False),
                                (["--device", "--bpp", "4", "--palette", "rgb565", "--atlas", "actors.json",
                                  "out/" + files[0]], True)):
            pv = os.path.join(d, "pv")
            shutil.rmtree(pv, ignore_errors=True)
            st, _, err = run([os.path.join(bindir, "quorvel-preview"), "--sprite", name, "--no-boxes", "--no-origin",
                              "--out", "pv"] + args, d)
            what = "packed: quorvel-preview --sprite %s %s" % (name, " ".join(args))
            if not check(st == 0 and err == "", what + ": %d %s" % (st, err)):
                continue
            for a, shown in enumerate(tag_frames):
                # The sheet imported in process takes its Symbol from the file's name.
                symbol = "actors" if args == ["actors.json"] else name
                frames = gif_frames(os.path.join(pv, "%s_anim%d.gif" % (symbol, a)))
                want = [[(device(arrays.reduce("rgb565", c)) if as_device else c[:3]) if c[3] else None
                         for c in picture(k)] for k in shown]
                check(len(frames) == len(want), what + ": animation %d: %d GIF frames" % (a, len(frames)))
                spot = find(frames[0], want[0]) if frames else None
                check(spot is not None and all(shows(g, spot[0], spot[1], p) for g, p in zip(frames, want)),
                      what + ": animation %d shows the sprite's pictures" % a)
    print("packed: one description per sprite, its pictures in a game and in its preview")


def layers(tags_apart=False):
    """A sheet whose layers were exported apart (frames named "TITLE (LAYER)
    N.png", the layers in meta.layers, the tags counting one layer's
    frames), with tags_apart its tags too ("TITLE (LAYER) #TAG N.png", N
    counted from the tag's first frame): one description per layer, its
    pictures its own."""
    form = "layers and tags" if tags_apart else "layers"
    d = os.path.join(WORK, form.replace(" ", "_"))
    os.makedirs(os.path.join(d, "out"))
    names = ["Shadow", "Body"]
    tags = [("walk", 0, 1), ("hit", 2, 2)]
    count = 3
    img = Image.new("RGBA", (W * len(names) * count, H), CLEAR)
    frames = {}
    # Each frame's layers side by side; the file lists them out of order,
    # so that only the numbers in the names put a layer's frames in order.
    for n in (1, 2, 0):
        for li, layer in enumerate(names):
            k = n * len(names) + li
            for j, c in enumerate(picture(li * count + n)):
                img.putpixel((k * W + j % W, j // W), c)
            tag = next((t, a) for t, a, b in tags if a <= n <= b)
            name = "hero (%s) #%s %d.png" % (layer, tag[0], n - tag[1]) if tags_apart else "hero (%s) %d.png" % (layer, n)
            frames[name] = {
                "frame": {"x": k * W, "y": 0, "w": W, "h": H}, "rotated": False, "trimmed": False,
                "spriteSourceSize": {"x": 0, "y": 0, "w": W, "h": H}, "sourceSize": {"w": W, "h": H},
                "duration": 100 + 50 * n}
    img.save(os.path.join(d, "hero.png"))
    meta = {"image": "hero.png", "format": "RGBA8888", "size": {"w": img.size[0], "h": H}, "scale": "1",
            "frameTags": [{"name": t, "from": a, "to": b, "direction": "forward"} for t, a, b in tags],
            "layers": [{"name": "Figure"}] + [{"name": n, "group": "Figure", "opacity": 255, "blendMode": "normal"}
                                              for n in names]}
    with open(os.path.join(d, "hero.json"), "w") as out:
        json.dump({"frames": frames, "meta": meta}, out, indent=1)
    bindir = os.path.join(WORK, "prefix", "bin")
    st, _, err = run([os.path.join(bindir, "quorvel-import"), "--bpp", str(BPP), "--each-sprite", "out", "hero.json"], d)
    if not check(st == 0, form + ": quorvel-import --each-sprite: %d %s" % (st, err)):
        return
    for li, name in enumerate(names):
        path = os.path.join(d, "out", name + ".a")
        if not check(os.path.exists(path), form + ": %s.a written, not %s" % (name, os.listdir(os.path.join(d, "out")))):
            continue
        text = open(path).read()
        check(re.findall(r"^Animation \d+ +// (\S+)$", text, re.M) == [t for t, _, _ in tags],
              form + ": %s's animations" % name)
        st, _, err = run([os.path.join(bindir, "quorvel-lint"), name + ".a"], os.path.join(d, "out"))
        check(st == 0, form + ": %s compiles and lints clean: %s" % (name, err))
        game = os.path.join(d, "game_" + name)
        os.makedirs(game)
        st, _, err = run([os.path.join(bindir, "quorvel-pictures"), "--sprite", name, "--bpp", str(BPP)] +
                         PICTURE_OPTIONS.split() + ["--check", "out/%s.a" % name, "-o", game, "hero.json"], d)
        if not check(st == 0 and err == "", form + ": quorvel-pictures --sprite %s: %d %s" % (name, st, err)):
            continue
        palette = arrays.array_of(open(os.path.join(game, name + "_pictures.c")).read(), name + "_palette")
        st, _, err = run([os.path.join(bindir, "quorvel-set"), "out/%s.a" % name, game], d)
        check(st == 0, form + ": quorvel-set %s: %s" % (name, err))
        with open(os.path.join(game, "main.c"), "w") as out:
            out.write(GAME_C.replace("NAME", name))
        exe = os.path.join(game, "show")
        st, _, err = run(["cc", "-std=c99", "-Wall", "-Wextra", "-Werror", "-I", game,
                          "-I", os.path.join(WORK, "prefix", "include"), "-o", exe, os.path.join(game, "main.c"),
                          os.path.join(game, name + "_set_u8.c"), os.path.join(game, name + "_pictures.c")], d)
        if check(st == 0, form + ": the game of %s compiles: %s" % (name, err)):
            st, out, err = run([exe], d)
            if check(st == 0, form + ": the game of %s finds every picture: %d" % (name, st)):
                game_reads(name, out, palette, [picture(li * count + n) for n in range(count)], form + ": " + name,
                           tags)
        # Its preview: the layer's description with the sheet's pictures
        # chosen by --sprite, each animation showing the layer's own.
        pv = os.path.join(d, "pv_" + name)
        st, _, err = run([os.path.join(bindir, "quorvel-preview"), "--sprite", name, "--no-boxes", "--no-origin",
                          "--out", pv, "--atlas", "hero.json", "out/%s.a" % name], d)
        if check(st == 0 and err == "", form + ": quorvel-preview --sprite %s: %d %s" % (name, st, err)):
            for a, (_, first, last) in enumerate(tags):
                want = [[c[:3] if c[3] else None for c in picture(li * count + n)] for n in range(first, last + 1)]
                gifs = gif_frames(os.path.join(pv, "%s_anim%d.gif" % (name, a)))
                spot = find(gifs[0], want[0]) if len(gifs) == len(want) else None
                check(spot is not None and all(shows(g, spot[0], spot[1], w) for g, w in zip(gifs, want)),
                      form + ": the preview of %s, animation %d, shows the layer's pictures" % (name, a))
    st, _, err = run([os.path.join(bindir, "quorvel-pictures"), "--check", "out/Body.a", "-o", "nothing", "hero.json"], d)
    check(st == 1 and '"Shadow", "Body"' in err and not os.path.exists(os.path.join(d, "nothing")),
          form + ": quorvel-pictures without --sprite: %d %s" % (st, err))
    print(form + ": one description per layer, its pictures in a game and in its preview")


main()
