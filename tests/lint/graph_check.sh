#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Renders the graph of each example and of a set with broken links with
# Graphviz and parses the SVG as XML; with python3, also checks that no two
# edge labels overlap (walker.a has two links into one frame). Skipped (77)
# without dot, or without python3 and xmllint to parse it.
#   graph_check.sh QUORVEL_LINT SOURCE_DIR WORK_DIR
set -u
lint=$1 src=$2 work=$3
command -v dot > /dev/null || { echo "dot (graphviz) not found: skipping"; exit 77; }
if command -v python3 > /dev/null; then
  # Well formed, and the labels' boxes (about 5.5 units a character at the
  # edges' font size of 10) do not meet.
  parse() {
    python3 - "$1" << 'PY'
import sys, xml.etree.ElementTree as E
ns = '{http://www.w3.org/2000/svg}'
root = E.parse(sys.argv[1]).getroot()
if not root.tag.endswith('svg'):
    sys.exit(1)
boxes = []
for g in root.iter(ns + 'g'):
    if g.get('class') == 'edge':
        for t in g.iter(ns + 'text'):
            x, y, w = float(t.get('x')), float(t.get('y')), 5.5 * len(t.text or '')
            anchor = t.get('text-anchor', 'start')
            x0 = x - w / 2 if anchor == 'middle' else x - w if anchor == 'end' else x
            boxes.append((x0, y - 10, x0 + w, y, t.text))
for i, a in enumerate(boxes):
    for b in boxes[i + 1:]:
        if a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]:
            print('labels overlap: %r and %r' % (a[4], b[4]))
            sys.exit(1)
PY
  }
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
  parse "$work/$name.svg" || { echo "FAIL $name: the SVG does not parse, or its labels overlap"; failed=1; }
done
[ $failed = 0 ] && echo "every graph renders to well-formed SVG"
exit $failed
