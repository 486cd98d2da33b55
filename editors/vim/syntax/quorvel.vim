" SPDX-License-Identifier: Zlib
" Vim syntax file for Quorvel animation-set descriptions (hero.a).
" Statements, their arguments by role (index, delay, coordinate, size),
" the Symbol's name, the name a comment gives an Animation, // comments,
" strings (which no statement takes) and characters that belong to no
" token, which the compiler copies ahead of its output.

if exists('b:current_syntax')
  finish
endif
let s:cpo_save = &cpo
set cpo&vim

syntax case match
" Letters are ASCII only: the compiler reads any other byte as a stray
" character.
syntax iskeyword 48-57,65-90,95,97-122

" What the compiler reads as a number, a word or a stray character; the
" statements below colour their arguments over these.
syntax match quorvelStray /[^ \t\r\nA-Za-z0-9_"]/
syntax match quorvelIdentifier /[A-Za-z_][A-Za-z0-9_]*/
syntax match quorvelNumber /-\=\d\+/
syntax match quorvelContinuation /\\$/
syntax region quorvelString start=/"/ end=/""\=/
syntax match quorvelComment +//.*$+ contains=quorvelTodo,@Spell
" A string runs over lines; descriptions are small enough to read from the
" top.
syntax sync fromstart
syntax keyword quorvelTodo contained TODO FIXME XXX

" Each statement and the roles of its arguments, in order; a statement's
" arguments are coloured while they follow it on its line, as authors
" write them.
let s:statements = [
      \ ['PictureSizePixels', ['Size', 'Size']],
      \ ['PictureSizeBytes', ['Size']],
      \ ['PictureBPP', ['Size']],
      \ ['Position', ['Index', 'Coordinate', 'Coordinate']],
      \ ['BoundingBox', ['Index', 'Coordinate', 'Coordinate', 'Size', 'Size']],
      \ ['Animation', ['AnimationIndex']],
      \ ['Frame', ['Index', 'Delay', 'Index', 'Index']],
      \ ['Next', ['Index', 'Index']],
      \ ['End', []],
      \ ]
" What may follow a statement's last argument on its line.
let s:after = {'Animation': 'quorvelAnimationComment'}
for [s:keyword, s:roles] in s:statements
  let s:next = get(s:after, s:keyword, '')
  let s:k = len(s:roles)
  while s:k > 0
    let s:k -= 1
    let s:group = 'quorvel' . s:keyword . 'Arg' . s:k
    execute 'syntax match ' . s:group . ' /-\=\d\+/ contained'
          \ . (s:next ==# '' ? '' : ' nextgroup=' . s:next . ' skipwhite')
    execute 'highlight default link ' . s:group . ' quorvel' . s:roles[s:k]
    let s:next = s:group
  endwhile
  execute 'syntax keyword quorvelStatement ' . s:keyword
        \ . (s:next ==# '' ? '' : ' nextgroup=' . s:next . ' skipwhite')
endfor
unlet s:statements s:after s:keyword s:roles s:next s:k s:group

syntax keyword quorvelStatement Symbol nextgroup=quorvelSymbolName skipwhite
syntax match quorvelSymbolName /\<[A-Za-z_][A-Za-z0-9_]*\>/ contained
" `Animation 2 // run`: a comment right after the number names the
" animation.
syntax match quorvelAnimationComment +//.*$+ contained contains=quorvelAnimationName,quorvelTodo,@Spell
" The name is the comment's text without blanks at either end.
syntax match quorvelAnimationName +//[ \t\x0b\x0c]*\zs.\{-}\ze[ \t\r\x0b\x0c]*$+ contained

highlight default link quorvelStatement Statement
highlight default link quorvelSymbolName Identifier
highlight default link quorvelAnimationName Label
highlight default link quorvelAnimationComment quorvelComment
highlight default link quorvelComment Comment
highlight default link quorvelTodo Todo
highlight default link quorvelString String
highlight default link quorvelStray Error
highlight default link quorvelContinuation Special
highlight default link quorvelNumber Number
highlight default link quorvelIndex Number
highlight default link quorvelAnimationIndex quorvelIndex
highlight default link quorvelDelay Number
highlight default link quorvelCoordinate Number
highlight default link quorvelSize Number

let b:current_syntax = 'quorvel'
let &cpo = s:cpo_save
unlet s:cpo_save
