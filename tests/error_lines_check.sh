#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The compiler's errors where an editor finds them: a description with a
# Frame that lacks its delay, in a quorvel_add_set build with Ninja and
# with Make. Each log must hold FILE:LINE:COLUMN: error: at the statement's
# line (not the next one's), and Vim's quickfix, with its default
# errorformat, must read the same file, line and column from it. Skipped
# (77) without ninja or vim.
#   error_lines_check.sh SOURCE_DIR QUORVEL_BUILD_DIR WORK_DIR
set -euo pipefail
src=$1 build=$2 work=$3
command -v ninja > /dev/null || { echo "ninja not found: skipping"; exit 77; }
command -v vim > /dev/null || { echo "vim not found: skipping"; exit 77; }
rm -rf "$work" && mkdir -p "$work/game"
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" > /dev/null
cp -r "$src/examples/consumer" "$src/examples/hero.a" "$work/game/"
# Line 22, "  Frame 1 4", loses its delay; line 23 starts with the next Frame.
sed '22s/^  Frame 1 4$/  Frame 1/' "$src/examples/walker.a" > "$work/game/walker.a"
[ "$(sed -n 22p "$work/game/walker.a")" = "  Frame 1" ] || fail "walker.a has changed: line 22 is not the Frame to break"
want="$work/game/walker.a:22:10: error: unexpected 'Frame', expecting the delay, a number"
for generator in Ninja "Unix Makefiles"; do
  name=${generator// /-}
  log=$work/$name.log
  cmake -G "$generator" -S "$work/game/consumer" -B "$work/$name" -DCMAKE_PREFIX_PATH="$work/prefix" > "$log" 2>&1 ||
    { cat "$log"; fail "$generator: configure failed"; }
  if cmake --build "$work/$name" >> "$log" 2>&1; then cat "$log"; fail "$generator: a broken description built"; fi
  grep -q -F -x "$want" "$log" || { cat "$log"; fail "$generator: no error line at the mistake"; }
  grep -q 'TOK_' "$log" && { cat "$log"; fail "$generator: token names in the log"; }

  # What Vim's quickfix makes of the log, one "FILE|LINE|COLUMN|TEXT" per
  # entry it recognises.
  cat > "$work/quickfix.vim" << VIM
cgetfile $log
call writefile(map(filter(getqflist(), 'v:val.valid'), 'bufname(v:val.bufnr) . "|" . v:val.lnum . "|" . v:val.col . "|" . v:val.text'), '$work/$name.quickfix')
qall!
VIM
  vim -N -u NONE -i NONE -es -c "source $work/quickfix.vim" < /dev/null || true
  [ -f "$work/$name.quickfix" ] || fail "$generator: vim wrote no quickfix list"
  first=$(head -n 1 "$work/$name.quickfix")
  case $first in
    "$work/game/walker.a|22|10|"*"unexpected 'Frame', expecting the delay, a number"*) ;;
    *) cat "$work/$name.quickfix"; fail "$generator: quickfix: not walker.a line 22 column 10 first: $first";;
  esac
done
echo "the Ninja and Make logs and Vim's quickfix place the error at walker.a:22:10"
