" SPDX-License-Identifier: Zlib
" The Vim files against where the compiler finds each token (the output
" of `places`): every description is detected by its content, and coloured
" as the compiler reads it; a static library keeps its own type.
"
"   vim -u NONE -es --cmd 'set rtp^=editors/vim' -c 'source THIS' -c "call SyntaxCheck(PLACES, RESULT)"

let s:lines = []
let s:checks = 0
let s:failures = 0

function! s:Check(ok, what) abort
  let s:checks += 1
  if !a:ok
    let s:failures += 1
    call add(s:lines, 'FAIL: ' . a:what)
  endif
endfunction

" The role a number's group links to, or '' for a plain number.
function! s:RoleOf(group) abort
  let l:group = a:group
  for l:depth in range(4)
    let l:role = get({'quorvelIndex': 'index', 'quorvelDelay': 'delay', 'quorvelCoordinate': 'coordinate',
          \ 'quorvelSize': 'size'}, l:group, '')
    if l:role !=# ''
      return l:role
    endif
    let l:out = execute('highlight ' . l:group)
    let l:link = matchstr(l:out, 'links to \zs\w\+')
    if l:link ==# ''
      return ''
    endif
    let l:group = l:link
  endfor
  return ''
endfunction

function! s:KindOf(line, column) abort
  let l:name = synIDattr(synID(a:line, a:column, 0), 'name')
  if l:name ==# 'quorvelStatement'
    return 'keyword'
  elseif l:name ==# 'quorvelNumber' || l:name =~# '^quorvel\w\+Arg\d$'
    return 'number'
  elseif l:name ==# 'quorvelSymbolName'
    return 'name'
  elseif l:name ==# 'quorvelStray'
    return 'stray'
  elseif l:name ==# 'quorvelAnimationName'
    return 'label'
  endif
  return l:name
endfunction

