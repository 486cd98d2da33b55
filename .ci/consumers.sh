#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# CI: Quorvel built and used the ways the README tells game programmers to.
#   - the README's plain build (configure, build, install, no extra flags)
#     on a copy of the sources as a fresh clone has them: g++ and clang,
#     Make and Ninja, Release and the other build types, and g++ without
#     GoogleTest or with the tests off; none of them logs a warning;
#   - games against the installed package: strict warnings as errors in C
#     and in C++ with gcc and clang, and cross compiled for arm-none-eabi
#     (the array in a read-only section, aligned to 4, with the bytes the
#     text holds);
#   - Quorvel as a subproject (add_subdirectory, FetchContent) of a game
#     in C only and of one in C++ only, adding nothing but quorvel-named
#     targets, and as one in a cross build, with and without a quorvel-set
#     of the build machine.
#   .ci/consumers.sh [WORK_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
work=${1:-$(mktemp -d)}
rm -rf "$work" && mkdir -p "$work"
consumers=$src/tests/consumers
fail() { echo "FAIL: $*"; exit 1; }
# logged LOG COMMAND...: runs it with its output in LOG, shown on failure.
logged() {
  local log=$1
  shift
  "$@" > "$log" 2>&1 || { cat "$log"; return 1; }
}

# The sources as a fresh clone has them: tracked and new files, nothing
# built.
git ls-files -co --exclude-standard -z | tar --null -T - -cf - | (mkdir -p "$work/clone" && tar -xf - -C "$work/clone")
clone=$work/clone

# plain NAME CC CXX GENERATOR TYPE [CMAKE_ARGS...]: the README's three commands.
plain() {
  local name=$1 cc=$2 cxx=$3 gen=$4 type=$5
  shift 5
  echo "== plain build: $name"
  logged "$work/$name.log" env CC="$cc" CXX="$cxx" cmake -S "$clone" -B "$work/$name" -G "$gen" \
    -DCMAKE_BUILD_TYPE="$type" "$@" || fail "$name: configure"
  logged "$work/$name.build.log" cmake --build "$work/$name" || fail "$name: build"
  # Not one warning: a packager's newer compiler turns each into an error
  # sooner or later.
  if grep "warning:" "$work/$name.build.log"; then fail "$name: the build warns"; fi
  logged "$work/$name.install.log" cmake --install "$work/$name" --prefix "$work/$name-prefix" || fail "$name: install"
  # The programs and pages the build lists (from QUORVEL_PROGRAMS), the
  # three programs among them, each in the top of the build folder.
  local programs p
  programs=$(cut -d' ' -f1 "$work/$name/quorvel_programs.txt")
  for p in quorvel quorvel-set quorvel-lint; do
    echo "$programs" | grep -qx "$p" || fail "$name: $p is not among the programs"
  done
  for p in $programs; do
    [ -x "$work/$name/$p" ] || fail "$name: $p is not in the top of the build folder"
  done
  for f in $(printf 'bin/%s ' $programs) $(sed 's|^|share/man/man1/|' "$work/$name/quorvel_pages.txt") \
      include/quorvel/anim_set.h share/cmake/quorvel/quorvelConfig.cmake share/pkgconfig/quorvel.pc \
      share/doc/quorvel/copyright; do
    [ -f "$work/$name-prefix/$f" ] || fail "$name: $f not installed"
  done
  # Whatever else is built (tests or not), the programs installed are the
  # fast static ones (a companion linking a shared library excepted).
  for p in $(awk '$3 != "shared" { print $1 }' "$work/$name/quorvel_programs.txt"); do
    if readelf -lW "$work/$name-prefix/bin/$p" | grep -q INTERP; then fail "$name: $p is linked dynamically"; fi
  done
  for p in quorvel quorvel-set quorvel-lint; do
    grep -q "^$p [^ ]* static$" "$work/$name/quorvel_programs.txt" || fail "$name: $p is not linked statically"
  done
}
plain gcc-make gcc g++ "Unix Makefiles" Release
logged "$work/gcc-make.ctest.log" ctest --test-dir "$work/gcc-make" --output-on-failure || fail "gcc-make: tests"
plain clang-ninja clang clang++ Ninja Release
logged "$work/clang-ninja.ctest.log" ctest --test-dir "$work/clang-ninja" --output-on-failure || fail "clang-ninja: tests"
plain gcc-ninja gcc g++ Ninja Release
plain clang-make clang clang++ "Unix Makefiles" Release
# The other build types; the README's commands name Release only.
plain gcc-debug gcc g++ Ninja Debug
plain clang-minsizerel clang clang++ Ninja MinSizeRel
plain no-gtest gcc g++ Ninja Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
grep -q "Quorvel: GoogleTest not found" "$work/no-gtest.log" || fail "no-gtest: no message about GoogleTest"
plain no-tests gcc g++ Ninja Release -DQUORVEL_TESTS=OFF
if grep -q "quorvel_unit_tests\|quorvel_gen_description" "$work/no-tests.build.log"; then fail "no-tests: tests built"; fi
# Asked for explicitly, missing tests are an error, never skipped.
if env CC=gcc CXX=g++ cmake -S "$clone" -B "$work/gtest-required" -DQUORVEL_TESTS=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON > "$work/gtest-required.log" 2>&1; then
  fail "QUORVEL_TESTS=ON configured without GoogleTest"
