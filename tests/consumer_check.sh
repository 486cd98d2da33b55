#!/usr/bin/env bash
# Installs Quorvel into a temporary prefix and builds the example consumer
# project against it, as a game's build would:
#   - the consumer builds and prints the expected frame sequences;
#   - the generated files are byte-identical in two build folders;
#   - a second build with nothing changed runs nothing, and a touched but
#     unchanged description compiles nothing;
#   - a description with an error fails the build with Quorvel's message
#     and leaves no generated file behind, also where one existed before;
#   - with quorvel_add_set(... LINT ...) a mistake the compiler accepts
#     shows the lint's warning in the build log and builds; with
#     LINT_WERROR it fails the build the same way, no generated file left.
#   consumer_check.sh SOURCE_DIR QUORVEL_BUILD_DIR WORK_DIR
set -euo pipefail
src=$1 build=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" > /dev/null
consumer() {  # consumer SOURCE BUILD: configure and build, output in BUILD.log
  cmake -S "$1" -B "$2" -DCMAKE_PREFIX_PATH="$work/prefix" > "$2.log" 2>&1 &&
    cmake --build "$2" >> "$2.log" 2>&1
}
sets=play_quorvel/__  # the descriptions are in ../ of the consumer

consumer "$src/examples/consumer" "$work/one" || { cat "$work/one.log"; fail "the consumer does not build"; }
"$work/one/play" > "$work/play.txt" || fail "the consumer does not run"
diff -u "$src/examples/consumer/expected.txt" "$work/play.txt" || fail "the consumer prints something else"

consumer "$src/examples/consumer" "$work/two" || { cat "$work/two.log"; fail "the second build fails"; }
for f in hero_set.c walker_set.c hero_set.h walker_set.h hero_set_u8.c walker_set_u8.c; do
  cmp "$work/one/$sets/$f" "$work/two/$sets/$f" || fail "$f differs between build folders"
done
if grep -q -F "$work" "$work/one/$sets/hero_set.c"; then fail "an absolute path in the generated file"; fi
if grep -q "outside any token" "$work/one.log"; then cat "$work/one.log"; fail "a stray-character warning for good sets"; fi

# A copy of the examples, then a description with an error.
mkdir -p "$work/broken"
cp -r "$src/examples/consumer" "$src/examples/hero.a" "$src/examples/walker.a" "$work/broken/"
consumer "$work/broken/consumer" "$work/broken-build" || { cat "$work/broken-build.log"; fail "the copy does not build"; }
[ -f "$work/broken-build/$sets/walker_set.c" ] || fail "no walker_set.c after a good build"
# Nothing changed: nothing runs. Touched, same text: the set is generated
# again, nothing is compiled.
cmake --build "$work/broken-build" -v > "$work/again.log" 2>&1 || fail "the unchanged build fails"
if grep -q -e 'quorvel-set -C' -e ' -c ' "$work/again.log"; then cat "$work/again.log"; fail "an unchanged build did work"; fi
sleep 1 && touch "$work/broken/walker.a"
cmake --build "$work/broken-build" -v > "$work/touched.log" 2>&1 || fail "the touched build fails"
grep -q 'quorvel-set -C' "$work/touched.log" || { cat "$work/touched.log"; fail "a touched description was not compiled again"; }
if grep -q -e ' -c ' "$work/touched.log"; then cat "$work/touched.log"; fail "an unchanged set was compiled again"; fi
# A form feed belongs to no token of the description and is white space in
# C: the set still compiles, and the build says where the character came from.
{ printf '\f'; cat "$src/examples/walker.a"; } > "$work/broken/walker.a"
cmake --build "$work/broken-build" > "$work/stray.log" 2>&1 || { cat "$work/stray.log"; fail "a form feed broke the build"; }
[ "$(grep -c 'walker.a has characters outside any token.*"\\x0c"' "$work/stray.log")" = 1 ] ||
  { cat "$work/stray.log"; fail "no single warning for the form feed"; }
# The lint in the same build step, the consumer's call given each keyword
# in turn. The warning names the description by a path the log's reader
# can open.
cp "$work/broken/consumer/CMakeLists.txt" "$work/plain.cmake"
warning="$work/broken/walker.a:31:8: warning: Next animation 5 does not exist: the set has 4 animations (0 to 3) [next-animation]"
for keyword in LINT LINT_WERROR; do
  sed "s/^quorvel_add_set(play /quorvel_add_set(play $keyword /" "$work/plain.cmake" > "$work/broken/consumer/CMakeLists.txt"
  grep -q "(play $keyword " "$work/broken/consumer/CMakeLists.txt" || fail "$keyword: no quorvel_add_set call to give it to"
  sleep 1 && sed 's/^  Next 2 0/  Next 5 0/' "$src/examples/walker.a" > "$work/broken/walker.a"
  log=$work/lint-$keyword.log
  if cmake --build "$work/broken-build" > "$log" 2>&1; then built=1; else built=0; fi
  [ "$(grep -c -F -x "$warning" "$log")" = 1 ] || { cat "$log"; fail "$keyword: not the one warning in the build log"; }
  [ "$(grep -c ': warning: ' "$log")" = 1 ] || { cat "$log"; fail "$keyword: other warnings (hero.a lints clean)"; }
  if [ $keyword = LINT ]; then
    [ $built = 1 ] || { cat "$log"; fail "LINT: a warning failed the build"; }
    [ -f "$work/broken-build/$sets/walker_set_u8.c" ] && [ -x "$work/broken-build/play" ] || fail "LINT: the set was not built"
  else
    [ $built = 0 ] || fail "LINT_WERROR: the build succeeded with a warning"
    grep -q "quorvel-set: ../walker.a: no set written (1 lint warning" "$log" || { cat "$log"; fail "LINT_WERROR: no failure line"; }
    for f in walker_set.c walker_set.h walker_set_u8.c walker_set.c.tmp walker_set.stamp; do
      [ ! -e "$work/broken-build/$sets/$f" ] || fail "LINT_WERROR: $f left behind"
    done
  fi
done
cp "$work/plain.cmake" "$work/broken/consumer/CMakeLists.txt"

printf 'Symbol walker\nFrame 1 2\n' > "$work/broken/walker.a"
for dir in broken-build broken-fresh; do
  if consumer "$work/broken/consumer" "$work/$dir"; then fail "$dir: a broken description built"; fi
  grep -q -F "$work/broken/walker.a:2:1: error: Frame before any Animation" "$work/$dir.log" || { cat "$work/$dir.log"; fail "$dir: no Quorvel message"; }
  for f in walker_set.c walker_set.h walker_set_u8.c walker_set.c.tmp walker_set.stamp; do
    [ ! -e "$work/$dir/$sets/$f" ] || fail "$dir: $f left behind"
  done
done
# The compiler's messages about unterminated input go to its standard
# output; the build log has them all the same, at the comment.
printf 'Symbol walker // no newline at the end' > "$work/broken/walker.a"
if consumer "$work/broken/consumer" "$work/broken-comment"; then fail "an unterminated comment built"; fi
grep -q -F "$work/broken/walker.a:1:15: error: the file ends inside this comment" "$work/broken-comment.log" || fail "no message for the unterminated comment"
echo "the consumer builds, runs and regenerates as expected"
