#!/usr/bin/env python3
# SPDX-License-Identifier: Zlib
# quorvel-preview's files read back with an independent decoder (Pillow):
#   check_preview.py GROUP --preview BIN --src SOURCE_DIR --work DIR [...]
# GROUP is one of
#   timeline   GIF frames and delays against the player's timeline
#   pixels     frames pixel by pixel against images drawn here
#   colours    a sheet of more than 255 colours, quantised
#   bad        bad input: one line naming the file, status 1, no output
#   examples   every example previews without a word
#   atlas      an editor's sheet imported, shown as the editor shows it
#              (--import QUORVEL_IMPORT)
#   big        a 240,000-frame description (--gen GEN_DESCRIPTION)
#   doc        the README's GIF is what the build makes (--made, --doc)
#   page       index.html in headless Chromium (--chromium BIN)
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image

BOX = (255, 48, 48, 255)
MIRRORED = (48, 160, 255, 255)
ORIGIN = (0, 208, 0, 255)
MISSING_FILL = (255, 192, 192, 255)
MISSING_INK = (192, 0, 0, 255)

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print('FAIL:', what)
    return ok


def run(args, **kw):
    try:
        p = subprocess.run(args, capture_output=True, text=True, **kw)
    except subprocess.TimeoutExpired:
        return None, '', f'timed out after {kw["timeout"]} s'
    return p.returncode, p.stdout, p.stderr


def preview(opts, description, out, *extra):
    return run([opts.preview, '--out', out, *extra, description])


def write(path, text):
    with open(path, 'w') as f:
        f.write(text)
    return path


def gif_frames(path):
    """The frames as RGBA images, their delays in hundredths, and whether
    the GIF loops."""
    im = Image.open(path)
    check(im.format == 'GIF', f'{path} is a GIF')
    frames, delays = [], []
    for i in range(im.n_frames):
        im.seek(i)
        delays.append(round(im.info.get('duration', 0) / 10))
        frames.append(im.convert('RGBA'))
    return frames, delays, 'loop' in im.info


def header(w, h, bpp=4):
    return (f'Symbol t\nPictureSizePixels {w} {h}\nPictureSizeBytes {w * h * bpp // 8}\n'
            f'PictureBPP {bpp}\nPosition 0 0 0\nBoundingBox 0 0 1\n')


# ---------------------------------------------------------------------------
# Timeline: which frames one cycle shows, for how many ticks, and whether it
# starts over. Each case: name, animations after the header, the animation
# previewed, the ticks of each frame shown, loops.
TIMELINE = [
    ('a loop of two', 'Animation 0\nFrame 0 4\nFrame 1 4\nNext 0 0\n', 0, [4, 4], True),
    ('into the middle of another loop',
     'Animation 0\nFrame 0 4\nFrame 1 4\nNext 0\nAnimation 1\nFrame 2 10\nNext 0 1\n', 1, [10, 4, 4], True),
    ('played once: Next 255 255', 'Animation 0\nFrame 0 3\nFrame 1 5\nNext 255 255\n', 0, [3, 5], False),
    ('a Next pair outside the set stops', 'Animation 0\nFrame 0 7\nNext 3 0\n', 0, [7], False),
    ('a frame beyond the named animation stops', 'Animation 0\nFrame 0 2\nNext 1 5\nAnimation 1\nFrame 1 9\nNext 1\n',
     0, [2], False),
    ('delays of 0 are never shown',
     'Animation 0\nFrame 0 0\nFrame 1 5\nFrame 2 0\nFrame 3 7\nNext 0 0\n', 0, [5, 7], True),
    ('a chain of animations back to the first',
     'Animation 0\nFrame 0 1\nNext 1\nAnimation 1\nFrame 1 1\nFrame 2 255\nNext 2\nAnimation 2\nFrame 3 13\nNext 0\n',
     0, [1, 1, 255, 13], True),
    ('a frame that holds on itself', 'Animation 0\nFrame 0 30\nNext 0\n', 0, [30], True),
    ('one tick frames', 'Animation 0\n' + 'Frame 0 1\n' * 7 + 'Next 0\n', 0, [1] * 7, True),
]

# Delays by hand: 4 ticks at 60 Hz are 6.67 hundredths, rounded on the
# running total; 1 tick at 144 Hz is 0.69.
BY_HAND = [
    ('a loop of two', 60, [7, 6]),
    ('a loop of two', 50, [8, 8]),
    ('into the middle of another loop', 60, [17, 6, 7]),
    ('one tick frames', 60, [2, 1, 2, 2, 1, 2, 2]),
    ('one tick frames', 30, [3, 4, 3, 3, 4, 3, 3]),
    ('one tick frames', 144, [1, 1, 1, 1, 1, 1, 1]),
]


def group_timeline(opts):
    work = opts.work
    for name, anims, k, ticks, loops in TIMELINE:
        d = write(os.path.join(work, 'case.a'), header(4, 2) + anims)
        for hz in (60, 50, 30, 144, 1):
            out = os.path.join(work, 'out')
            shutil.rmtree(out, ignore_errors=True)
            rc, _, err = preview(opts, d, out, '--tick-rate', str(hz))
            if not check(rc == 0 and err == '', f'{name} at {hz} Hz: status {rc}, {err!r}'):
                continue
            frames, delays, looping = gif_frames(os.path.join(out, f't_anim{k}.gif'))
            check(len(frames) == len(ticks), f'{name} at {hz} Hz: {len(frames)} frames, not {len(ticks)}')
            check(looping == loops, f'{name} at {hz} Hz: loops {looping}, not {loops}')
            check(all(x >= 1 for x in delays), f'{name} at {hz} Hz: a delay below 1: {delays}')
            # The running total stays within 10 ms of the true time (only
            # where a tick lasts at least a hundredth: shorter frames get 1).
            if hz <= 100:
                true_ms = 0.0
                for i, (t, d_) in enumerate(zip(ticks, delays)):
                    true_ms += t * 1000 / hz
                    given_ms = 10 * sum(delays[:i + 1])
                    check(abs(given_ms - true_ms) <= 10,
                          f'{name} at {hz} Hz: {given_ms} ms after frame {i}, truly {true_ms:.2f}')
            for case, at, expected in BY_HAND:
                if case == name and at == hz:
                    check(delays == expected, f'{name} at {hz} Hz: delays {delays}, not {expected}')

    # Nothing to show: the player stops at once; one empty frame, said so.
    d = write(os.path.join(work, 'none.a'), header(4, 2) + 'Animation 0\nFrame 0 0\nFrame 1 0\nNext 0\n')
    out = os.path.join(work, 'none')
    rc, _, err = preview(opts, d, out)
    frames, _, looping = gif_frames(os.path.join(out, 't_anim0.gif'))
    check(rc == 0 and 'animation 0 shows no frame' in err and len(frames) == 1 and not looping and
          frames[0].getextrema()[3] == (0, 0), f'delays of 0 only: status {rc}, {err!r}')

    # The cap: fewer frames, said on the error stream, never silently.
    d = write(os.path.join(work, 'cap.a'), header(4, 2) + 'Animation 0\n' + 'Frame 0 3\n' * 10 + 'Next 0\n')
    out = os.path.join(work, 'cap')
    rc, _, err = preview(opts, d, out, '--max-gif-frames', '4')
    frames, delays, looping = gif_frames(os.path.join(out, 't_anim0.gif'))
    check(rc == 0 and len(frames) == 4, f'--max-gif-frames 4: status {rc}, {len(frames)} frames')
    check('10 frames' in err and '--max-gif-frames' in err, f'--max-gif-frames 4 says so: {err!r}')


# ---------------------------------------------------------------------------
# Pixels: a 2 x 2 sheet of 4 x 3 cells drawn here, numbered row by row.
W, H = 4, 3


