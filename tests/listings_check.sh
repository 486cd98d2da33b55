#!/usr/bin/env bash
# The tutorial's listings, in the manual and in the README, are what Quorvel
# really prints for examples/bat.a: its statements, the generated text (the
# blank at the end of a line of hexadecimal bytes aside), or the check's
# report on the description so far.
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

# The README: the indented blocks of its Tutorial section, without the
# indentation.
awk -v dir="$work" '
  /^## / { in_tut = ($0 == "## Tutorial"); f = "" }
  !in_tut { next }
  /^    / {
    if (f == "") { n++; f = sprintf("%s/readme.%02d", dir, n); printf "" > f }
    else if (blank) print "" >> f
    blank = 0; print substr($0, 5) >> f; next
  }
  /^$/ { if (f != "") blank = 1; next }
  { f = ""; blank = 0 }
' "$src/README.md"

for doc in manual readme; do
  compgen -G "$work/$doc.*" > /dev/null || fail "no listings found in the $doc's tutorial"
  for listing in "$work/$doc".*; do
    grep -qF -e "$(flatten < "$listing")" "$work/real" ||
      { cat "$listing"; fail "this listing of the $doc is not what Quorvel prints"; }
  done
done
echo "the listings of the manual and the README match real runs"
