#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The reader header must compile without a warning under the strictest
# options, as C99 and as C++ (where a game may also ask for C++'s own
# warnings about casts and null pointers), with each compiler given; the
# program then reads a small hand-made set.
#   strict_check.sh INCLUDE_DIR SOURCE WORK_DIR COMPILER...
set -u
include=$1 source=$2 work=$3
shift 3
rm -rf "$work" && mkdir -p "$work"
flags=(-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wcast-qual -Wundef -Werror -I "$include")
failed=0 ran=0
for cc in "$@"; do
  name=$(basename "$cc")
  case $name in
  *++*) lang=(-x c++ -std=c++11 -Wold-style-cast -Wzero-as-null-pointer-constant) ;;
  *) lang=(-x c -std=c99) ;;
  esac
  case $name in
  clang*) extra=(-Wmissing-variable-declarations) ;;
  g++*) extra=(-Wuseless-cast) ;;
  *) extra=() ;;
  esac
  if ! "$cc" "${lang[@]}" "${flags[@]}" "${extra[@]}" -o "$work/$name" "$source"; then
    echo "FAIL $name: the reader does not compile cleanly"; failed=1; continue
  fi
  if ! "$work/$name"; then
    echo "FAIL $name: the reader misreads the set"; failed=1; continue
  fi
  ran=$((ran + 1))
done
[ $ran = 0 ] && [ $failed = 0 ] && { echo "no compiler given"; exit 1; }
[ $failed = 0 ] && echo "the reader compiles cleanly with $ran compilers"
exit $failed
