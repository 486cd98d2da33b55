#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# quorvel-preview against gifsicle, wall clock: the preview of 200 and 2,000
# frames of 128x128 pictures (the GIF, the contact sheet and the page)
# beside gifsicle only assembling the same frames, each already encoded in
# a file of its own (the preview's GIF exploded), into one looping GIF.
# Numbered placeholders, the measure the target is set on; and beside them
# a sheet of 256 pictures where Python's Pillow can draw one, whose PNG is
# decoded in the preview's run (libpng's decoding of the 1,664 rows that
# hold the 200 pictures alone takes about as long as gifsicle's whole run).
# Lines "NAME: VALUE (target ...)" for bench/run.
#   bench/preview_figures.sh QUORVEL_PREVIEW
set -euo pipefail
preview=$1
command -v gifsicle > /dev/null || { echo "quorvel-preview vs gifsicle: not measured (no gifsicle)"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# medians_ms A -- B: the median wall times of A and of B in milliseconds,
# over 9 runs of each taken in turn (A, B, A, B...), so that the machine's
# changing load falls on both alike.
medians_ms() {
  local a=() b=() i t0 t1 ta=() tb=()
  while [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  for i in 1 2 3 4 5 6 7 8 9; do
    t0=$(date +%s%N); "${a[@]}" > /dev/null 2>&1; t1=$(date +%s%N)
    ta+=($(( (t1 - t0) / 1000 )))
    t0=$(date +%s%N); "${b[@]}" > /dev/null 2>&1; t1=$(date +%s%N)
    tb+=($(( (t1 - t0) / 1000 )))
  done
  echo "$(printf '%s\n' "${ta[@]}" | sort -n | sed -n 5p | awk '{ printf "%.1f", $1 / 1000 }')" \
    "$(printf '%s\n' "${tb[@]}" | sort -n | sed -n 5p | awk '{ printf "%.1f", $1 / 1000 }')"
}

for n in 200 2000; do
  {
    printf 'Symbol bench\nPictureSizePixels 128 128\nPictureSizeBytes 16384\nPictureBPP 8\n'
    printf 'Position 0 -64 -128\nBoundingBox 0 32 95\nAnimation 0\n'
    for ((i = 0; i < n; i++)); do echo "Frame $((i % 256)) 4"; done
    echo 'Next 0 0'
  } > "$work/p$n.a"
done
sheet=()
if /usr/bin/python3 -c 'import PIL' 2> /dev/null; then
  /usr/bin/python3 - "$work/sheet.png" <<'PY'
import random, sys
from PIL import Image, ImageDraw
random.seed(1)
W = 128
sheet = Image.new('RGBA', (16 * W, 16 * W), (0, 0, 0, 0))
d = ImageDraw.Draw(sheet)
pal = [(random.randrange(256), random.randrange(256), random.randrange(256), 255) for _ in range(24)]
for n in range(256):
    cx, cy, a = (n % 16) * W + 64, (n // 16) * W + 70, (n % 16) * 4
    d.ellipse([cx - 30, cy - 40, cx + 30, cy + 30], fill=pal[n % 5], outline=pal[5])
    d.rectangle([cx - 20 + a // 4, cy + 20, cx - 10 + a // 4, cy + 55], fill=pal[6 + n % 3])
    d.rectangle([cx + 10 - a // 4, cy + 20, cx + 20 - a // 4, cy + 55], fill=pal[6 + (n + 1) % 3])
    d.ellipse([cx - 15, cy - 25, cx - 5, cy - 15], fill=pal[10])
    d.ellipse([cx + 5, cy - 25, cx + 15, cy - 15], fill=pal[10])
    d.line([cx - 40, cy - a // 2, cx + 40, cy + a // 2], fill=pal[12 + n % 8], width=3)
sheet.save(sys.argv[1])
PY
  sheet=(--sheet "$work/sheet.png")
fi

# figure N WHAT TARGET ARGS...: one line; TARGET is "(target ...)" or empty.
figure() {
  local n=$1 what=$2 target=$3
  shift 3
  local out=$work/out-$n
  rm -rf "$out" "$work/frames"
  "$preview" "$@" --out "$out" "$work/p$n.a" 2> /dev/null
  mkdir "$work/frames"
  (cd "$work/frames" && gifsicle --explode "$out/bench_anim0.gif")
  local ms gifs
  read -r ms gifs < <(medians_ms "$preview" "$@" --out "$out" "$work/p$n.a" -- \
    gifsicle --loopcount=forever "$work"/frames/bench_anim0.gif.* -o "$work/assembled.gif")
  awk -v n="$n" -v what="$what" -v p="$ms" -v g="$gifs" -v bytes="$(wc -c < "$out/bench_anim0.gif")" -v t="$target" 'BEGIN {
    printf "quorvel-preview, %s frames of 128x128%s, vs gifsicle assembling them: %.2fx, %s ms vs %s ms, GIF %d bytes%s\n",
      n, what, p / g, p, g, bytes, t != "" ? " " t : "" }'
}
for n in 200 2000; do
  figure $n ", placeholders" "(target at most 1.2x)"
done
if [ ${#sheet[@]} -gt 0 ]; then
  for n in 200 2000; do
    figure $n " from a 2048x2048 sheet, its PNG decoded in the run" "" "${sheet[@]}"
  done
fi
