#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# What the lint's stray-character warning says of characters outside any
# token is what C and C++ compilers do with them: each description below is
# written by quorvel-set, and its wrapper compiled as C and as C++ under
# -Wpedantic -Werror by every compiler found (gcc, clang, g++, clang++).
#   stray_compile_check.sh QUORVEL_LINT QUORVEL_SET WORK_DIR
set -u
lint=$(realpath "$1") qs=$(realpath "$2") work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
body='Symbol t PictureSizePixels 8 8 PictureSizeBytes 32 PictureBPP 4 Position 0 0 0 BoundingBox 0 0 7
Animation 0 Frame 0 1'
c_compilers=() cxx_compilers=()
for cc in gcc clang; do command -v $cc > /dev/null && c_compilers+=("$cc -std=c99"); done
for cxx in g++ clang++; do command -v $cxx > /dev/null && cxx_compilers+=("$cxx -std=c++17"); done
[ ${#c_compilers[@]} -gt 0 ] && [ ${#cxx_compilers[@]} -gt 0 ] || { echo "no C or no C++ compiler: skipping"; exit 77; }
failed=0
# compiles LANG COMPILER...: 0 when every compiler takes t_set_u8.c
compiles() {
  local lang=$1 c
  shift
  for c in "$@"; do
    $c -x "$lang" -Wall -Wextra -Wpedantic -Werror -c o/t_set_u8.c -o /dev/null 2> /dev/null || return 1
  done
}
# case: the characters (printf format) at the start of the description
for chars in '\xef\xbb\xbf' '\f' '\v' '\f\v' '#' '\f#' ';' ',' '#\f' '##' '\xc3\xa9' '@' '\xef\xbb\xbf#'; do
  printf "$chars%s\n" "$body" > t.a
  said=$("$lint" t.a 2>&1)
  rm -rf o && "$qs" t.a o 2> /dev/null || { echo "FAIL $chars: quorvel-set failed"; failed=1; continue; }
  compiles c "${c_compilers[@]}" && c_ok=1 || c_ok=0
  compiles c++ "${cxx_compilers[@]}" && cxx_ok=1 || cxx_ok=0
  case $said in
    *"will not compile"*) want="0 0";;
    *"C++ accepts"*) want="0 1";;
    *"[stray-character]"*) want="1 1";;
    *) echo "FAIL $chars: no stray-character warning: $said"; failed=1; continue;;
  esac
  [ "$c_ok $cxx_ok" = "$want" ] ||
    { echo "FAIL $chars: C compiles: $c_ok, C++ compiles: $cxx_ok, but the lint says: $said"; failed=1; }
done
[ $failed = 0 ] && echo "each stray-character warning says what the compilers do"
exit $failed
