#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# eglot_check.sh SOURCE SERVER WORK EMACS: Emacs with Eglot, set up with
# the ~/.emacs of doc/editors.md as it is written there (the first elisp
# block under "## Emacs"), edits a copy of examples/bat.a with quorvel-lsp
# from the PATH (eglot_check.el).
set -euo pipefail
source=$1 server=$2 work=$3 emacs=$4
rm -rf "$work"
mkdir -p "$work/sprites"
awk '/^## Emacs/ { s = 1 } s && /^```elisp$/ { on = 1; next } on && /^```$/ { exit } on' \
  "$source/doc/editors.md" >"$work/.emacs"
grep -q "quorvel-mode" "$work/.emacs" || { echo "FAIL: no ~/.emacs found under ## Emacs"; exit 1; }
cp "$source/examples/bat.a" "$work/sprites/bat.a"
export HOME=$work PATH="$(dirname "$server"):$PATH"
cd "$work/sprites"
# --batch neither activates the installed packages (Eglot for Emacs 28)
# nor reads ~/.emacs: both as Emacs starts, with the mode where the install
# puts it on the load-path.
timeout 120 "$emacs" --batch -L "$source/editors/emacs" --eval '(package-activate-all)' -l "$work/.emacs" -l "$source/tests/editors/eglot_check.el" \
  --eval "(eglot-check \"$work/result.txt\")" </dev/null >"$work/emacs.log" 2>&1 || true
cat "$work/result.txt" 2>/dev/null || { echo "FAIL: Emacs wrote no result"; cat "$work/emacs.log"; exit 1; }
tail -n 1 "$work/result.txt" | grep -q ' 0 failed$'
