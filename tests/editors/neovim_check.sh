#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# neovim_check.sh doc|readme|man SOURCE SERVER QUORVEL WORK NVIM: Neovim,
# headless, set up with the Neovim snippet of doc/editors.md (or the
# README's, or quorvel-lsp(1)'s) as it is written there, edits a copy of examples/bat.a with
# quorvel-lsp (found on the PATH, as the snippet starts it) and checks
# what the server answers (neovim_check.lua).
set -euo pipefail
which=$1 source=$2 server=$3 quorvel=$4 work=$5 nvim=$6
rm -rf "$work"
mkdir -p "$work/config/nvim" "$work/data" "$work/state" "$work/cache" "$work/sprites"

# The snippet, as a user pastes it.
case $which in
  doc)  # the first lua block under "## Neovim"
    awk '/^## Neovim/ { s = 1 } s && /^```lua$/ { on = 1; next } on && /^```$/ { exit } on' \
      "$source/doc/editors.md" >"$work/snippet.lua" ;;
  man)  # the block of EDITORS in quorvel-lsp(1)
    awk '/^\.SH EDITORS/ { s = 1 } s && /^\.nf/ { on = 1; next } on && /^\.fi/ { exit } on' \
      "$source/doc/quorvel-lsp.1" | sed 's/\\-/-/g' >"$work/snippet.lua" ;;
  readme)  # the indented block under "## In your editor"
    awk '/^## In your editor/ { s = 1; next } s && /^## / { exit } s && /^    / { sub(/^    /, ""); print }' \
      "$source/README.md" >"$work/snippet.lua" ;;
esac
grep -q "quorvel-lsp" "$work/snippet.lua" || { echo "FAIL: no Neovim snippet found ($which)"; exit 1; }

# init.lua: the editors' files as the install puts them on Neovim's path,
# then the snippet.
{
  echo "vim.opt.runtimepath:prepend('$source/editors/vim')"
  cat "$work/snippet.lua"
} >"$work/config/nvim/init.lua"

cp "$source/examples/bat.a" "$work/sprites/bat.a"
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache
export HOME=$work PATH="$(dirname "$server"):$PATH"
export QUORVEL_CHECK_RESULT=$work/result.txt QUORVEL_CHECK_QUORVEL=$quorvel QUORVEL_CHECK_WORK=$work
cd "$work/sprites"
status=0
timeout 120 "$nvim" --headless -i NONE -c "luafile $source/tests/editors/neovim_check.lua" bat.a \
  </dev/null >"$work/nvim.log" 2>&1 || status=$?
cat "$work/result.txt" 2>/dev/null || { echo "FAIL: Neovim wrote no result (status $status)"; cat "$work/nvim.log"; exit 1; }
[ "$status" = 0 ] || { echo "FAIL: Neovim ended with status $status"; cat "$work/nvim.log"; exit 1; }
tail -n 1 "$work/result.txt" | grep -q ' 0 failed$'
