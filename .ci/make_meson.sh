#!/usr/bin/env bash
# CI: the GNU Make and Meson examples against the installed package, as the
# README tells their users: each builds, runs and prints the expected
# frames; an unchanged set compiles nothing; a broken description fails the
# build with the compiler's message and leaves none of its files; a mistake
# only the lint finds shows its warning in the build log and builds, and
# with the lint's warnings made errors fails the build and leaves no file.
#   .ci/make_meson.sh [WORK_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
work=${1:-$(mktemp -d)}
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }
# A mistake the compiler accepts, and the lint's line for it.
lint_mistake() { sed 's/^  Next 2 0/  Next 5 0/' "$src/examples/walker.a" > ../walker.a; }
lint_warning='walker\.a:31:8: warning: Next animation 5 does not exist: the set has 4 animations (0 to 3) \[next-animation\]$'

cmake --workflow --preset release > "$work/release.log" 2>&1 || { cat "$work/release.log"; fail "release build"; }
cmake --install build/release --prefix "$work/prefix" > /dev/null
export PKG_CONFIG_PATH=$work/prefix/share/pkgconfig PATH=$work/prefix/bin:$PATH
[ "$(pkg-config --variable=quorvel_set quorvel)" = "$work/prefix/bin/quorvel-set" ] || fail "pkg-config: quorvel_set"
[ "$(pkg-config --variable=quorvel quorvel)" = "$work/prefix/bin/quorvel" ] || fail "pkg-config: quorvel"
[ -f "$(pkg-config --cflags quorvel | sed 's/^-I//; s/ *$//')/quorvel/anim_set.h" ] || fail "pkg-config: Cflags"

# Each example in a copy of examples/, so the sources stay clean.
copy() { rm -rf "$work/$1" && mkdir -p "$work/$1" && cp -r "$src"/examples/{make,meson,consumer,hero.a,walker.a} "$work/$1/"; }
no_set_files() {  # no_set_files DIR NAME
  for f in "$1/$2_set.c" "$1/$2_set.h" "$1/$2_set_u8.c" "$1/$2_set.stamp" "$1/$2_set.c.tmp"; do
    [ ! -e "$f" ] || fail "$f left behind"
  done
}

echo "== GNU Make"
copy make
cd "$work/make/make"
make > "$work/make.log" 2>&1 || { cat "$work/make.log"; fail "make"; }
build/play | diff -u ../consumer/expected.txt - || fail "make: the game prints something else"
make > "$work/make-again.log" 2>&1 || fail "make again"
grep -q "up to date" "$work/make-again.log" || { cat "$work/make-again.log"; fail "make: work done with nothing changed"; }
sleep 1 && touch ../hero.a
make > "$work/make-touched.log" 2>&1 || fail "make after touch"
grep -q "quorvel-set" "$work/make-touched.log" || fail "make: the touched description was not compiled"
if grep -q -e '-c -o' -e '-o build/play' "$work/make-touched.log"; then cat "$work/make-touched.log"; fail "make: an unchanged set compiled again"; fi
printf 'Symbol walker\nFrame 1 2\n' > ../walker.a
if make > "$work/make-broken.log" 2>&1; then fail "make: a broken description built"; fi
grep -q "line 2: Frame before any Animation!" "$work/make-broken.log" || { cat "$work/make-broken.log"; fail "make: no message"; }
no_set_files build walker
printf 'Symbol walker // no newline at the end' > ../walker.a
if make > "$work/make-comment.log" 2>&1; then fail "make: an unterminated comment built"; fi
grep -q "Unterminated comment, aborting." "$work/make-comment.log" || { cat "$work/make-comment.log"; fail "make: no message"; }
no_set_files build walker
cp "$src/examples/walker.a" ../walker.a
make > "$work/make-fixed.log" 2>&1 || { cat "$work/make-fixed.log"; fail "make after the fix"; }
build/play | diff -u ../consumer/expected.txt - || fail "make: the fixed game prints something else"
grep -q ': warning: ' "$work/make-fixed.log" && { cat "$work/make-fixed.log"; fail "make: lint warnings for the examples"; }
sleep 1 && lint_mistake
make > "$work/make-lint.log" 2>&1 || { cat "$work/make-lint.log"; fail "make: a lint warning failed the build"; }
[ "$(grep -c "$lint_warning" "$work/make-lint.log")" = 1 ] || { cat "$work/make-lint.log"; fail "make: no lint warning"; }
[ -f build/walker_set_u8.c ] && [ -x build/play ] || fail "make: no set after a lint warning"
sleep 1 && touch ../walker.a
if make QUORVEL_SET_FLAGS=--lint-werror > "$work/make-werror.log" 2>&1; then fail "make: --lint-werror built"; fi
grep -q "$lint_warning" "$work/make-werror.log" || { cat "$work/make-werror.log"; fail "make: no lint warning with --lint-werror"; }
no_set_files build walker

echo "== Meson"
copy meson
cd "$work/meson/meson"
meson setup build > "$work/meson.log" 2>&1 || { cat "$work/meson.log"; fail "meson setup"; }
meson compile -C build >> "$work/meson.log" 2>&1 || { cat "$work/meson.log"; fail "meson compile"; }
build/play | diff -u ../consumer/expected.txt - || fail "meson: the game prints something else"
sleep 1 && touch ../hero.a
ninja -C build -v > "$work/meson-touched.log" 2>&1 || fail "meson after touch"
grep -q "quorvel-set" "$work/meson-touched.log" || fail "meson: the touched description was not compiled"
if grep -q -e ' -c ' "$work/meson-touched.log"; then cat "$work/meson-touched.log"; fail "meson: an unchanged set compiled again"; fi
printf 'Symbol walker\nFrame 1 2\n' > ../walker.a
if meson compile -C build > "$work/meson-broken.log" 2>&1; then fail "meson: a broken description built"; fi
grep -q "line 2: Frame before any Animation!" "$work/meson-broken.log" || { cat "$work/meson-broken.log"; fail "meson: no message"; }
no_set_files build walker
lint_mistake
meson compile -C build > "$work/meson-lint.log" 2>&1 || { cat "$work/meson-lint.log"; fail "meson: a lint warning failed the build"; }
[ "$(grep -c "$lint_warning" "$work/meson-lint.log")" = 1 ] || { cat "$work/meson-lint.log"; fail "meson: no lint warning"; }
[ -f build/walker_set_u8.c ] || fail "meson: no set after a lint warning"
meson configure build -Dquorvel_lint=error > /dev/null || fail "meson configure"
if meson compile -C build > "$work/meson-werror.log" 2>&1; then fail "meson: quorvel_lint=error built"; fi
grep -q "$lint_warning" "$work/meson-werror.log" || { cat "$work/meson-werror.log"; fail "meson: no lint warning with quorvel_lint=error"; }
no_set_files build walker

echo "the Make and Meson examples build, run and fail safely"
