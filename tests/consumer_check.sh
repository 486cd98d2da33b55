#!/usr/bin/env bash
# Installs Quorvel into a temporary prefix and builds the example consumer
# project against it, as a game's build would:
#   - the consumer builds and prints the expected frame sequences;
#   - the generated files are byte-identical in two build folders;
#   - a description with an error fails the build with Quorvel's message
#     and leaves no generated file behind, also where one existed before.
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

consumer "$src/examples/consumer" "$work/one" || { cat "$work/one.log"; fail "the consumer does not build"; }
"$work/one/play" > "$work/play.txt" || fail "the consumer does not run"
diff -u "$src/examples/consumer/expected.txt" "$work/play.txt" || fail "the consumer prints something else"

consumer "$src/examples/consumer" "$work/two" || { cat "$work/two.log"; fail "the second build fails"; }
for f in hero_set.c walker_set.c hero_set_u8.c walker_set_u8.c; do
  cmp "$work/one/play_quorvel/$f" "$work/two/play_quorvel/$f" || fail "$f differs between build folders"
done
if grep -q -F "$work" "$work/one/play_quorvel/hero_set.c"; then fail "an absolute path in the generated file"; fi

# A copy of the examples, then a description with an error.
mkdir -p "$work/broken"
cp -r "$src/examples/consumer" "$src/examples/hero.a" "$src/examples/walker.a" "$work/broken/"
consumer "$work/broken/consumer" "$work/broken-build" || { cat "$work/broken-build.log"; fail "the copy does not build"; }
[ -f "$work/broken-build/play_quorvel/walker_set.c" ] || fail "no walker_set.c after a good build"
printf 'Symbol walker\nFrame 1 2\n' > "$work/broken/walker.a"
for dir in broken-build broken-fresh; do
  if consumer "$work/broken/consumer" "$work/$dir"; then fail "$dir: a broken description built"; fi
  grep -q "line 2: Frame before any Animation!" "$work/$dir.log" || { cat "$work/$dir.log"; fail "$dir: no Quorvel message"; }
  for f in walker_set.c walker_set_u8.c walker_set.c.tmp; do
    [ ! -e "$work/$dir/play_quorvel/$f" ] || fail "$dir: $f left behind"
  done
done
# Quorvel's messages about unterminated input go to its standard output.
printf 'Symbol walker // no newline at the end' > "$work/broken/walker.a"
if consumer "$work/broken/consumer" "$work/broken-comment"; then fail "an unterminated comment built"; fi
grep -q "Unterminated comment, aborting." "$work/broken-comment.log" || fail "no message for the unterminated comment"
echo "the consumer builds, runs and regenerates as expected"
