#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# grammar_check.sh textmate|vim|emacs PLACES SOURCE WORK TOOL FILE...: the
# compiler's places in FILE... (the places program), then the grammar's
# check on them with TOOL (node, vim or nvim, or emacs).
set -euo pipefail
kind=$1 places=$2 source=$3 work=$4 tool=$5
shift 5
rm -rf "$work"
mkdir -p "$work"
"$places" "$@" >"$work/places.txt"
case $kind in
  textmate)
    cd "$source/tests/editors"
    "$tool" textmate_check.js "$source/editors/textmate/quorvel.tmLanguage.json" "$work/places.txt" \
      "$source/tests/editors" ;;
  vim)
    # No user's or system's vimrc: the runtime, then the files as installed.
    HOME=$work VIMINIT= "$tool" -N -u NONE -i NONE -es \
      --cmd "set rtp^=$source/editors/vim" \
      -c "source $source/tests/editors/syntax_check.vim" \
      -c "call SyntaxCheck('$work/places.txt', '$work/result.txt')" -c 'qall!' </dev/null || true
    cat "$work/result.txt"
    tail -n 1 "$work/result.txt" | grep -q ' 0 failed$' ;;
  emacs)
    HOME=$work "$tool" --batch -L "$source/editors/emacs" -l "$source/tests/editors/emacs_check.el" \
      --eval "(quorvel-check \"$work/places.txt\" \"$work/result.txt\")" </dev/null
    cat "$work/result.txt"
    tail -n 1 "$work/result.txt" | grep -q ' 0 failed$' ;;
esac
