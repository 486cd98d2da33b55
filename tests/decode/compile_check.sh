#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Compiles generated sets with the C compiler, runs the reader over them and
# compares what it decodes with the expected decoding.
#   compile_check.sh QUORVEL CC SOURCE_DIR WORK_DIR
set -u
quorvel=$1 cc=$2 src=$3 work=$4
here=$src/tests/decode
failed=0
rm -rf "$work" && mkdir -p "$work"

# compile NAME GENERATED.c SYMBOL: builds and runs the decoder, output in $work/NAME.decoded
compile() {
  if ! "$cc" -std=c99 -Wall -Wextra -Werror -I "$src/include" -DGENERATED="\"$2\"" -DSET="$3" \
      -o "$work/$1.bin" "$here/decode.c"; then
    echo "FAIL $1: the generated source does not compile"; failed=1; return 1
  fi
  if ! "$work/$1.bin" > "$work/$1.decoded"; then
    echo "FAIL $1: the reader rejected the array"; failed=1; return 1
  fi
}

for a in "$src/examples/hero.a" "$src/examples/walker.a" "$src/examples/mirror.a" "$here/edges.a"; do
  name=$(basename "$a" .a)
  symbol=$(sed -n 's/^Symbol \([A-Za-z_0-9]*\).*/\1/p' "$a")
  if ! (cd "$(dirname "$a")" && "$quorvel" "$name.a") > "$work/$name.c"; then
    echo "FAIL $name: quorvel failed"; failed=1; continue
  fi
  compile "$name" "$work/$name.c" "${symbol}_set" || continue
  if ! diff -u "$here/$name.decoded" "$work/$name.decoded"; then
    echo "FAIL $name: decodes differently"; failed=1
  fi
done

# Paths that try to end the banner comment, directly or by a line splice
# (also through the trigraph for a backslash, which -std=c99 turns on). If
# one got out, the declaration after it would clash with the array.
inject=' extern int hero_set; '
paths=(
  "d1*/$inject/*/hero.a"
  $'d2*\\\n/'"$inject/*/hero.a"
  $'d3*??/\n/'"$inject/*/hero.a"
  $'d4\n#error injected\n/hero.a'
  $'d5\r\n#error injected\n/hero.a'
)
i=0
for p in "${paths[@]}"; do
  i=$((i + 1))
  mkdir -p "$work/paths/${p%/*}"
  cp "$src/examples/hero.a" "$work/paths/$p"
  if ! (cd "$work/paths" && "$quorvel" "$p") > "$work/path$i.c"; then
    echo "FAIL path $i: quorvel failed"; failed=1; continue
  fi
  compile "path$i" "$work/path$i.c" hero_set || continue
  if ! cmp -s "$here/hero.decoded" "$work/path$i.decoded"; then
    echo "FAIL path $i: decodes differently"; failed=1
  fi
done

[ $failed = 0 ] && echo "all generated sets compile and decode as described"
exit $failed