fi
prefix=$work/gcc-make-prefix

# game NAME SOURCE [CMAKE_ARGS...]: configures and builds a game project.
game() {
  local name=$1 source=$2
  shift 2
  logged "$work/$name.log" cmake -S "$source" -B "$work/$name" -G Ninja "$@" || fail "$name: configure"
  logged "$work/$name.build.log" cmake --build "$work/$name" || fail "$name: build"
}

for v in "C gcc" "C clang" "CXX g++" "CXX clang++"; do
  set -- $v
  echo "== strict flags: $1 with $2"
  if [ "$1" = C ]; then compiler=(-DCMAKE_C_COMPILER="$2"); else compiler=(-DCMAKE_CXX_COMPILER="$2"); fi
  game "strict-$1-$2" "$consumers/strict" -DGAME_LANGUAGE="$1" "${compiler[@]}" -DCMAKE_PREFIX_PATH="$prefix"
  "$work/strict-$1-$2/game" > "$work/strict-$1-$2.txt" || fail "strict $v: the game fails"
  diff -u "$consumers/strict/expected.txt" "$work/strict-$1-$2.txt" || fail "strict $v: other output"
done

# Quorvel's own targets must all be named quorvel...; the file API lists
# every target of the build.
targets() {
  ls "$1/.cmake/api/v1/reply" | sed -n 's/^target-\(.*\)-[^-]*-[0-9a-f]*\.json$/\1/p' | sort
}
for v in "add_subdirectory C" "FetchContent C" "add_subdirectory CXX" "FetchContent CXX"; do
  set -- $v
  how=$1-$2
  echo "== subproject: $1, a game in $2 only"
  b=$work/sub-$how
  mkdir -p "$b/.cmake/api/v1/query" && touch "$b/.cmake/api/v1/query/codemodel-v2"
  fc=OFF
  if [ $1 = FetchContent ]; then fc=ON; fi
  game "sub-$how" "$consumers/subproject" -DQUORVEL_SOURCE_DIR="$clone" -DUSE_FETCHCONTENT=$fc -DGAME_LANGUAGE=$2
  # Quorvel enables no language in the game's scope: a C++ game has no C.
  if [ $2 = CXX ] && grep -q "^CMAKE_C_COMPILER:" "$b/CMakeCache.txt"; then fail "$how: C enabled in a C++ game"; fi
  grep -q "Building $2 object.*hero_set_u8" "$b.build.log" || fail "$how: the wrappers are not compiled as $2"
  # No set asks for a preview: none is built.
  if [ -n "$(find "$b" -name quorvel-preview -type f)" ]; then fail "$how: quorvel-preview built unasked"; fi
  "$b/game" > "$b.txt" || fail "$how: the game fails"
  diff -u "$consumers/subproject/expected.txt" "$b.txt" || fail "$how: other output"
  others=$(targets "$b" | grep -v -x -e game -e 'quorvel.*' || true)
  [ -z "$others" ] || fail "$how: targets not named quorvel...: $others"
  [ "$(ctest --test-dir "$b" -N | sed -n 's/^Total Tests: //p')" = 1 ] || fail "$how: tests other than the game's"
  logged "$b.install.log" cmake --install "$b" --prefix "$b-prefix" || fail "$how: install"
  [ "$(cd "$b-prefix" && find . -type f)" = ./bin/game ] || fail "$how: installs more than the game"
  # Ninja's rule names the wrapper alone; `clean` removes every file
  # quorvel-set wrote all the same.
  logged "$b.clean.log" cmake --build "$b" --target clean || fail "$how: clean"
  left=$(find "$b/game_quorvel/sprites" -type f)
  [ -z "$left" ] || fail "$how: clean leaves $left"
