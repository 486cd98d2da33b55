#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# quorvel_add_set with a sprite sheet: installs Quorvel into a temporary
# prefix and builds tests/import/sheet_game against it, the sheet imported
# and compiled in the build's step; the game plays the editor's animations.
# A broken sheet fails the build with the import's message and leaves no
# set behind.
#   add_set_check.sh SOURCE_DIR QUORVEL_BUILD_DIR WORK_DIR
set -euo pipefail
src=$1 build=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" > /dev/null
cp -r "$src/tests/import/sheet_game" "$work/game"
cp "$src/examples/moth.json" "$work/game/"
# The lint warns about "Next 255 255" until it knows the one-shot idiom
# (the reader defines QUORVEL_STOP then): till then only shown.
grep -q QUORVEL_STOP "$src/include/quorvel/anim_set.h" || sed -i 's/LINT_WERROR/LINT/' "$work/game/CMakeLists.txt"
game() {
  cmake -S "$work/game" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" > "$work/build.log" 2>&1 &&
    cmake --build "$work/build" >> "$work/build.log" 2>&1
}
game || { cat "$work/build.log"; fail "the game does not build"; }
# fly: 0 1 2 3 2 1, 6 ticks each, looping; hit: 4 for 18 ticks, then stops.
six() { for p in "$@"; do printf ' %s %s %s %s %s %s' "$p" "$p" "$p" "$p" "$p" "$p"; done; }
expected="animation 0:$(six 0 1 2 3 2 1 0 1 2 | cut -c1-100) (playing)
animation 1:$(for i in $(seq 50); do printf ' 4'; done) (stopped)"
[ "$("$work/build/play")" = "$expected" ] || { "$work/build/play"; fail "the game plays something else"; }
sets="$work/build/play_quorvel"
grep -q 'Generated from "moth.json" by Quorvel' "$sets/moth_set.c" || fail "the set does not name its sheet"

# A broken sheet: the build fails with the message, no set is left.
sed -i 's/"duration": 300/"duration": "300"/' "$work/game/moth.json"
if game; then fail "a broken sheet builds"; fi
grep -q 'moth.json:6:217: error: frames\[4\].duration: expected a positive number, found "300"' "$work/build.log" ||
  { cat "$work/build.log"; fail "no import message in the build log"; }
[ ! -e "$sets/moth_set.c" ] || fail "a set is left after a broken sheet"
echo ok
