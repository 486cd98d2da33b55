#!/usr/bin/env bash
# Renders the graph of each example and of a set with broken links with
# Graphviz and parses the SVG as XML. Skipped (77) without dot, or without
# python3 and xmllint to parse it.
#   graph_check.sh QUORVEL_LINT SOURCE_DIR WORK_DIR
set -u
lint=$1 src=$2 work=$3
command -v dot > /dev/null || { echo "dot (graphviz) not found: skipping"; exit 77; }
if command -v python3 > /dev/null; then
  parse() { python3 -c 'import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); sys.exit(0 if r.tag.endswith("svg") else 1)' "$1"; }
elif command -v xmllint > /dev/null; then
  parse() { xmllint --noout "$1"; }
else
  echo "neither python3 nor xmllint found: skipping"; exit 77
fi
rm -rf "$work" && mkdir -p "$work"
failed=0
for a in "$src"/examples/*.a "$src/tests/play/links.a"; do
  name=$(basename "$a" .a)
  if ! "$lint" --graph "$a" > "$work/$name.dot" 2> "$work/$name.warnings"; then
    echo "FAIL $name: quorvel-lint failed"; cat "$work/$name.warnings"; failed=1; continue
  fi
  if ! dot -Tsvg "$work/$name.dot" > "$work/$name.svg" 2> "$work/$name.dot-errors" || [ -s "$work/$name.dot-errors" ]; then
    echo "FAIL $name: dot does not take the graph"; cat "$work/$name.dot-errors"; failed=1; continue
  fi
  parse "$work/$name.svg" || { echo "FAIL $name: the SVG does not parse"; failed=1; }
done
[ $failed = 0 ] && echo "every graph renders to well-formed SVG"
exit $failed
