" SPDX-License-Identifier: Zlib
" Quorvel descriptions share the .a extension with static libraries
" (archives, which begin with "!<arch>") and assembly sources, which the
" editor's own rules take it for: a .a file is a description when its
" first line that is neither blank nor only a // comment begins with a
" statement, or when it holds nothing else; a new .a file is one too.
function! s:QuorvelDetect() abort
  let l:last = min([line('$'), 200])
  let l:n = 1
  while l:n <= l:last
    let l:text = getline(l:n)
    if l:text !~# '^\s*\%(//.*\)\=$'
      if l:text =~# '^\s*\%(Symbol\|PictureSizePixels\|PictureSizeBytes\|PictureBPP\|Position\|BoundingBox\|Animation\|Frame\|Next\|End\)\%([^A-Za-z0-9_]\|$\)'
        set filetype=quorvel
      endif
      return
    endif
    let l:n += 1
  endwhile
  " Empty, or comments alone: neither an archive nor assembly.
  set filetype=quorvel
endfunction

autocmd BufNewFile *.a set filetype=quorvel
autocmd BufRead *.a call s:QuorvelDetect()
