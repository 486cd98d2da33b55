#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# ale_check.sh SOURCE SERVER WORK VIM: Vim with ALE (Debian's vim-ale), set
# up with the ~/.vimrc of doc/editors.md as it is written there, edits a
# copy of examples/bat.a with quorvel-lsp from the PATH (ale_check.vim).
set -euo pipefail
source=$1 server=$2 work=$3 vim=$4
rm -rf "$work"
mkdir -p "$work/sprites"
# The editors' files on Vim's path as the install puts them, then the
# first vim block under "## Vim".
echo "set runtimepath^=$source/editors/vim" >"$work/.vimrc"
awk '/^## Vim/ { s = 1 } s && /^```vim$/ { on = 1; next } on && /^```$/ { exit } on' \
  "$source/doc/editors.md" >>"$work/.vimrc"
grep -q "quorvel-lsp" "$work/.vimrc" || { echo "FAIL: no vimrc found under ## Vim"; exit 1; }
cp "$source/examples/bat.a" "$work/sprites/bat.a"
export HOME=$work PATH="$(dirname "$server"):$PATH" QUORVEL_CHECK_RESULT=$work/result.txt
cd "$work/sprites"
status=0
# A terminal of its own: ALE runs its jobs only in a Vim that is not in
# Ex mode.
timeout 120 script -qec "$vim -N -i NONE -c 'source $source/tests/editors/ale_check.vim' bat.a" "$work/vim.log" \
  </dev/null >/dev/null 2>&1 || status=$?
cat "$work/result.txt" 2>/dev/null || { echo "FAIL: Vim wrote no result (status $status)"; exit 1; }
tail -n 1 "$work/result.txt" | grep -q ' 0 failed$'
