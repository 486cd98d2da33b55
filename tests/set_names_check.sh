#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Animation names through quorvel-set: the header's constants compile
# without a warning as C and C++ with each compiler given and agree with
# the set the game reads; names change neither the text nor the wrapper;
# a header without names has only the count; names that cannot each have
# their constant fail the step at their places and leave no file.
#   set_names_check.sh QUORVEL_SET INCLUDE_DIR WORK_DIR COMPILER...
set -u
qs=$1 include=$2 work=$3
shift 3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failed=0
bad() { echo "FAIL $case: $*"; failed=1; }

# describe NAME...: one animation for each argument, named by it ("-" for none)
describe() {
  printf 'Symbol hero\nPictureSizePixels 8 8\nPictureSizeBytes 32\nPictureBPP 4\nPosition 0 0 0\nBoundingBox 0 0 7\n'
  local k=0 a
  for a in "$@"; do
    if [ "$a" = - ]; then printf 'Animation %d\n' $k; else printf 'Animation %d // %s\n' $k "$a"; fi
    printf 'Frame %d 1\n' $k
    k=$((k + 1))
  done
}

case=named
mkdir named plain
describe idle - 'Run fast!' $'l\xc3\xa4uft' '*/ x /*' -- > named/hero.a
describe - - - - - - > plain/hero.a
"$qs" -C named hero.a o 2> err.txt || bad "status $?: $(cat err.txt)"
[ ! -s err.txt ] || bad "said: $(cat err.txt)"
"$qs" -C plain hero.a o 2> err.txt || bad "plain: status $?: $(cat err.txt)"
for f in hero_set.c hero_set_u8.c; do
  cmp -s named/o/$f plain/o/$f || bad "$f differs with names"
done
grep -q '^  hero_anim_l_uft = 3, /\* "l'$'\xc3\xa4''uft" \*/$' named/o/hero_set.h || bad "no constant for l\xc3\xa4uft"

case=plain
# Without names the header is the declarations and the count alone.
enum=$(sed -n '/^enum {$/,/^};$/p' plain/o/hero_set.h)
[ "$enum" = $'enum {\n  hero_anim_count = 6\n};' ] || bad "the constants: $enum"

cat > game.c << 'EOF'
#include "quorvel/anim_set.h"
#include "hero_set.h"

/* Constant expressions, as a switch or an array size needs them. */
typedef char idle_is_0[hero_anim_idle == 0 ? 1 : -1];
typedef char run_is_2[hero_anim_Run_fast == 2 ? 1 : -1];
typedef char x_is_4[hero_anim_x == 4 ? 1 : -1];
static const char *const titles[hero_anim_count] = {"idle", "", "run", "walk", "x", ""};

int main(void)
{
  quorvel_set set = quorvel_set_of(hero_set, hero_set_size);
  quorvel_player p;
  quorvel_frame f;
  if (quorvel_anims_num(set) != hero_anim_count || titles[hero_anim_l_uft][0] != 'w')
    return 1;
  if (!quorvel_player_start(set, &p, hero_anim_Run_fast, 0) || !quorvel_player_frame(set, &p, &f))
    return 1;
  return f.picture == hero_anim_Run_fast ? 0 : 1; /* each animation shows its own picture */
}
EOF
flags=(-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wundef -Werror -I "$include" -I named/o)
ran=0
for cc in "$@"; do
  name=$(basename "$cc")
  case=compile-$name
  case $name in
  *++*) lang=(-x c++ -std=c++11 -Wold-style-cast -Wzero-as-null-pointer-constant) ;;
  *) lang=(-x c -std=c99) ;;
  esac
  # The game compiles the wrapper with the same compiler, in its own unit.
  if ! "$cc" "${lang[@]}" "${flags[@]}" -o "$name" game.c named/o/hero_set_u8.c \
    2> cc.txt; then
    bad "does not compile cleanly: $(cat cc.txt)"
    continue
  fi
  ./"$name" || bad "the constants disagree with the set"
  ran=$((ran + 1))
done
[ $ran -gt 0 ] || { case=compilers; bad "no compiler given"; }

# refused NAME... then the expected error lines: status 1, those lines and
# the step's own, and no file left from the run before.
refused() {
  local expected=$1
  shift
  describe "$@" > r/hero.a
  "$qs" r/hero.a r/o 2> err.txt
  local status=$?
  [ $status = 1 ] || bad "status $status"
  printf '%s\nquorvel-set: r/hero.a: no set written (animation names that give no constant of their own)\n' \
    "$expected" | cmp -s - err.txt || bad "said: $(cat err.txt)"
  [ -z "$(ls -A r/o)" ] || bad "left $(ls -A r/o)"
}
mkdir r
case=duplicate
describe - > r/hero.a && "$qs" r/hero.a r/o || bad "the good run before"
refused "r/hero.a:9:16: error: animation 1's name 'run-fast' gives hero_anim_run_fast, as animation 0's name 'run fast' does: the set's header cannot declare it for both; rename one of them
r/hero.a:7:16: note: animation 0 is named here" 'run fast' run-fast
case=count
refused "r/hero.a:9:16: error: animation 1's name 'count' gives hero_anim_count, which the set's header declares as the number of animations: rename the animation" idle count

[ $failed = 0 ] && echo "names: the constants compile cleanly with $ran compilers"
exit $failed
