#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The tutorial's listings in the manual are what Quorvel really prints for
# examples/bat.a: its statements, the generated text (the blank at the end
# of a line of hexadecimal bytes aside), or the check's report on the
# description so far. The README's example is examples/hero.a as it is,
# and the pieces of its shortened output are real output too.
#   listings_check.sh QUORVEL SOURCE_DIR WORK_DIR
set -euo pipefail
quorvel=$1 src=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }

# One line per text, its line ends as \001, so that grep -F finds a whole
# listing in it.
flatten() { sed 's/ *$//' | tr '\n' '\001'; }

statements=$(sed 's|[[:space:]]*//.*||; /^$/d' "$src/examples/bat.a")
{
  printf '%s\n' "$statements"
  (cd "$src/examples" && "$quorvel" bat.a) || fail "examples/bat.a does not compile"
  for i in $(seq 1 "$(printf '%s\n' "$statements" | wc -l)"); do
    printf '%s\n' "$statements" | head -n "$i" > "$work/part.a"
    "$quorvel" "$work/part.a" 2>&1 > /dev/null || true
  done
  printf '%s\n' "$statements" | sed 's/^PictureSizeBytes 64$/PictureSizeBytes 60/' > "$work/wrong.a"
  "$quorvel" "$work/wrong.a" 2>&1 > /dev/null || true
} | flatten > "$work/real"

# The manual: the .nf blocks of the TUTORIAL section, \- as -.
awk -v dir="$work" '
  /^\.SH / { in_tut = ($0 == ".SH TUTORIAL") }
  in_tut && /^\.nf$/ { n++; f = sprintf("%s/manual.%02d", dir, n); printf "" > f; next }
  in_tut && /^\.fi$/ { f = ""; next }
  f != "" { gsub(/\\-/, "-"); print >> f }
' "$src/doc/quorvel.1"

compgen -G "$work/manual.*" > /dev/null || fail "no listings found in the manual's tutorial"
for listing in "$work"/manual.*; do
  grep -qF -e "$(flatten < "$listing")" "$work/real" ||
    { cat "$listing"; fail "this listing of the manual is not what Quorvel prints"; }
done

# The README's example: its first indented block is the description, the
# second the output, shortened where a line holds only "...".
awk -v dir="$work" '
  /^## / { in_ex = ($0 == "## The example"); f = "" }
  !in_ex { next }
  /^    / {
    if (f == "") { n++; f = sprintf("%s/example.%d", dir, n); printf "" > f }
    else if (blank) print "" >> f
    blank = 0; print substr($0, 5) >> f; next
  }
  /^$/ { if (f != "") blank = 1; next }
  { f = ""; blank = 0 }
' "$src/README.md"
[ -f "$work/example.2" ] || fail "the README has no example with its output under \"## The example\""
cmp -s "$work/example.1" "$src/examples/hero.a" ||
  { diff "$work/example.1" "$src/examples/hero.a" || true; fail "the README's example is not examples/hero.a"; }
(cd "$src/examples" && "$quorvel" hero.a) | flatten > "$work/hero.real" || fail "examples/hero.a does not compile"
awk -v dir="$work" '/^ *\.\.\. *$/ { n++; next } { print > sprintf("%s/piece.%02d", dir, n) }' "$work/example.2"
for piece in "$work"/piece.*; do
  grep -qF -e "$(flatten < "$piece")" "$work/hero.real" ||
    { cat "$piece"; fail "this part of the README's example output is not what Quorvel prints"; }
done
echo "the listings of the manual and the README's example match real runs"
