#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The player's figures, each on one line "NAME: VALUE (target ...)":
#   - the steps of one quorvel_player_advance, worst case over the
#     adversarial sets of tests/play/bound_test.c (many positions and
#     boxes, animations without frames, long chains and loops, loops of
#     delays 0, up to ULONG_MAX ticks), as "3 x frames + C";
#   - instructions per sprite per tick, two sprites played tick by tick
#     (advance by 1, then read the frame shown), gcc -O2 on this machine,
#     from callgrind: the run of 20,000 ticks less the run of 10,000, over
#     the 20,000 sprite-ticks between them;
#   - bytes the reader and player add to a Cortex-M0 program at -Os (start,
#     advance by the ticks passed, frame, position, box, with what they pull
#     in from the C library and libgcc), against the same program without
#     them.
#   bench/player_figures.sh [--check] [QUORVEL]
# QUORVEL is the compiler, by default the first of build/bench, build/test
# and build/release that has one. A figure whose tools are missing prints
# "not measured (...)". With --check the status is 1 when a figure
# measured misses its target (the play_figures test).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
check=0 missed=0
if [ "${1:-}" = --check ]; then
  check=1
  shift
fi
quorvel=${1:-}
if [ -z "$quorvel" ]; then
  for b in build/bench build/test build/release; do
    [ -x "$b/quorvel" ] && { quorvel=$b/quorvel; break; }
  done
fi
[ -x "$quorvel" ] || { echo "player_figures.sh: no compiler; build one or name it" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sets in a file of their own, as a game's build compiles them, so that
# the reader does not see their bytes.
for a in hero walker; do
  { echo "typedef unsigned char u8;"; "$quorvel" "examples/$a.a"
    echo "const unsigned long ${a}_set_size = sizeof ${a}_set;"; } > "$work/${a}_set.c"
done

# Steps: the bound test counts them and prints the worst case.
gcc -std=c99 -O2 -I "$src/include" -I "$src/tests/play" -o "$work/bound" tests/play/bound_test.c
steps=$("$work/bound" --figure) || missed=1
echo "player steps per advance, worst case: $(tail -n 1 <<< "$steps") (target at most 3 x frames + a constant)"

# Instructions per sprite-tick.
cat > "$work/ticks.c" << 'EOF'
#include "quorvel/anim_set.h"
#include <stdlib.h>

extern const unsigned char hero_set[], walker_set[];
extern const unsigned long hero_set_size, walker_set_size;

int main(int argc, char **argv)
{
  unsigned long ticks = argc > 1 ? strtoul(argv[1], 0, 10) : 0, t;
  quorvel_set s[2];
  quorvel_player p[2];
  quorvel_frame f;
  unsigned sum = 0;
  int i;
  s[0] = quorvel_set_of(hero_set, hero_set_size);
  s[1] = quorvel_set_of(walker_set, walker_set_size);
  quorvel_player_start(s[0], &p[0], 0, 0);
  quorvel_player_start(s[1], &p[1], 1, 0);
  for (t = 0; t < ticks; t++)
    for (i = 0; i < 2; i++) {
      quorvel_player_advance(s[i], &p[i], 1);
      if (quorvel_player_frame(s[i], &p[i], &f))
        sum += f.picture;
    }
  return (int)(sum & 1);
}
EOF
if command -v valgrind > /dev/null; then
  gcc -O2 -I "$src/include" -I "$work" -o "$work/ticks" "$work/ticks.c" "$work/hero_set.c" "$work/walker_set.c"
  i1=$(bench/instructions "$work/ticks" 10000)
  i2=$(bench/instructions "$work/ticks" 20000)
  awk -v a="$i1" -v b="$i2" 'BEGIN {
    printf "player instructions per sprite-tick: %.1f (target at most 40)\n", (b - a) / 20000
    exit (b - a) / 20000 > 40 }' || missed=1
else
  echo "player instructions per sprite-tick: not measured (no valgrind)"
fi

# Bytes on a Cortex-M0.
cat > "$work/device.c" << 'EOF'
#include "quorvel/anim_set.h"

extern const unsigned char hero_set[];
extern const unsigned long hero_set_size;
volatile int sink;
volatile unsigned long elapsed;
const unsigned char *volatile sink_set;

int main(void)
{
  sink_set = hero_set;
#ifdef PLAYER
  {
    quorvel_set s = quorvel_set_of(hero_set, hero_set_size);
    quorvel_player p;
    quorvel_frame f;
    quorvel_box b;
    int x, y;
    quorvel_player_start(s, &p, 0, 0);
    for (;;) {
      sink = quorvel_player_advance(s, &p, elapsed);
      if (quorvel_player_frame(s, &p, &f))
        sink = (int)f.picture;
      if (quorvel_player_position(s, &p, &x, &y))
        sink = x + y;
      if (quorvel_player_box(s, &p, &b))
        sink = b.left + b.right;
    }
  }
#endif
  for (;;)
    sink = 0;
}
EOF
if command -v arm-none-eabi-gcc > /dev/null; then
  device=(-mcpu=cortex-m0 -mthumb -Os -ffunction-sections -fdata-sections -nostartfiles -Wl,-e,main -Wl,--gc-sections
      -I "$src/include" -I "$work")
  arm-none-eabi-gcc "${device[@]}" -o "$work/without" "$work/device.c" "$work/hero_set.c"
  arm-none-eabi-gcc "${device[@]}" -DPLAYER -o "$work/with" "$work/device.c" "$work/hero_set.c"
  bytes() { arm-none-eabi-size -A "$1" | awk '$1 ~ /^\.(text|rodata|data)/ { n += $2 } END { print n }'; }
  extra=$(arm-none-eabi-nm "$work/with" | awk '$3 ~ /^(memcpy|memset|__aeabi_|__udiv|__div)/ { printf " %s", $3 }')
  added=$(( $(bytes "$work/with") - $(bytes "$work/without") ))
  echo "player bytes on a Cortex-M0 at -Os: $added (target at most 1200${extra:+; pulls in$extra})"
  [ "$added" -le 1200 ] || missed=1
else
  echo "player bytes on a Cortex-M0 at -Os: not measured (no arm-none-eabi-gcc)"
fi
[ $check = 0 ] || exit $missed
