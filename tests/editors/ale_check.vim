" SPDX-License-Identifier: Zlib
" Run by ale_check.sh in Vim set up with doc/editors.md's ~/.vimrc (ALE):
" a mistake typed into sprites/bat.a, its diagnostic where the compiler
" stops, the definition, references and hover as ALE shows them, then the
" mistake mended and the diagnostic gone.
let s:lines = []
let s:checks = 0
let s:failures = 0

function! s:Check(ok, what) abort
  let s:checks += 1
  if !a:ok
    let s:failures += 1
    call add(s:lines, 'FAIL: ' . a:what)
  endif
  return a:ok
endfunction

" Waits up to `ms` for the expression to hold, letting the server's
" answers in.
function! s:Wait(ms, expr) abort
  let l:waited = 0
  while !eval(a:expr) && l:waited < a:ms
    sleep 50m
    let l:waited += 50
  endwhile
  return eval(a:expr)
endfunction

function! s:Run() abort
  call s:Check(&filetype ==# 'quorvel', 'bat.a has the file type "' . &filetype . '"')
  let l:frame = search('^Frame 1 4 1 ', 'w')
  let l:good = getline(l:frame)
  let l:position = search('^Position 1 ', 'w')

  " As it is: no diagnostic once the server has answered.
  ALELint
  sleep 2
  call s:Check(empty(ale#engine#GetLoclist(bufnr(''))), 'bat.a as it is: ' . string(ale#engine#GetLoclist(bufnr(''))))

  " A word after a complete frame: the compiler stops at it.
  call setline(l:frame, 'Frame 1 4 1 oops' . strpart(l:good, strlen('Frame 1 4 1')))
  ALELint
  if s:Check(s:Wait(10000, '!empty(ale#engine#GetLoclist(bufnr("")))'), 'no diagnostic for the mistake')
    let l:d = ale#engine#GetLoclist(bufnr(''))[0]
    call s:Check(l:d.lnum == l:frame && l:d.col == strlen('Frame 1 4 1 ') + 1,
          \ 'the diagnostic is at ' . l:d.lnum . ':' . l:d.col . ', the mistake at ' . l:frame . ':'
          \ . (strlen('Frame 1 4 1 ') + 1))
    call s:Check(l:d.type ==# 'E' && l:d.text =~# 'oops', 'the diagnostic: ' . string(l:d))
  endif

  " Mended.
  call setline(l:frame, l:good)
  ALELint
  call s:Check(s:Wait(10000, 'empty(ale#engine#GetLoclist(bufnr("")))'),
        \ 'the mended description keeps ' . string(ale#engine#GetLoclist(bufnr(''))))

  " Definition: from the frame's position argument to Position 1.
  call cursor(l:frame, strlen('Frame 1 4 ') + 1)
  ALEGoToDefinition
  call s:Check(s:Wait(10000, 'line(".") == ' . l:position), 'ALEGoToDefinition went to line ' . line('.')
        \ . ', not ' . l:position)

  " References: from Position 1 to the frame, in the quickfix list.
  call cursor(l:position, strlen('Position ') + 1)
  call setqflist([], 'r')
  ALEFindReferences -quickfix
  call s:Check(s:Wait(10000, '!empty(getqflist())'), 'ALEFindReferences found nothing')
  call s:Check(map(getqflist(), 'v:val.lnum') == [l:frame], 'references: ' . string(getqflist()))

  " Hover on the frame, into the preview window.
  let g:ale_hover_to_preview = 1
  call cursor(l:frame, 1)
  ALEHover
  call s:Wait(10000, 'len(filter(range(1, winnr("$")), "getwinvar(v:val, \"&previewwindow\")")) > 0')
  let l:hover = ''
  for l:w in range(1, winnr('$'))
    if getwinvar(l:w, '&previewwindow')
      let l:hover = join(getbufline(winbufnr(l:w), 1, '$'), "\n")
    endif
  endfor
  call s:Check(l:hover =~# 'picture 1' && l:hover =~# '4 ticks', 'hover: ' . l:hover)
endfunction

try
  call s:Run()
catch
  call s:Check(0, 'the check stopped: ' . v:exception . ' at ' . v:throwpoint)
endtry
call add(s:lines, 'vim-ale: ' . s:checks . ' checks, ' . s:failures . ' failed')
call writefile(s:lines, $QUORVEL_CHECK_RESULT)
qall!