done

# A game that asks for previews gets them, whatever its languages (the
# preview links its stand-in for OpenMP without a C compiler too).
for v in "add_subdirectory C" "add_subdirectory CXX" "FetchContent C;CXX"; do
  set -- $v
  how=$1-${2/;/+}
  echo "== subproject: $1, a game in $2, with previews"
  b=$work/preview-$how
  fc=OFF
  if [ $1 = FetchContent ]; then fc=ON; fi
  game "preview-$how" "$consumers/subproject" -DQUORVEL_SOURCE_DIR="$clone" -DUSE_FETCHCONTENT=$fc \
    -DGAME_LANGUAGE="$2" -DGAME_PREVIEW=ON
  for s in a b; do
    for f in index.html hero_${s}_sheet.png hero_${s}_anim0.gif; do
      [ -s "$b/game_quorvel/sprites/$s/hero_preview/$f" ] || fail "$how: no $f in the preview of sprites/$s/hero.a"
    done
  done
  "$b/game" > "$b.txt" || fail "$how: the game fails"
  diff -u "$consumers/subproject/expected.txt" "$b.txt" || fail "$how: other output"
done

# Two sets with one Symbol: the build stops once both are generated, with
# one error line naming both descriptions at the Symbol line, before
# anything is linked (under Ninja the wrappers compile meanwhile).
echo "== two sets with one Symbol"
cp -r "$consumers/subproject" "$work/clash-src"
sed -i 's/^Symbol hero_b$/Symbol hero_a/' "$work/clash-src/sprites/b/hero.a"
logged "$work/clash.log" cmake -S "$work/clash-src" -B "$work/clash" -G Ninja -DQUORVEL_SOURCE_DIR="$clone" ||
  fail "clash: configure"
if cmake --build "$work/clash" > "$work/clash.build.log" 2>&1; then fail "clash: built with two sets of one Symbol"; fi
line=$(grep -n '^Symbol' "$work/clash-src/sprites/b/hero.a" | cut -d: -f1)
grep -q "^$work/clash-src/sprites/[ab]/hero.a:[0-9]*:1: error: Symbol hero_a is also the Symbol of $work/clash-src/sprites/[ab]/hero.a" \
  "$work/clash.build.log" || { cat "$work/clash.build.log"; fail "clash: no error naming both descriptions"; }
if grep -q "multiple definition\|Linking C executable game" "$work/clash.build.log"; then fail "clash: reached the linker"; fi
sed -i '1s/^Symbol hero_a$/Symbol hero_b/' "$work/clash-src/sprites/b/hero.a"
logged "$work/clash.rebuild.log" cmake --build "$work/clash" || fail "clash: mended, the build still fails"
# Another Symbol for a set: its header changes, and the game's code that
# includes it compiles again in the same build (the old name is gone from
# the header, so it fails there, before the linker), and once it uses the
# new name it builds. A new frame changes the set alone: the game's code
# is not compiled again.
echo "== a set's Symbol renamed"
sleep 1 && sed -i '1s/^Symbol hero_b$/Symbol hero_c/' "$work/clash-src/sprites/b/hero.a"
if cmake --build "$work/clash" > "$work/rename.log" 2>&1; then fail "rename: the game built against the old name"; fi
grep -q "main.c:.*hero_b_set" "$work/rename.log" || { cat "$work/rename.log"; fail "rename: main.c not compiled again"; }
sed -i 's/hero_b_set/hero_c_set/g' "$work/clash-src/main.c"
logged "$work/rename.fixed.log" cmake --build "$work/clash" || fail "rename: the game's new name does not build"
sleep 1 && sed -i '0,/^\( *Frame [0-9]*\) \([0-9]*\)/s//\1 9\2/' "$work/clash-src/sprites/b/hero.a"
logged "$work/reframe.log" cmake --build "$work/clash" -v || fail "reframe: the build fails"
grep -q "hero_set_u8.c.o" "$work/reframe.log" || fail "reframe: the wrapper was not compiled again"
if grep -q -- "-o CMakeFiles/game.dir/main.c.o" "$work/reframe.log"; then fail "reframe: main.c compiled again"; fi