function! s:CheckFile(path, things, stop) abort
  execute 'edit ' . fnameescape(a:path)
  let l:file = fnamemodify(a:path, ':t')
  " rejected.a begins with a word that is no statement ("Frames").
  call s:Check((&filetype ==# 'quorvel') == (l:file !=# 'rejected.a'), l:file . ': detected as "' . &filetype . '"')
  set filetype=quorvel
  let l:claimed = {}
  let l:keyword = {}
  for l:t in a:things
    if l:t.kind ==# 'keyword'
      let l:keyword = l:t
    endif
    for l:c in range(l:t.column, l:t.column + l:t.length - 1)
      let l:claimed[l:t.line . ':' . l:c] = l:t.kind
      let l:kind = s:KindOf(l:t.line, l:c)
      let l:where = l:file . ':' . l:t.line . ':' . l:c
      call s:Check(l:kind ==# l:t.kind, l:where . ': the compiler reads a ' . l:t.kind . ', Vim gives ' . l:kind)
      if l:t.kind ==# 'number' && l:kind ==# 'number'
        " Roles on the statement's line, while only its arguments come between.
        let l:between = strpart(getline(l:t.line), l:keyword.column + l:keyword.length - 1,
              \ l:t.column - l:keyword.column - l:keyword.length)
        let l:plain = l:t.line == l:keyword.line && l:between =~# '^[ \t0-9-]*$'
        let l:role = s:RoleOf(synIDattr(synID(l:t.line, l:c, 0), 'name'))
        call s:Check(l:role ==# l:t.role || (l:role ==# '' && !l:plain),
              \ l:where . ': a number in the role ' . l:t.role . ', Vim gives "' . l:role . '"')
      endif
    endfor
  endfor
  for l:n in range(1, line('$'))
    for l:c in range(1, strlen(getline(l:n)))
      if !empty(a:stop) && (l:n > a:stop[0] || (l:n == a:stop[0] && l:c >= a:stop[1]))
        return
      endif
      let l:kind = s:KindOf(l:n, l:c)
      if index(['keyword', 'number', 'name', 'stray', 'label'], l:kind) >= 0
        call s:Check(get(l:claimed, l:n . ':' . l:c, '') ==# l:kind,
              \ l:file . ':' . l:n . ':' . l:c . ': Vim gives a ' . l:kind . ' where the compiler reads none')
      endif
    endfor
  endfor
endfunction

" Lines as an author writes them: the group at each column given. A line
" of an example is found by how it begins.
function! s:CheckGroups(path, at, want) abort
  execute 'edit ' . fnameescape(a:path)
  set filetype=quorvel
  let l:line = type(a:at) == v:t_number ? a:at : search('^\V' . escape(a:at, '\'), 'w')
  call s:Check(l:line > 0, 'no line begins with ' . string(a:at))
  for [l:column, l:group] in a:want
    let l:got = map(synstack(l:line, l:column), 'synIDattr(v:val, "name")')
    call s:Check(index(l:got, l:group) >= 0, fnamemodify(a:path, ':t') . ':' . l:line . ':' . l:column
          \ . ': ' . l:group . ' not in ' . string(l:got))
  endfor
endfunction

function! SyntaxCheck(places, result) abort
  filetype plugin on
  syntax on
  let l:files = []
  let l:statements = []
  for l:line in readfile(a:places)
    let l:w = split(l:line, ' ')
    if l:w[0] ==# 'statement'
      call add(l:statements, l:w[1:])
    elseif l:w[0] ==# 'file'
      call add(l:files, {'path': join(l:w[1:], ' '), 'things': [], 'stop': []})
    elseif l:w[0] ==# 'stop'
      let l:files[-1].stop = [str2nr(l:w[1]), str2nr(l:w[2])]
    elseif l:w[0] !=# 'statement'
      call add(l:files[-1].things, {'kind': l:w[0], 'line': str2nr(l:w[1]), 'column': str2nr(l:w[2]),
            \ 'length': len(l:w) > 3 ? str2nr(l:w[3]) : 1, 'role': get(l:w, 4, '')})
    endif
  endfor
  let l:dir = fnamemodify(l:files[0].path, ':h')
  let l:tests = fnamemodify(l:files[-1].path, ':h')
  for l:f in l:files
    call s:CheckFile(l:f.path, l:f.things, l:f.stop)
  endfor
  call s:CheckGroups(l:dir . '/walker.a', 'Animation 0 ', [[1, 'quorvelStatement'], [27, 'quorvelAnimationComment'],
        \ [29, 'quorvelAnimationComment'], [30, 'quorvelAnimationName']])
  call s:CheckGroups(l:dir . '/bat.a', 1, [[1, 'quorvelComment'], [20, 'quorvelComment']])
  call s:CheckGroups(l:tests . '/tricky.a', 10, [[18, 'quorvelContinuation']])
  call s:CheckGroups(l:tests . '/rejected.a', 1, [[10, 'quorvelString']])
  call s:CheckGroups(l:tests . '/rejected.a', 2, [[1, 'quorvelString'], [8, 'quorvelNumber'],
        \ [9, 'quorvelIdentifier']])
  call s:CheckGroups(l:tests . '/rejected.a', 3, [[4, 'quorvelString'], [6, 'quorvelIdentifier'],
        \ [10, 'quorvelString']])

  " Every statement of the language, its arguments in their roles.
  enew
  set filetype=quorvel
  for [l:keyword; l:roles] in l:statements
    call setline(1, l:keyword . ' ' . (l:keyword ==# 'Symbol' ? 'hero' : join(range(1, len(l:roles)), ' ')))
    call s:Check(s:KindOf(1, 1) ==# 'keyword', l:keyword . ' is no statement to Vim')
    if l:keyword ==# 'Symbol'
      call s:Check(s:KindOf(1, 8) ==# 'name', 'Symbol is not followed by a name')
    endif
    for l:k in range(len(l:roles))
      let l:role = s:RoleOf(synIDattr(synID(1, strlen(l:keyword) + 2 + 2 * l:k, 0), 'name'))
      call s:Check(l:role ==# l:roles[l:k], l:keyword . ': argument ' . (l:k + 1) . ' is "' . l:role . '", not '
            \ . l:roles[l:k])
    endfor
  endfor
  bwipeout!

  " A static library is no description; a new .a file is one.
  let l:archive = tempname() . '.a'
  call writefile(["!<arch>", "/               0           0     0     0       4         `", "Symbol"], l:archive, 'b')
  execute 'edit ' . fnameescape(l:archive)
  call s:Check(&filetype !=# 'quorvel', 'a static library is taken as a description')
  execute 'edit ' . fnameescape(tempname() . '.a')
  call s:Check(&filetype ==# 'quorvel', 'a new .a file is "' . &filetype . '"')
  let l:commented = tempname() . '.a'
  call writefile(['// A set to come', '', '   // with a comment alone'], l:commented)
  execute 'edit ' . fnameescape(l:commented)
  call s:Check(&filetype ==# 'quorvel', 'a description of comments alone is "' . &filetype . '"')

  call add(s:lines, 'vim: ' . len(l:files) . ' files, ' . s:checks . ' checks, ' . s:failures . ' failed')
  call writefile(s:lines, a:result)
endfunction
