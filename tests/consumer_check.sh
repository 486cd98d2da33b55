#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Installs Quorvel into a temporary prefix and builds the example consumer
# project against it, as a game's build would:
#   - the consumer builds and prints the expected frame sequences;
#   - the generated files are byte-identical in two build folders;
#   - the build step's scenario of every build tool (build_step_check.sh):
#     nothing done when nothing changed, a broken description fails the
#     build and leaves no file, LINT and LINT_WERROR;
#   - a form feed outside any token is named in the build log, and a fresh
#     build of a broken description fails the same way.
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

# The scenario every build tool goes through.
"$src/tests/build_step_check.sh" cmake "$work/prefix" "$src" "$work/steps"
# Under Ninja, too, where the rule names the wrapper alone.
if command -v ninja > /dev/null; then
  CMAKE_GENERATOR=Ninja "$src/tests/build_step_check.sh" cmake "$work/prefix" "$src" "$work/steps-ninja"
fi

# A copy of the examples, built, then given a form feed: it belongs to no
# token of the description and is white space in C, so the set still
# compiles, and the build says where the character came from.
mkdir -p "$work/broken"
cp -r "$src/examples/consumer" "$src/examples/hero.a" "$src/examples/walker.a" "$work/broken/"
consumer "$work/broken/consumer" "$work/broken-build" || { cat "$work/broken-build.log"; fail "the copy does not build"; }
sleep 1 && { printf '\f'; cat "$src/examples/walker.a"; } > "$work/broken/walker.a"
cmake --build "$work/broken-build" > "$work/stray.log" 2>&1 || { cat "$work/stray.log"; fail "a form feed broke the build"; }
[ "$(grep -c 'walker.a has characters outside any token.*"\\x0c"' "$work/stray.log")" = 1 ] ||
  { cat "$work/stray.log"; fail "no single warning for the form feed"; }

# A broken description in a build folder of its own: it never built.
printf 'Symbol walker\nFrame 1 2\n' > "$work/broken/walker.a"
for dir in broken-build broken-fresh; do
  if consumer "$work/broken/consumer" "$work/$dir"; then fail "$dir: a broken description built"; fi
  grep -q -F "$work/broken/walker.a:2:1: error: Frame before any Animation" "$work/$dir.log" || { cat "$work/$dir.log"; fail "$dir: no Quorvel message"; }
  for f in walker_set.c walker_set.h walker_set_u8.c walker_set.stamp; do
    [ ! -e "$work/$dir/$sets/$f" ] || fail "$dir: $f left behind"
  done
  ! compgen -G "$work/$dir/$sets/.walker_set*.tmp-*" > /dev/null || fail "$dir: a temporary file left behind"
done
# The compiler's messages about unterminated input go to its standard
# output; the build log has them all the same, at the comment.
printf 'Symbol walker // no newline at the end' > "$work/broken/walker.a"
if consumer "$work/broken/consumer" "$work/broken-comment"; then fail "an unterminated comment built"; fi
grep -q -F "$work/broken/walker.a:1:15: error: the file ends inside this comment" "$work/broken-comment.log" || fail "no message for the unterminated comment"
echo "the consumer builds, runs and regenerates as expected"