# The cross compiled game; its array checked in the device's executable.
cross=(-DCMAKE_TOOLCHAIN_FILE="$consumers/cross/arm-none-eabi.cmake")
check_array() {  # check_array BUILD: hero_set in the ELF against the text
  local elf=$1/game sym addr size sec
  sym=$(arm-none-eabi-readelf -sW "$elf" | awk '$8 == "hero_set" { print $2, $3, $7 }')
  [ -n "$sym" ] || fail "$1: no hero_set in the executable"
  read -r addr size sec <<< "$sym"
  arm-none-eabi-readelf -SW "$elf" | sed 's/\[ */[/' | awk -v n="$sec" '$1 == "[" n "]" { print $2, $4, $8 }' > "$1/section"
  read -r name base flags < "$1/section"
  case $flags in *W*) fail "$1: hero_set is in the writable section $name" ;; esac
  [ "$name" = .rodata ] || fail "$1: hero_set is in $name, not .rodata"
  (( 0x$addr % 4 == 0 )) || fail "$1: hero_set at 0x$addr is not aligned to 4"
  arm-none-eabi-objcopy -O binary --only-section="$name" "$elf" "$1/section.bin"
  tail -c +$((0x$addr - 0x$base + 1)) "$1/section.bin" | head -c "$size" | od -An -tx1 -v > "$1/device.txt"
  # The bytes the text holds, as the build machine's C compiler reads them.
  cat > "$1/dump.c" <<'EOF'
#include <stdio.h>
#include "hero_set.h"
int main(void) { unsigned long i; for (i = 0; i < hero_set_size; i++) putchar(hero_set[i]); return 0; }
EOF
  gcc -I "$1/game_quorvel" -o "$1/dump" "$1/dump.c" "$1/game_quorvel/hero_set_u8.c"
  "$1/dump" | od -An -tx1 -v > "$1/host.txt"
  cmp "$1/host.txt" "$1/device.txt" || fail "$1: the device's array differs from the text"
  # The alignment is the object's, not the luck of the link.
  local obj
  obj=$(find "$1/CMakeFiles" -name 'hero_set_u8.c.o*')
  arm-none-eabi-readelf -SW "$obj" | sed 's/\[ */[/' | awk '$2 == ".rodata" { print $NF }' > "$1/align"
  [ "$(cat "$1/align")" -ge 4 ] || fail "$1: .rodata of the set's object aligned to $(cat "$1/align")"
}
# The sheet's pictures in the device's executable, where the package has
# quorvel-pictures: read-only, 4-byte aligned, 5 pictures of 64 bytes.
check_pictures() {  # check_pictures BUILD
  [ -x "$prefix/bin/quorvel-pictures" ] || return 0
  local addr size
  read -r addr size <<< "$(arm-none-eabi-readelf -sW "$1/game" | awk '$8 == "moth_pictures" { print $2, $3 }')"
  [ -n "$addr" ] || fail "$1: no moth_pictures in the executable"
  (( 0x$addr % 4 == 0 )) || fail "$1: moth_pictures at 0x$addr is not aligned to 4"
  [ "$size" = 320 ] || fail "$1: moth_pictures is $size bytes, not 5 pictures of 64"
}
echo "== cross build, installed package"
game cross-installed "$consumers/cross" "${cross[@]}" -Dquorvel_DIR="$prefix/share/cmake/quorvel"
check_array "$work/cross-installed"
check_pictures "$work/cross-installed"
echo "== cross build, Quorvel as a subproject"
game cross-sub "$consumers/cross" "${cross[@]}" -DQUORVEL_SOURCE_DIR="$clone" -DQUORVEL_SET_EXECUTABLE="$prefix/bin/quorvel-set"
check_array "$work/cross-sub"
check_pictures "$work/cross-sub"
if grep -q "quorvel_core" "$work/cross-sub.build.log"; then fail "cross-sub: built the compiler for the device"; fi
if cmake -S "$consumers/cross" -B "$work/cross-none" "${cross[@]}" -DQUORVEL_SOURCE_DIR="$clone" > "$work/cross-none.log" 2>&1; then
  fail "cross-none: configured without a quorvel-set of the build machine"
fi
grep -q "QUORVEL_SET_EXECUTABLE" "$work/cross-none.log" || { cat "$work/cross-none.log"; fail "cross-none: no clear message"; }

echo "every consumer builds and runs"
