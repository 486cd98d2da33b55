" SPDX-License-Identifier: Zlib
" Quorvel descriptions: // comments, keywords of letters only.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

setlocal commentstring=//\ %s
setlocal comments=://
setlocal iskeyword=48-57,65-90,95,97-122
let b:undo_ftplugin = 'setlocal commentstring< comments< iskeyword<'