def cell_pixels(n):
    """Cell n: every pixel its own colour; one transparent pixel, one
    mostly opaque, one mostly transparent."""
    px = {}
    for y in range(H):
        for x in range(W):
            px[(x, y)] = (40 + 50 * n, 20 + 60 * x, 30 + 70 * y, 255)
    px[(1, 1)] = (0, 0, 0, 0)
    px[(2, 0)] = (px[(2, 0)][0], px[(2, 0)][1], px[(2, 0)][2], 200)
    px[(3, 2)] = (px[(3, 2)][0], px[(3, 2)][1], px[(3, 2)][2], 60)
    return px


def draw_sheet(path):
    sheet = Image.new('RGBA', (2 * W, 2 * H), (0, 0, 0, 0))
    for n in range(4):
        for (x, y), c in cell_pixels(n).items():
            sheet.putpixel(((n % 2) * W + x, (n // 2) * H + y), c)
    sheet.save(path)


PIXEL_SET = (header(W, H).replace('Position 0 0 0\nBoundingBox 0 0 1\n', '') +
             'Position 0 -2 -3\nPosition 1 3 2\n'
             'BoundingBox 0 -1 2\n'       # mirrored against 4: 1 .. 4
             'BoundingBox 1 0 1 12 6\n'   # mirrored against 12: 10 .. 11
             'Animation 0\nFrame 0 5\nFrame 2 5 1 1\nNext 0 0\n'
             'Animation 1\nFrame 9 3\nNext 255 255\n')
FRAMES = {  # (anim, frame): picture, position, box
    (0, 0): (0, (-2, -3), (-1, 2, 1, 4)),
    (0, 1): (2, (3, 2), (0, 1, 10, 11)),
    (1, 0): (9, (-2, -3), (-1, 2, 1, 4)),
}


def canvas_of(boxes, origin):
    xs, ys = [], []
    if origin:
        xs += [-2, 2]
        ys += [-2, 2]
    for _, (px, py), box in FRAMES.values():
        xs += [px, px + W - 1]
        ys += [py, py + H - 1]
        if boxes:
            xs += list(box)
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def expected_frame(key, boxes, origin, gif):
    x0, y0, w, h = canvas_of(boxes, origin)
    img = {}
    picture, (px, py), (l, r, ml, mr) = FRAMES[key]
    for (x, y), c in cell_pixels(picture).items():
        if gif:  # one bit of transparency: half opaque or more is opaque
            c = (0, 0, 0, 0) if c[3] < 128 else c[:3] + (255,)
        if c[3]:
            img[(px + x - x0, py + y - y0)] = c
    if boxes:
        for y in range(py, py + H):
            img[(l - x0, y - y0)] = img[(r - x0, y - y0)] = BOX
        for y in range(py + 1, py + H, 2):
            img[(ml - x0, y - y0)] = img[(mr - x0, y - y0)] = MIRRORED
    if origin:
        for d in range(-2, 3):
            img[(d - x0, -y0)] = img[(-x0, d - y0)] = ORIGIN
    return w, h, img


def same_pixels(actual, expected, scale, what):
    w, h, img = expected
    if not check(actual.size == (w * scale, h * scale), f'{what}: size {actual.size}, not {(w * scale, h * scale)}'):
        return
    bad = []
    for y in range(h * scale):
        for x in range(w * scale):
            want = img.get((x // scale, y // scale), (0, 0, 0, 0))
            got = actual.getpixel((x, y))
            if (want[3] == 0 and got[3] != 0) or (want[3] != 0 and got != want):
                bad.append(((x, y), got, want))
    check(not bad, f'{what}: {len(bad)} pixels differ, first {bad[:3]}')


def find(sheet, w, h, img):
    """Where the frame `img` stands in the contact sheet, alpha and all."""
    px = sheet.load()
    for top in range(sheet.size[1] - h + 1):
        for left in range(sheet.size[0] - w + 1):
            if all(px[left + x, top + y] == img.get((x, y), (0, 0, 0, 0))
                   for y in range(h) for x in range(w)):
                return left, top
    return None


def group_pixels(opts):
    work = opts.work
    sheet = os.path.join(work, 'sheet.png')
    draw_sheet(sheet)
    d = write(os.path.join(work, 't.a'), PIXEL_SET)
    for scale, flags in ((1, []), (3, []), (1, ['--no-boxes']), (2, ['--no-origin']), (1, ['--no-boxes', '--no-origin'])):
        boxes, origin = '--no-boxes' not in flags, '--no-origin' not in flags
        what = f'--scale {scale} {" ".join(flags)}'
        out = os.path.join(work, 'out')
        shutil.rmtree(out, ignore_errors=True)
        rc, _, err = preview(opts, d, out, '--sheet', sheet, '--scale', str(scale), '--boxes-from', 'origin', *flags)
        check(rc == 0, f'{what}: status {rc}: {err}')
        # Reported once, placed at the frame's picture.
        check(err.count('warning') == 1 and re.search(r't\.a:14:7: warning: picture 9 .*4 pictures', err),
              f'{what}: the missing picture is reported once: {err!r}')
        frames, _, _ = gif_frames(os.path.join(out, 't_anim0.gif'))
        check(len(frames) == 2, f'{what}: 2 frames')
        for i, f in enumerate(frames[:2]):
            same_pixels(f, expected_frame((0, i), boxes, origin, True), scale, f'{what}: GIF frame {i}')
        # The marked placeholder for picture 9, where the picture would be.
        frames, _, looping = gif_frames(os.path.join(out, 't_anim1.gif'))
        x0, y0, _, _ = canvas_of(boxes, origin)
        corner = frames[0].getpixel(((-2 - x0) * scale, (-3 - y0) * scale))
        inside = [frames[0].getpixel(((x - x0) * scale, (y - y0) * scale)) for x in range(-2, 2) for y in range(-3, 0)]
        check(corner == MISSING_INK and set(inside) - {BOX, MIRRORED, ORIGIN} <= {MISSING_FILL, MISSING_INK} and not looping,
              f'{what}: picture 9 as a marked placeholder, played once: {corner}')
        # The contact sheet keeps the pictures' alpha as it is.
        cs = Image.open(os.path.join(out, 't_sheet.png')).convert('RGBA')
        for key in ((0, 0), (0, 1)):
            w, h, img = expected_frame(key, boxes, origin, False)
            big = {(x, y): img[(x // scale, y // scale)] for x in range(w * scale) for y in range(h * scale)
                   if (x // scale, y // scale) in img}
            check(find(cs, w * scale, h * scale, big) is not None, f'{what}: frame {key} in the contact sheet')

    # Boxes counted from the picture's left edge move with the position.
    out = os.path.join(work, 'from')
    rc, _, err = preview(opts, d, out, '--sheet', sheet, '--no-origin', '--boxes-from', 'picture')
    frames, _, _ = gif_frames(os.path.join(out, 't_anim0.gif'))
    # Frame 1: picture at x 3, box 0..1 -> columns 3 and 4; canvas from x -3.
    x_lo = min(-2, -1 - 2, 3, 10 + 3)
    check(rc == 0 and frames[1].getpixel((3 - x_lo, 2 + 3)) == BOX and frames[1].getpixel((4 - x_lo, 2 + 3)) == BOX,
          f'--boxes-from picture: the edges move with the picture ({err})')

    # The editor's JSON in the hash form: the frames in the file's order, a
    # trimmed one placed where spriteSourceSize puts it in its picture.
    atlas = Image.new('RGBA', (6, 3), (0, 0, 0, 0))
    for (x, y), c in cell_pixels(1).items():
        atlas.putpixel((x, y), c)
    trimmed = {(0, 0): (250, 10, 10, 255), (1, 0): (10, 250, 10, 255), (0, 1): (10, 10, 250, 255),
               (1, 1): (250, 250, 10, 255)}
    for (x, y), c in trimmed.items():
        atlas.putpixel((4 + x, y), c)
    atlas.save(os.path.join(work, 'atlas.png'))
    frame = ('"frame": {{"x": {}, "y": 0, "w": {}, "h": {}}}, "rotated": false, "trimmed": {},'
             ' "spriteSourceSize": {{"x": {}, "y": {}, "w": {}, "h": {}}}, "sourceSize": {{"w": 4, "h": 3}},'
             ' "duration": 100')
    write(os.path.join(work, 'atlas.json'),
          '{"frames": {"b 0.png": {' + frame.format(0, 4, 3, 'false', 0, 0, 4, 3) + '}, "a 1.png": {' +
          frame.format(4, 2, 2, 'true', 1, 1, 2, 2) + '}}, "meta": {"image": "atlas.png"}}')
    d2 = write(os.path.join(work, 'atlas.a'), PIXEL_SET.replace('Frame 2 5 1 1', 'Frame 1 5'))
    out = os.path.join(work, 'atlas')
    rc, _, err = preview(opts, d2, out, '--atlas', os.path.join(work, 'atlas.json'), '--no-boxes', '--no-origin')
    check(rc == 0, f'--atlas: status {rc}: {err}')
    frames, _, _ = gif_frames(os.path.join(out, 't_anim0.gif'))
    x0, y0, _, _ = canvas_of(False, False)
    first = {(x, y): frames[0].getpixel((x - 2 - x0, y - 3 - y0)) for x in range(W) for y in range(H)}
    want = {k: (c if c[3] >= 128 else (0, 0, 0, 0))[:3] + ((255,) if c[3] >= 128 else (0,))
            for k, c in cell_pixels(1).items()}
    check(all(first[k] == want[k] or (want[k][3] == 0 and first[k][3] == 0) for k in want),
          '--atlas: the first frame of the file is picture 0')
    second = {(x, y): frames[1].getpixel((x - 2 - x0, y - 3 - y0)) for x in range(W) for y in range(H)}
    check(all(second[(1 + x, 1 + y)] == c for (x, y), c in trimmed.items()) and
          all(second[k][3] == 0 for k in second if (k[0] - 1, k[1] - 1) not in trimmed),
          f'--atlas: the trimmed frame at its place in the picture: {second}')

    # meta.image as another machine wrote it: the path as written when it is
    # there, else its last component beside the JSON.
    with open(os.path.join(out, 't_anim0.gif'), 'rb') as f:
        made = f.read()
    os.makedirs(os.path.join(work, 'sub'), exist_ok=True)
    Image.new('RGBA', (6, 3), (9, 9, 9, 255)).save(os.path.join(work, 'sub', 'atlas.png'))
    with open(os.path.join(work, 'atlas.json')) as f:
        text = f.read()
    for image, same in (('C:\\export\\atlas.png', True), ('../art/atlas.png', True),
                        ('/nowhere/atlas.png', True), ('sub/atlas.png', False)):
        write(os.path.join(work, 'moved.json'), text.replace('"atlas.png"', json.dumps(image)))
        o2 = os.path.join(work, 'moved')
        shutil.rmtree(o2, ignore_errors=True)
        rc, _, err = preview(opts, d2, o2, '--atlas', os.path.join(work, 'moved.json'), '--no-boxes', '--no-origin')
        got = open(os.path.join(o2, 't_anim0.gif'), 'rb').read() if rc == 0 else b''
        check(rc == 0 and 'error' not in err and (got == made) == same,
              f'--atlas with meta.image {image!r}: status {rc}, {err!r}, ' +
              ('the sheet beside the JSON' if got == made else 'another picture'))

    # Animation names (the comment on an Animation line): on the page, and
    # under each row's number in the contact sheet; the GIFs do not change.
    named = write(os.path.join(work, 'named.a'), PIXEL_SET.replace('Animation 0\n', 'Animation 0 // run & <jump>\n'))
    plain_out, named_out = os.path.join(work, 'plain'), os.path.join(work, 'named')
    rc1, _, err1 = preview(opts, d, plain_out, '--sheet', sheet)
    rc2, _, err2 = preview(opts, named, named_out, '--sheet', sheet)
    with open(os.path.join(named_out, 'index.html')) as f:
        heads = re.findall(r'<h2>(.*?)</h2>', f.read())
    check(rc1 == rc2 == 0 and heads == ['Animation 0: run &amp; &lt;jump&gt;', 'Animation 1'],
          f'names on the page: {heads} ({err2})')
    for g in ('t_anim0.gif', 't_anim1.gif'):
        check(open(os.path.join(plain_out, g), 'rb').read() == open(os.path.join(named_out, g), 'rb').read(),
              f'a name changes {g}')
    ink = (32, 32, 32, 255)
    a = Image.open(os.path.join(plain_out, 't_sheet.png')).convert('RGBA')
    b = Image.open(os.path.join(named_out, 't_sheet.png')).convert('RGBA')
    # The first row: the name widens the head column; its ink below A0.
    row = b.size[1] // 2
    dark_a = sum(1 for y in range(row) for x in range(a.size[0]) if a.getpixel((x, y)) == ink)
    dark_b = sum(1 for y in range(row) for x in range(b.size[0]) if b.getpixel((x, y)) == ink)
    check(b.size[0] > a.size[0] and b.size[1] == a.size[1] and dark_b > dark_a,
          f'the name in the contact sheet: {a.size} -> {b.size}, ink {dark_a} -> {dark_b}')

    # Without a sheet: placeholders of the picture's size, the index in them.
    out = os.path.join(work, 'none')
    rc, _, err = preview(opts, d, out, '--no-boxes', '--no-origin')
    frames, _, _ = gif_frames(os.path.join(out, 't_anim0.gif'))
    x0, y0 = -2, -3
    opaque = [(x, y) for y in range(frames[0].size[1]) for x in range(frames[0].size[0])
              if frames[0].getpixel((x, y))[3]]
    xs, ys = [p[0] for p in opaque], [p[1] for p in opaque]
    check(rc == 0 and err == '' and (min(xs), min(ys), max(xs), max(ys)) == (-2 - x0, -3 - y0, 1 - x0, -1 - y0),
          f'placeholders: a picture of 4 x 3 at the position ({err})')


def group_device(opts):
    """--device: the pictures as the device shows them, through the
    pictures' own conversion: each colour as the palette format keeps it,
    the tiles' order undone, and what the format cannot hold refused."""
    work = opts.work
    sheet = os.path.join(work, 'sheet.png')
    draw_sheet(sheet)
    d = write(os.path.join(work, 't.a'), PIXEL_SET.replace('Frame 9 3', 'Frame 3 3'))
    plain = os.path.join(work, 'plain')
    rc, _, err = preview(opts, d, plain, '--sheet', sheet, '--no-boxes', '--no-origin')
    check(rc == 0, f'the plain preview: {err}')

    def w5(v):
        return (v >> 3) << 3 | (v >> 3) >> 2

    def w6(v):
        return (v >> 2) << 2 | (v >> 2) >> 4
    # The description's PictureBPP 4 cannot hold the sheet's 40 colours: the
    # depth given where the device would store 8 bits.
    formats = [  # options, what the device shows of an opaque colour
        (['--device', '--bpp', '8'], lambda c: (w5(c[0]), w5(c[1]), w5(c[2]))),
        (['--bpp', '16', '--palette', 'rgb565'], lambda c: (w5(c[0]), w6(c[1]), w5(c[2]))),
        (['--palette', 'rgb24', '--bpp', '8'], lambda c: c[:3]),
        (['--bpp', '8', '--palette', 'rgb24', '--tiles', '2x3'], lambda c: c[:3]),
    ]
    for args, shown in formats:
        out = os.path.join(work, 'device')
        shutil.rmtree(out, ignore_errors=True)
        # Alpha 128 and above opaque, as the GIF's one bit of transparency.
        rc, _, err = preview(opts, d, out, '--sheet', sheet, '--no-boxes', '--no-origin', '--alpha-threshold', '128',
                             *args)
        if not check(rc == 0 and err == '', f'--device {args}: status {rc}, {err!r}'):
            continue
        for g in ('t_anim0.gif', 't_anim1.gif'):
            want, _, _ = gif_frames(os.path.join(plain, g))
            got, _, _ = gif_frames(os.path.join(out, g))
            bad = [(i, x, y) for i, (a, b) in enumerate(zip(want, got)) for y in range(a.size[1]) for x in range(a.size[0])
                   if (a.getpixel((x, y))[3] == 0) != (b.getpixel((x, y))[3] == 0) or
                   (a.getpixel((x, y))[3] and b.getpixel((x, y))[:3] != shown(a.getpixel((x, y))))]
            check(len(want) == len(got) and not bad, f'--device {args}: {g}: {len(bad)} pixels differ, first {bad[:3]}')

    # What the device cannot show is refused, with the sheet named; nothing
    # is written.
    for name, args, status, line in (
            ('more colours than 2 bits hold', ['--sheet', sheet, '--bpp', '2', '--alpha-threshold', '128'], 1,
             r'sheet\.png.*colours'),
            ('semi-transparent pixels', ['--sheet', sheet, '--device'], 1, r'sheet\.png'),
            ('no sheet', ['--device'], 1, r't\.a: error: --device .*--sheet'),
            ('a depth the device has not', ['--sheet', sheet, '--bpp', '3'], 2, r"--bpp"),
    ):
        out = os.path.join(work, 'bad')
        shutil.rmtree(out, ignore_errors=True)
        rc, _, err = run([opts.preview, '--out', out, *args, d])
        check(rc == status and re.search(line, err) and not os.path.exists(out), f'--device, {name}: status {rc}, {err!r}')


def group_colours(opts):
    """More than 255 colours: quantised to one palette, close to the
    sheet's; transparency kept."""
    work = opts.work
    sheet = Image.new('RGBA', (24, 24), (0, 0, 0, 0))
    for y in range(24):
        for x in range(24):
            if (x + y) % 7:
                sheet.putpixel((x, y), (x * 10, y * 10, (x * y) % 256, 255))
    sheet.save(os.path.join(work, 'many.png'))
    colours = len(set(c for c in sheet.getdata() if c[3]))
    check(colours > 256, f'the test sheet has {colours} colours')
    d = write(os.path.join(work, 'many.a'), header(24, 24).replace('Position 0 0 0', 'Position 0 -12 -12') +
              'Animation 0\nFrame 0 5\nNext 0\n')
    out = os.path.join(work, 'out')
    rc, _, err = preview(opts, d, out, '--sheet', os.path.join(work, 'many.png'), '--no-boxes', '--no-origin')
    check(rc == 0 and err == '', f'many colours: status {rc}, {err!r}')
    im = Image.open(os.path.join(out, 't_anim0.gif'))
    check(len(im.getpalette()) // 3 <= 256, 'many colours: one palette of at most 256')
    frame = im.convert('RGBA')
    worst = 0
    for y in range(24):
        for x in range(24):
            want, got = sheet.getpixel((x, y)), frame.getpixel((x, y))
            if not check((want[3] == 0) == (got[3] == 0), f'many colours: transparency at {(x, y)}'):
                return
            if want[3]:
                worst = max(worst, max(abs(want[i] - got[i]) for i in range(3)))
    print('many colours: largest difference in a channel', worst)
    check(worst <= 48, f'many colours: a pixel is {worst} off in a channel')
    # The contact sheet is not quantised: every colour as it was.
    cs = Image.open(os.path.join(out, 't_sheet.png')).convert('RGBA')
    check(len(set(c for c in cs.getdata() if c[3])) >= colours, 'many colours: the contact sheet keeps them')


# ---------------------------------------------------------------------------
# Bad input: each case one line naming the file, status 1, no file left
# under an output name (nor a temporary).
def png_bytes(img, fault=None, indexed=False):
    """The RGBA image as a PNG of 8 bits a channel written here, each row
    unfiltered in its own IDAT chunk, with a fault in its last rows, or as
    an indexed PNG of the same pixels (read whole by the preview)."""
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    w, h = img.size
    px = list(img.getdata())
    colours = sorted(set(px))
    raw = b''
    for y in range(h):
        row = px[y * w:(y + 1) * w]
        data = bytes(colours.index(c) for c in row) if indexed else b''.join(bytes(c) for c in row)
        raw += bytes([5 if fault == 'filter' and y == h - 1 else 0]) + data
    if fault == 'short':
        raw = raw[:len(raw) * 2 // 3]
    z = zlib.compress(raw)
    if fault == 'sum':
        z = z[:-1] + bytes([z[-1] ^ 1])
    out = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 3 if indexed else 6, 0, 0, 0))
    if indexed:
        out += chunk(b'PLTE', b''.join(bytes(c[:3]) for c in colours))
        out += chunk(b'tRNS', bytes(c[3] for c in colours))
    parts = [z[i:i + 64] for i in range(0, len(z), 64)]
    for i, part in enumerate(parts):
        c = chunk(b'IDAT', part)
        if fault == 'crc' and i == len(parts) - 1:
            c = c[:-1] + bytes([c[-1] ^ 1])
        out += c
    return out + chunk(b'IEND', b'')


def group_bad(opts):
    work = opts.work
    good = os.path.join(work, 'good.png')
    draw_sheet(good)  # 8 x 6: four 4 x 3 pictures
    # A set of picture 0 alone, so that the sheet's lower band is only
    # checked, never drawn: a fault there fails the run all the same.
    first = write(os.path.join(work, 'first.a'), header(W, H) + 'Animation 0\nFrame 0 5\nNext 0 0\n')
    # Its warning for a picture past the sheet's is held until the sheet is
    # found sound: a run that fails on it says only why.
    beyond = write(os.path.join(work, 'beyond.a'), header(W, H) + 'Animation 0\nFrame 0 5\nFrame 7 5\nNext 0 0\n')
    for fault in ('filter', 'sum', 'crc', 'short'):
        with open(os.path.join(work, f'late_{fault}.png'), 'wb') as f:
            f.write(png_bytes(Image.open(good).convert('RGBA'), fault))
    d = write(os.path.join(work, 't.a'), PIXEL_SET)
    write(os.path.join(work, 'text.png'), 'not a picture\n')
    with open(good, 'rb') as f:
        png = f.read()
    with open(os.path.join(work, 'cut.png'), 'wb') as f:
        f.write(png[:len(png) // 2])
    # The signature and the header, then a chunk that claims 400 MB in a
    # file of a few bytes: refused before anything is taken for it.
    with open(os.path.join(work, 'claims.png'), 'wb') as f:
        f.write(png[:33] + (400 << 20).to_bytes(4, 'big') + b'tEXtabc')
    Image.new('RGBA', (3, 3)).save(os.path.join(work, 'small.png'))
    Image.new('RGBA', (10, 3)).save(os.path.join(work, 'ten.png'))
    Image.new('RGBA', (8, 4)).save(os.path.join(work, 'tall.png'))
    write(os.path.join(work, 'file'), 'x')
    write(os.path.join(work, 'broken.json'), '{"frames": [')
    def one_frame(name, x, y, w, h, image='good.png', second=None):
        rect = '{{"frame": {{"x": {}, "y": {}, "w": {}, "h": {}}}, "rotated": false, "trimmed": false,' \
               ' "spriteSourceSize": {{"x": 0, "y": 0, "w": 4, "h": 3}}, "sourceSize": {{"w": 4, "h": 3}},' \
               ' "duration": 100}}'
        frames = [rect.format(0, 0, 4, 3)] if second else []
        frames.append(rect.format(x, y, w, h))
        write(os.path.join(work, name), '{"frames": [' + ', '.join(frames) + '], "meta": {"image": ' +
              json.dumps(image) + '}}')
    one_frame('outside.json', 6, 0, 4, 3)
    # Edges past the int range: the sums wrap in 32 bits and looked inside.
    one_frame('huge.json', 1, 1, 2147483647, 2147483647)
    one_frame('wide_frame.json', 1, 0, 2147483647, 3, second=True)
    one_frame('tall_frame.json', 0, 2147483000, 4, 2147483000)
    one_frame('far.json', 2147483647, 0, 4, 3)
    # meta.image where neither it nor its last component is.
    one_frame('lost.json', 0, 0, 4, 3, image='C:\\art\\lost.png')
    write(os.path.join(work, 'bad.a'), header(4, 3) + 'Animation 0\nFrame 0\n')
    write(os.path.join(work, 'wide.a'), header(40000, 2) + 'Animation 0\nFrame 0 1\nNext 0\n')
    os.makedirs(os.path.join(work, 'taken', 'index.html'), exist_ok=True)
    out = os.path.join(work, 'out')
    cases = [  # name, arguments, status, what the line says
        ('no such sheet', ['--sheet', os.path.join(work, 'none.png'), d], 1, r'none\.png: error: No such file'),
        ('not a PNG', ['--sheet', os.path.join(work, 'text.png'), d], 1, r'text\.png: error: not a readable PNG'),
        ('a PNG cut short', ['--sheet', os.path.join(work, 'cut.png'), d], 1, r'cut\.png: error: not a readable PNG'),
        ('a chunk longer than the file', ['--sheet', os.path.join(work, 'claims.png'), d], 1,
         r'claims\.png: error: not a readable PNG file \(a chunk runs past the end of the file\)'),
        ('smaller than a cell', ['--sheet', os.path.join(work, 'small.png'), d], 1,
         r'small\.png: error: .*3x3.*smaller than one 4x3'),
        ('width not a multiple', ['--sheet', os.path.join(work, 'ten.png'), d], 1,
         r'ten\.png: error: .*10x3.*not a whole number of 4x3'),
        ('height not a multiple', ['--sheet', os.path.join(work, 'tall.png'), d], 1, r'tall\.png: error: .*8x4'),
        ('malformed JSON', ['--atlas', os.path.join(work, 'broken.json'), d], 1, r'broken\.json'),
        ('a rectangle outside the sheet', ['--atlas', os.path.join(work, 'outside.json'), d], 1,
         r'outside\.json:\d+:\d+: error: frames\[0\]\.frame'),
        ('a rectangle past the int range', ['--atlas', os.path.join(work, 'huge.json'), d], 1,
         r'huge\.json:\d+:\d+: error: frames\[0\]\.frame: .*2147483647x2147483647 is not inside the 8x6 sheet'),
        ('a width past the int range', ['--atlas', os.path.join(work, 'wide_frame.json'), d], 1,
         r'wide_frame\.json:\d+:\d+: error: frames\[1\]\.frame: .*not inside'),
        ('a height past the int range', ['--atlas', os.path.join(work, 'tall_frame.json'), d], 1,
         r'tall_frame\.json:\d+:\d+: error: frames\[0\]\.frame: .*not inside'),
        ('a left edge at the end of the int range', ['--atlas', os.path.join(work, 'far.json'), d], 1,
         r'far\.json:\d+:\d+: error: frames\[0\]\.frame: .*not inside'),
        ('meta.image found nowhere', ['--atlas', os.path.join(work, 'lost.json'), d], 1,
         r'lost\.json: error: meta\.image: .*lost\.png.*--sheet'),
        ('a bad filter below the pictures named', ['--sheet', os.path.join(work, 'late_filter.png'), first], 1,
         r'late_filter\.png: error: not a readable PNG file \(bad adaptive filter value\)'),
        ('a wrong sum below the pictures named', ['--sheet', os.path.join(work, 'late_sum.png'), first], 1,
         r'late_sum\.png: error: not a readable PNG file \(IDAT: incorrect data check\)'),
        ('a wrong CRC below the pictures named', ['--sheet', os.path.join(work, 'late_crc.png'), first], 1,
         r'late_crc\.png: error: not a readable PNG file \(IDAT: CRC error\)'),
        ('rows missing below the pictures named', ['--sheet', os.path.join(work, 'late_short.png'), first], 1,
         r'late_short\.png: error: not a readable PNG file'),
        ('a late fault, a warning held', ['--sheet', os.path.join(work, 'late_sum.png'), beyond], 1,
         r'late_sum\.png: error: not a readable PNG file \(IDAT: incorrect data check\)'),
        ('the description is rejected', [os.path.join(work, 'bad.a')], 1, r'bad\.a:.*error: '),
        ('no such description', [os.path.join(work, 'none.a')], 1, r'none\.a: No such file'),
        ('a canvas too wide for a GIF', ['--scale', '2', os.path.join(work, 'wide.a')], 1,
         r'wide\.a: error: .*canvas would be \d+x\d+ pixels, too large'),
    ]
    for name, args, status, line in cases:
        shutil.rmtree(out, ignore_errors=True)
        rc, _, err = run([opts.preview, '--out', out, *args], timeout=20)
        lines = err.splitlines()
        # The compiler's messages may be several lines, each FILE:...: error:
        compiler = name in ('the description is rejected', 'no such description')
        one = len(lines) == 1 or (compiler and all(l.startswith(args[-1]) for l in lines))
        check(rc == status and lines and one and re.search(line, lines[0]), f'{name}: status {rc}, {err!r}')
        left = os.listdir(out) if os.path.exists(out) else []
        check(left == [], f'{name}: files left: {left}')

    # Sound, the same sheet read a band at a time and its lower band only
    # checked, or read whole (indexed), makes the same files.
    made = []
    for name, data in (('plain.png', png_bytes(Image.open(good).convert('RGBA'))),
                       ('indexed.png', png_bytes(Image.open(good).convert('RGBA'), indexed=True))):
        with open(os.path.join(work, name), 'wb') as f:
            f.write(data)
        o = os.path.join(work, 'sound_' + name)
        rc, _, err = run([opts.preview, '--out', o, '--sheet', os.path.join(work, name), first])
        check(rc == 0 and err == '', f'{name}: status {rc}, {err!r}')
        made.append({n: open(os.path.join(o, n), 'rb').read() for n in sorted(os.listdir(o))})
    check(made[0] == made[1] and len(made[0]) == 3, f'a sheet read in bands or whole: {sorted(made[0])}')

    # The GIFs' images are encoded ahead, while the grid is read, with the
    # colours of its first band: kept when the other bands bring none, made
    # again when one does. Either way the files are those of the same cells
    # given as an atlas, which is read whole first.
    six = write(os.path.join(work, 'six.a'), header(W, H) + 'Animation 0\n' +
                ''.join(f'Frame {n} 5\n' for n in range(6)) + 'Next 0 0\n')
    cells = ', '.join('{{"frame": {{"x": {}, "y": {}, "w": {}, "h": {}}}, "rotated": false, "trimmed": false, '
                      '"spriteSourceSize": {{"x": 0, "y": 0, "w": {}, "h": {}}}, "sourceSize": {{"w": {}, "h": {}}}, '
                      '"duration": 100}}'.format((n % 2) * W, (n // 2) * H, W, H, W, H, W, H) for n in range(6))
    for case, late in (('no colour after the first band', (0, 200, 0, 255)),
                       ('a colour in the last band only', (0, 0, 250, 255))):
        img = Image.new('RGBA', (2 * W, 3 * H), (0, 0, 0, 0))
        for n in range(6):
            x, y = (n % 2) * W, (n // 2) * H
            img.putpixel((x + n % W, y), (200, 0, 0, 255))
            img.putpixel((x, y + 1), (0, 200, 0, 255) if n < 4 else late)
        tag = case.split()[1]
        grid = os.path.join(work, f'three_bands_{tag}.png')
        img.save(grid)
        write(os.path.join(work, f'three_bands_{tag}.json'), '{"frames": [' + cells + '], "meta": {"image": ' +
              json.dumps(os.path.basename(grid)) + '}}')
        files = []
        for how in ('--sheet', '--atlas'):
            o = os.path.join(work, f'ahead_{tag}{how}')
            given = grid if how == '--sheet' else grid[:-4] + '.json'
            rc, _, err = run([opts.preview, '--out', o, '--no-boxes', '--no-origin', how, given, six])
            check(rc == 0 and err == '', f'{case}, {how}: status {rc}, {err!r}')
            files.append({n: open(os.path.join(o, n), 'rb').read() for n in sorted(os.listdir(o))})
        check(files[0] == files[1] and len(files[0]) == 3, f'{case}: the grid and the atlas give other files')
        frames, _, _ = gif_frames(os.path.join(work, f'ahead_{tag}--sheet', 't_anim0.gif'))
        colours = {c for f in frames for c in f.convert('RGBA').getdata() if c[3] == 255}
        check(late in colours, f'{case}: {late} not in the GIF')

    # Folders that cannot be written.
    # Each names the file or folder and the system's reason.
    in_way = f"quorvel-preview: cannot make the folder '{os.path.join(work, 'file')}': Not a directory\n"
    for name, o in (('the output folder is a file', os.path.join(work, 'file')),
                    ('under a file', os.path.join(work, 'file', 'sub'))):
        rc, _, err = run([opts.preview, '--out', o, d])
        check(rc == 1 and err == in_way, f'{name}: status {rc}, {err!r}')
    taken = os.path.join(work, 'taken')
    rc, _, err = run([opts.preview, '--out', taken, d])
    check(rc == 1 and err == f"quorvel-preview: cannot write '{taken}/index.html': Is a directory\n",
          f'a folder where index.html goes: status {rc}, {err!r}')
    check(not [n for n in os.listdir(taken) if n.startswith('.')], f'temporaries left: {os.listdir(taken)}')

    # A wrong command line: one line and the way to help, status 2, nothing
    # written.
    for args in (['--scale', '0', d], ['--tick-rate', 'x', d], ['--bogus', d], [d], ['--out', out],
                 ['--boxes-from', 'left', '--out', out, d]):
        shutil.rmtree(out, ignore_errors=True)
        rc, _, err = run([opts.preview, *args])
        check(rc == 2 and err.startswith('quorvel-preview: ') and err.endswith("\nTry 'quorvel-preview --help'.\n")
              and err.count('\n') == 2 and not os.path.exists(out), f'{args}: status {rc}, {err!r}')


# ---------------------------------------------------------------------------
def group_examples(opts):
    ex = os.path.join(opts.src, 'examples')
    for name in sorted(n for n in os.listdir(ex) if n.endswith('.a')):
        out = os.path.join(opts.work, name)
        sheet = os.path.join(ex, name[:-2] + '.png')
        extra = ['--sheet', sheet] if os.path.exists(sheet) else []
        rc, _, err = preview(opts, os.path.join(ex, name), out, '--scale', '2', *extra)
        check(rc == 0 and err == '', f'{name}: status {rc}, {err!r}')
        gifs = sorted(n for n in os.listdir(out) if n.endswith('.gif'))
        check(gifs and os.path.exists(os.path.join(out, 'index.html')), f'{name}: {os.listdir(out)}')
        for g in gifs:
            frames, _, _ = gif_frames(os.path.join(out, g))
            check(frames and all(f.size == frames[0].size for f in frames), f'{name}: {g}')
        sheets = [n for n in os.listdir(out) if n.endswith('_sheet.png')]
        check(len(sheets) == 1 and Image.open(os.path.join(out, sheets[0])).size[0] > 0, f'{name}: {sheets}')
    # Drawn as the game counts them, every example's boxes and their mirrored
    # pairs lie on its pictures: on placeholders, which fill the picture,
    # the opaque pixels of a frame span the picture's width exactly.
    for name in sorted(n for n in os.listdir(ex) if n.endswith('.a')):
        with open(os.path.join(ex, name)) as f:
            width = int(re.search(r'PictureSizePixels\s+(\d+)', f.read()).group(1))
        out = os.path.join(opts.work, 'boxes_' + name)
        rc, _, err = preview(opts, os.path.join(ex, name), out, '--no-origin')
        for g in sorted(n for n in os.listdir(out) if n.endswith('.gif')):
            frames, _, _ = gif_frames(os.path.join(out, g))
            for i, f in enumerate(frames):
                box = f.getchannel('A').getbbox()
                check(rc == 0 and box and box[2] - box[0] == width,
                      f'{name}: {g} frame {i}: the opaque columns {box} are not the picture\'s {width}')

    # The editor's sheet of the bat, through the JSON reader, gives the
    # same pictures as the grid.
    if os.path.exists(os.path.join(ex, 'bat.json')):
        a, b = os.path.join(opts.work, 'grid'), os.path.join(opts.work, 'atlas')
        preview(opts, os.path.join(ex, 'bat.a'), a, '--sheet', os.path.join(ex, 'bat.png'))
        rc, _, err = preview(opts, os.path.join(ex, 'bat.a'), b, '--atlas', os.path.join(ex, 'bat.json'))
        with open(os.path.join(a, 'bat_anim0.gif'), 'rb') as f, open(os.path.join(b, 'bat_anim0.gif'), 'rb') as g:
            check(rc == 0 and f.read() == g.read(), f'bat.json: the same pictures as bat.png ({err})')


# ---------------------------------------------------------------------------
# An editor's sheet imported and previewed with its own JSON: each tag's GIF
# shows the pictures the editor shows, in its order and at its times. The
# pictures are told apart by their pixels at the place their pivot gives.
AW, AH = 6, 5
ATLAS_MS = [70, 45, 110, 35, 90, 130, 55, 5000]  # none a whole number of ticks; 5000 is over 255 at 60 Hz
# The origin slice's keys: from frame, bounds x and y, pivot x and y.
ATLAS_ORIGIN = [(0, 1, 0, 2, 4), (3, 0, 1, 2, 2), (6, 2, 0, 1, 5)]
ATLAS_TAGS = [  # name, from, to, direction, repeat (as the editor writes it, or a number)
    ('walk', 0, 3, 'forward', None),
    ('back', 2, 6, 'reverse', None),
    ('bounce', 1, 4, 'pingpong', None),
    ('hit', 5, 6, 'reverse', '2'),
    ('land', 0, 2, 'pingpong_reverse', 3),
    ('rest', 7, 7, 'forward', None),
    ('once', 3, 4, 'forward', '0'),  # 0 loops
]
# Where each frame's rectangle lies in the PNG: its slot, frames out of
# order, one pixel of opaque filler between slots.
ATLAS_LAYOUTS = {'array': (8, [3, 0, 6, 1, 7, 2, 5, 4]), 'hash': (3, [4, 7, 0, 2, 5, 1, 6, 3])}
FILLER = (255, 0, 255, 255)


def atlas_cell(n):
    """Picture n: its own colours and its own holes."""
    px = {}
    for y in range(AH):
        for x in range(AW):
            hole = (x + 2 * y + n) % 5 == 0 or (n == x and y == 0)
            px[(x, y)] = (0, 0, 0, 0) if hole else (20 + 29 * n, 60 + 40 * (x % 3), 40 + 50 * (y % 4), 255)
    return px


def editor_sequence(first, last, direction, repeat):
    """The sheet frames the editor shows for a tag: once through when it
    repeats n times, else one round of its loop."""
    up = list(range(first, last + 1))
    sweep = up[::-1] if direction in ('reverse', 'pingpong_reverse') else up
    n = int(repeat or 0)
    if direction.startswith('pingpong'):
        if not n:
            return sweep + sweep[-2:0:-1]
        seq = list(sweep)
        for i in range(1, n):
            seq += (sweep[::-1] if i % 2 else sweep)[1:]
        return seq
    return sweep * max(n, 1)


def atlas_place(n):
    """Picture n's top-left corner from the origin: minus the pivot of the
    key in effect at frame n."""
    key = [k for k in ATLAS_ORIGIN if k[0] <= n][-1]
    return -(key[1] + key[3]), -(key[2] + key[4])


def write_atlas(work, form):
    cols, slots = ATLAS_LAYOUTS[form]
    rows = (len(slots) + cols - 1) // cols
    png = Image.new('RGBA', (cols * (AW + 1) + 1, rows * (AH + 1) + 1), FILLER)
    frames = []
    for n, slot in enumerate(slots):
        x0, y0 = 1 + (slot % cols) * (AW + 1), 1 + (slot // cols) * (AH + 1)
        for (x, y), c in atlas_cell(n).items():
            png.putpixel((x0 + x, y0 + y), c)
        frames.append({'frame': {'x': x0, 'y': y0, 'w': AW, 'h': AH}, 'rotated': False, 'trimmed': False,
                       'spriteSourceSize': {'x': 0, 'y': 0, 'w': AW, 'h': AH}, 'sourceSize': {'w': AW, 'h': AH},
                       'duration': ATLAS_MS[n]})
    png.save(os.path.join(work, form + '.png'))
    if form == 'hash':  # keyed by names whose sorted order is not the frames' order
        frames = {f'{chr(ord("z") - n)} {n}.png': f for n, f in enumerate(frames)}
    else:
        for n, f in enumerate(frames):
            f['filename'] = f'sprite {n}.ase'
    tags = []
    for name, first, last, direction, repeat in ATLAS_TAGS:
        tags.append({'name': name, 'from': first, 'to': last, 'direction': direction, 'color': '#000000ff'})
        if repeat is not None:
            tags[-1]['repeat'] = repeat
    keys = [{'frame': f, 'bounds': {'x': bx, 'y': by, 'w': 3, 'h': 3}, 'pivot': {'x': px, 'y': py}}
            for f, bx, by, px, py in ATLAS_ORIGIN]
    meta = {'app': 'a pixel-art editor', 'image': form + '.png', 'format': 'RGBA8888',
            'size': {'w': png.size[0], 'h': png.size[1]}, 'frameTags': tags,
            'slices': [{'name': 'origin', 'color': '#0000ffff', 'keys': keys}]}
    return write(os.path.join(work, form + '.json'), json.dumps({'frames': frames, 'meta': meta}, indent=1))


def shown_picture(frame, canvas_x, canvas_y):
    """The pictures whose pixels stand, alone, at their place in a GIF frame."""
    px = frame.load()
    found = []
    for n in range(len(ATLAS_MS)):
        left, top = atlas_place(n)
        left -= canvas_x
        top -= canvas_y
        cell = atlas_cell(n)
        ok = True
        for y in range(frame.size[1]):
            for x in range(frame.size[0]):
                want = cell.get((x - left, y - top), (0, 0, 0, 0))
                got = px[x, y]
                if (want[3] == 0 and got[3] != 0) or (want[3] != 0 and got != want):
                    ok = False
                    break
            if not ok:
                break
        if ok:
            found.append(n)
    return found


def merged(timeline):
    """(picture, ms) with a picture held over several frames made one."""
    out = []
    for n, ms in timeline:
        if out and out[-1][0] == n:
            out[-1] = (n, out[-1][1] + ms)
        else:
            out.append((n, ms))
    return out


def group_atlas(opts):
    work = opts.work
    places = [atlas_place(n) for n in range(len(ATLAS_MS))]
    canvas_x, canvas_y = min(p[0] for p in places), min(p[1] for p in places)
    canvas = (max(p[0] for p in places) + AW - canvas_x, max(p[1] for p in places) + AH - canvas_y)
    for form in ATLAS_LAYOUTS:
        sheet = write_atlas(work, form)
        for hz in (60, 50, 30):
            what = f'{form} form at {hz} Hz'
            d = os.path.join(work, f'{form}_{hz}.a')
            out = os.path.join(work, f'{form}_{hz}')
            rc, _, err = run([opts.importer, '--tick-rate', str(hz), '--symbol', 't', '-o', d, sheet])
            if not check(rc == 0 and err == '', f'{what}: quorvel-import status {rc}, {err!r}'):
                continue
            rc, _, err = preview(opts, d, out, '--tick-rate', str(hz), '--atlas', sheet, '--no-boxes', '--no-origin')
            if not check(rc == 0 and err == '', f'{what}: quorvel-preview status {rc}, {err!r}'):
                continue
            # One GIF for each tag, in the tags' order.
            gifs = sorted(n for n in os.listdir(out) if n.endswith('.gif'))
            check(len(gifs) == len(ATLAS_TAGS), f'{what}: {len(gifs)} GIFs for {len(ATLAS_TAGS)} tags')
            seen = 0
            for k, (tag, first, last, direction, repeat) in enumerate(ATLAS_TAGS):
                name = f'{what}, tag {tag!r} ({direction}, repeat {repeat})'
                gif = os.path.join(out, f't_anim{k}.gif')
                if not check(os.path.exists(gif), f'{name}: no {gif}'):
                    continue
                frames, delays, _ = gif_frames(gif)
                loop = Image.open(gif).info.get('loop')
                shown = []
                for i, f in enumerate(frames):
                    if not check(f.size == canvas, f'{name}: GIF frame {i} is {f.size}, not {canvas}'):
                        break
                    found = shown_picture(f, canvas_x, canvas_y)
                    if not check(len(found) == 1, f'{name}: GIF frame {i} shows no one picture of the sheet ({found})'):
                        break
                    shown.append((found[0], 10 * delays[i]))
                    seen += 1
                else:
                    want = merged([(n, ATLAS_MS[n]) for n in editor_sequence(first, last, direction, repeat)])
                    got = merged(shown)
                    check([n for n, _ in got] == [n for n, _ in want],
                          f'{name}: pictures {[n for n, _ in got]}, the editor shows {[n for n, _ in want]}')
                    # Each picture's start, and the end, within half a tick of
                    # the import and half a hundredth of the GIF.
                    slack = 500 / hz + 5 + 1e-6
                    t_got = t_want = 0
                    for i, ((_, ms_got), (_, ms_want)) in enumerate(zip(got, want)):
                        t_got += ms_got
                        t_want += ms_want
                        check(abs(t_got - t_want) <= slack,
                              f'{name}: picture {i} ends at {t_got} ms, in the editor at {t_want} ms')
                    # Played n times and stopped, or round and round.
                    once = int(repeat or 0) > 0
                    check(loop is None if once else loop == 0,
                          f'{name}: GIF loop count {loop}, {"played once" if once else "looping"} in the editor')
            print(f'{what}: {seen} GIF frames matched to the sheet')

        # The JSON itself as the description: imported in process with the
        # import's defaults, its own pictures shown; the same files as the
        # import's description previewed with --atlas.
        d = os.path.join(work, f'{form}_plain.a')
        rc, _, err = run([opts.importer, '-o', d, sheet])
        two, one = os.path.join(work, f'{form}_two'), os.path.join(work, f'{form}_one')
        rc2, _, err2 = preview(opts, d, two, '--atlas', sheet, '--scale', '2')
        rc1, _, err1 = preview(opts, sheet, one, '--scale', '2')
        names = sorted(os.listdir(two)) if rc2 == 0 else []
        check(rc == rc1 == rc2 == 0 and err1 == '' and names and sorted(os.listdir(one)) == names and
              all(open(os.path.join(one, n), 'rb').read() == open(os.path.join(two, n), 'rb').read()
                  for n in names if n != 'index.html'),
              f'{form} form as the description: status {rc1}, {err1!r}, {sorted(os.listdir(one)) if rc1 == 0 else []}')

    # A sheet that cannot be imported: the import's one message, no file.
    bad = write(os.path.join(work, 'bad.json'), '{"frames": [], "meta": {}}')
    out = os.path.join(work, 'bad')
    rc, _, err = preview(opts, bad, out)
    check(rc == 1 and len(err.splitlines()) == 1 and err.startswith(bad + ':') and not os.path.exists(out),
          f'a sheet without frames as the description: status {rc}, {err!r}')


def group_big(opts):
    d = os.path.join(opts.work, 'big.a')
    with open(d, 'w') as f:
        subprocess.run([opts.gen, '240000'], stdout=f, check=True)
    out = os.path.join(opts.work, 'out')
    start = time.monotonic()
    rc, _, err = preview(opts, d, out)
    took = time.monotonic() - start
    print(f'quorvel-preview of a 240000-frame description: {took:.2f} s')
    check(rc == 0, f'big: status {rc}: {err}')
    check('--max-gif-frames' in err and '--max-sheet-frames' in err, f'big: the caps are said: {err!r}')
    im = Image.open(os.path.join(out, 'bench_anim7.gif'))
    check(im.n_frames == 2000, f'big: {im.n_frames} GIF frames, not the cap of 2000')
    Image.open(os.path.join(out, 'bench_sheet.png')).load()

    # A large sheet of tiny pictures: only the 256 a frame can name are cut
    # (a cell each of the 67 M took 4.5 GB).
    sheet = os.path.join(opts.work, 'tiny.png')
    Image.new('RGBA', (8192, 8192), (10, 20, 30, 255)).save(sheet)
    d = write(os.path.join(opts.work, 'tiny.a'), header(1, 1, 8) + 'Animation 0\nFrame 0 1\nFrame 255 1\nNext 0\n')
    out = os.path.join(opts.work, 'tiny')
    start = time.monotonic()
    child = subprocess.Popen([opts.preview, '--out', out, '--sheet', sheet, d], stderr=subprocess.PIPE, text=True)
    err = child.stderr.read()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    mb = usage.ru_maxrss / 1024
    print(f'8192 x 8192 sheet of 1 x 1 pictures: {time.monotonic() - start:.2f} s, {mb:.0f} MB at most')
    check(child.returncode == 0 and err == '' and mb < 1024,
          f'a sheet of 67 M pictures: status {child.returncode}, {mb:.0f} MB, {err!r}')

    # Large frames: fewer of them, and said so.
    d = write(os.path.join(opts.work, 'large.a'), header(700, 700, 1) + 'Animation 0\n' + 'Frame 0 1\n' * 1000 + 'Next 0\n')
    out = os.path.join(opts.work, 'large')
    start = time.monotonic()
    rc, _, err = preview(opts, d, out, '--max-sheet-frames', '2', '--no-boxes')
    print(f'1000 frames of 700 x 700: {time.monotonic() - start:.2f} s')
    im = Image.open(os.path.join(out, 't_anim0.gif'))
    check(rc == 0 and 'fewer for frames this large' in err and im.n_frames < 1000,
          f'large frames: status {rc}, {im.n_frames} frames, {err!r}')


def group_doc(opts):
    with open(opts.made, 'rb') as f, open(opts.doc, 'rb') as g:
        same = f.read() == g.read()
    check(same, f'{opts.doc} is not what the build makes; to update it: cp {opts.made} {opts.doc}')
    frames, delays, loops = gif_frames(opts.doc)
    check(len(frames) == 2 and delays == [7, 6] and loops, f'{opts.doc}: the bat flying at 60 Hz: {delays}')


# ---------------------------------------------------------------------------
# The page: every image loads in Chromium (checked on a copy that reports
# them; the page itself has no script), and a screenshot.
def chromium(opts, url, *flags):
    profile = tempfile.mkdtemp(prefix='quorvel-chromium-')
    try:
        args = [opts.chromium, '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', f'--user-data-dir={profile}',
                '--virtual-time-budget=10000', *flags, url]
        if os.geteuid() == 0:
            args.insert(1, '--no-sandbox')
        return run(args, timeout=120)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


REPORT = ('<script>window.addEventListener("load", function () {'
          ' var broken = [];'
          ' for (const i of document.images) if (!i.complete || i.naturalWidth == 0) broken.push(i.getAttribute("src"));'
          ' document.body.setAttribute("data-images", document.images.length);'
          ' document.body.setAttribute("data-broken", broken.join(" ")); });</script>')


def images_of(opts, folder):
    with open(os.path.join(folder, 'index.html')) as f:
        page = f.read()
    write(os.path.join(folder, 'check.html'), page.replace('</body>', REPORT + '</body>'))
    rc, dom, err = chromium(opts, 'file://' + os.path.join(folder, 'check.html'), '--dump-dom')
    os.remove(os.path.join(folder, 'check.html'))
    m = re.search(r'<body data-images="(\d+)" data-broken="([^"]*)"', dom)
    if not check(rc == 0 and m, f'chromium on {folder}: status {rc}, {err[-500:]}'):
        return None, None
    return int(m.group(1)), m.group(2).split()


def group_page(opts):
    ex = os.path.join(opts.src, 'examples')
    out = os.path.join(opts.work, 'hero')
    rc, _, err = preview(opts, os.path.join(ex, 'hero.a'), out, '--scale', '3')
    check(rc == 0, f'hero: {err}')
    with open(os.path.join(out, 'index.html')) as f:
        page = f.read()
    check('<script' not in page and 'hero.a' in page and '60 ticks a second' in page,
          'the page: no script, the name and the tick rate')
    check(not re.search(r'(src|href)="(https?:|//|/)', page), 'the page: only files beside it')
    images, broken = images_of(opts, out)
    # Two animations: each its GIF and its row of the sheet.
    check(images == 4 and broken == [], f'the page: {images} images, broken {broken}')
    shot = os.path.join(opts.work, 'hero_page.png')
    rc, _, err = chromium(opts, 'file://' + os.path.join(out, 'index.html'), f'--screenshot={shot}',
                          '--window-size=1200,900', '--hide-scrollbars')
    check(rc == 0 and Image.open(shot).size == (1200, 900), f'screenshot: status {rc}')
    print('screenshot:', shot)
    # The check itself sees a missing image.
    os.remove(os.path.join(out, 'hero_anim1.gif'))
    images, broken = images_of(opts, out)
    check(broken == ['hero_anim1.gif'], f'a missing GIF is seen as broken: {broken}')


def main():
    p = argparse.ArgumentParser()
    p.add_argument('group')
    p.add_argument('--preview', required=True)
    p.add_argument('--src', required=True)
    p.add_argument('--work', required=True)
    p.add_argument('--gen')
    p.add_argument('--import', dest='importer')
    p.add_argument('--made')
    p.add_argument('--doc')
    p.add_argument('--chromium')
    opts = p.parse_args()
    shutil.rmtree(opts.work, ignore_errors=True)
    os.makedirs(opts.work)
    opts.work = os.path.abspath(opts.work)
    globals()['group_' + opts.group](opts)
    if failures:
        print(f'{len(failures)} failed')
        sys.exit(1)
    print('ok')


if __name__ == '__main__':
    main()
