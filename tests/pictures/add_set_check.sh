#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# quorvel_add_set(... PICTURES): installs Quorvel into a temporary prefix
# and builds tests/pictures/game against it with each generator at hand.
# The pictures are made in the build, agree with the set (the game finds
# every frame's picture), are made again when the sheet's PNG or JSON
# changes and only then (also the PNG that meta.image names after the
# artist changed it, without configuring again; so does the preview), and
# a broken sheet fails the build with its message, placed in the JSON.
#   add_set_check.sh SOURCE_DIR QUORVEL_BUILD_DIR WORK_DIR
set -euo pipefail
src=$1 build=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }
cmake --install "$build" --prefix "$work/prefix" > /dev/null

# Each generator, and Ninja for a game that asks for an older CMake (its
# policies are older, quorvel_add_set's steps the same).
generators=("Unix Makefiles")
command -v ninja > /dev/null && generators+=(Ninja "Ninja, CMake 3.16")
for run in "${generators[@]}"; do
  gen=${run%%,*}
  w="$work/${run//[ ,.]/_}"
  mkdir -p "$w"
  cp -r "$src/tests/pictures/game" "$w/game"
  cp "$src/tests/pictures/device_main.c" "$src/examples/moth.json" "$src/examples/moth.png" \
    "$src/examples/bat.a" "$src/examples/bat.png" "$w/game/"
  [ "$run" = "$gen" ] || sed -i 's/^cmake_minimum_required(VERSION 3.25)/cmake_minimum_required(VERSION 3.16)/' \
    "$w/game/CMakeLists.txt"
  cmake -G "$gen" -S "$w/game" -B "$w/build" -DCMAKE_PREFIX_PATH="$work/prefix" > "$w/configure.log" 2>&1 ||
    { cat "$w/configure.log"; fail "$run: configure"; }
  step() { cmake --build "$w/build" -v > "$w/build.log" 2>&1; }
  ran() { grep -c "quorvel-pictures\"\? " "$w/build.log" || true; }
  step || { cat "$w/build.log"; fail "$run: the game does not build"; }
  [ "$(ran)" = 2 ] || { cat "$w/build.log"; fail "$run: the pictures were not made for both sprites"; }
  "$w/build/show" > "$w/first.txt" || fail "$run: the game finds no picture of a frame"
  grep -q "^bat 5 " "$w/first.txt" || fail "$run: the bat's pictures: $(head -1 "$w/first.txt")"
  out="$w/build/show_quorvel"
  grep -q "^Frame 2 6 1 " "$out/moth.a" || fail "$run: the description does not index the pictures as stored"
  grep -q "8 x 8 (row by row" "$out/moth_pictures.c" || fail "$run: PICTURE_OPTIONS not given"

  step || fail "$run: the second build"
  [ "$(ran)" = 0 ] || fail "$run: the pictures made again with nothing changed"
  touch "$w/game/moth.png"
  step || fail "$run: after the PNG was touched"
  [ "$(ran)" = 1 ] || fail "$run: the pictures not made again when the PNG changed"
  touch "$w/game/moth.json"
  step || fail "$run: after the JSON was touched"
  [ "$(ran)" = 1 ] || fail "$run: the pictures not made again when the JSON changed"
  step || fail "$run: the build after"
  [ "$(ran)" = 0 ] || fail "$run: the pictures made again with nothing changed"

  # The artist changes a colour: the game shows another picture.
  recolour() {
    /usr/bin/python3 - "$1" "$2" <<'PY' || exit 77
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGBA")
im.putpixel((16 + 3, 3), tuple(int(c) for c in sys.argv[2].split(",")))
im.save(sys.argv[1])
PY
  }
  preview_sheet=$(ls "$out"/moth_preview/*_sheet.png 2> /dev/null || true)
  seen() { [ -z "$preview_sheet" ] || cksum < "$preview_sheet"; }
  seen > "$w/first.preview"
  recolour "$w/game/moth.png" 255,255,0,255
  step || { cat "$w/build.log"; fail "$run: after a new colour"; }
  "$w/build/show" > "$w/second.txt"
  ! cmp -s "$w/first.txt" "$w/second.txt" || fail "$run: the game shows the old pictures"

  # meta.image names another picture, then that one changes: the pictures
  # and the preview follow it, the old one no longer counts.
  cp "$w/game/moth.png" "$w/game/moth_night.png"
  recolour "$w/game/moth_night.png" 0,0,255,255
  sed -i 's/"image": "moth.png"/"image": "moth_night.png"/' "$w/game/moth.json"
  step || { cat "$w/build.log"; fail "$run: after meta.image changed"; }
  [ "$(ran)" = 1 ] || fail "$run: the pictures not made again when meta.image changed"
  "$w/build/show" > "$w/third.txt"
  ! cmp -s "$w/second.txt" "$w/third.txt" || fail "$run: the game shows the pictures of the old meta.image"
  seen > "$w/third.preview"
  [ -z "$preview_sheet" ] || ! cmp -s "$w/first.preview" "$w/third.preview" ||
    fail "$run: the preview shows the pictures of the old meta.image"
  recolour "$w/game/moth_night.png" 0,255,0,255
  step || { cat "$w/build.log"; fail "$run: after the new picture changed"; }
  [ "$(ran)" = 1 ] || { cat "$w/build.log"; fail "$run: the pictures not made again when meta.image's new PNG changed"; }
  "$w/build/show" > "$w/fourth.txt"
  ! cmp -s "$w/third.txt" "$w/fourth.txt" || fail "$run: the game shows the new PNG as it was"
  seen > "$w/fourth.preview"
  [ -z "$preview_sheet" ] || ! cmp -s "$w/third.preview" "$w/fourth.preview" ||
    fail "$run: the preview shows the new PNG as it was"
  # Ninja keeps only the last run's depfile; CMake's Makefiles add each
  # run's inputs to the earlier ones (a build too many, never one too few).
  if [ "$gen" = Ninja ]; then
    touch "$w/game/moth.png"
    step || fail "$run: after the old PNG was touched"
    [ "$(ran)" = 0 ] || fail "$run: the pictures made again for the PNG meta.image no longer names"
    if grep -q 'quorvel-preview"\? ' "$w/build.log"; then fail "$run: previewed again for the PNG meta.image no longer names"; fi
  fi

  # A frame outside the sheet: the build fails with the message.
  sed -i 's/"x": 64, "y": 0, "w": 16/"x": 72, "y": 0, "w": 16/' "$w/game/moth.json"
  if step; then fail "$run: a broken sheet builds"; fi
  grep -q 'moth.json:6:45: error: frames\[4\].frame: the rectangle 72,0 16 x 8 is not inside the 80 x 8 sheet' "$w/build.log" ||
    { cat "$w/build.log"; fail "$run: no message in the build log"; }
  echo "$run: ok"
done
