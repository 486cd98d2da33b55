-- SPDX-License-Identifier: Zlib
-- Run by neovim_check.sh inside Neovim, on sprites/bat.a opened with the
-- user's setup: a mistake typed in, its diagnostic where the compiler
-- stops, each of the server's answers as the client gets them, then the
-- mistake mended and the diagnostic gone. Written for Neovim 0.7 (Debian
-- 12) and later: vim.lsp.buf_request_sync, vim.diagnostic.
local result_path = os.getenv('QUORVEL_CHECK_RESULT')
local quorvel = os.getenv('QUORVEL_CHECK_QUORVEL')
local work = os.getenv('QUORVEL_CHECK_WORK')
local lines, checks, failures = {}, 0, 0

local function check(ok, what)
  checks = checks + 1
  if not ok then
    failures = failures + 1
    table.insert(lines, 'FAIL: ' .. what)
  end
  return ok
end

local function finish()
  table.insert(lines, string.format('neovim: %d checks, %d failed', checks, failures))
  local f = io.open(result_path, 'w')
  f:write(table.concat(lines, '\n') .. '\n')
  f:close()
  vim.cmd('qall!')
end

local buf = vim.api.nvim_get_current_buf()
local uri = vim.uri_from_bufnr(buf)
local text = vim.api.nvim_buf_get_lines(buf, 0, -1, true)

-- The 0-based line that begins with `prefix`.
local function line_of(prefix)
  for i, l in ipairs(text) do
    if l:sub(1, #prefix) == prefix then
      return i - 1
    end
  end
  error('no line begins with ' .. prefix)
end

local function request(method, params)
  local answers, err = vim.lsp.buf_request_sync(buf, method, params, 10000)
  if not check(answers ~= nil, method .. ': no answer (' .. tostring(err) .. ')') then
    return nil
  end
  for _, a in pairs(answers) do
    check(a.error == nil, method .. ': error ' .. vim.inspect(a.error))
    return a.result
  end
  check(false, method .. ': no client answered')
end

local function at(line, character)
  return { textDocument = { uri = uri }, position = { line = line, character = character } }
end

-- What a hover holds, as text, whatever form the server chose.
local function hover_text(h)
  if h == nil then return '' end
  local c = h.contents
  if type(c) == 'string' then return c end
  if c.value then return c.value end
  local parts = {}
  for _, p in ipairs(c) do
    table.insert(parts, type(p) == 'string' and p or p.value)
  end
  return table.concat(parts, '\n')
end

local function run()
  -- The file type by content, and the snippet's server attached.
  check(vim.bo.filetype == 'quorvel', 'bat.a has the file type "' .. vim.bo.filetype .. '"')
  local attached = vim.wait(10000, function()
    return #vim.lsp.buf_get_clients(buf) > 0
  end, 50)
  if not check(attached, 'no language server attached to bat.a') then
    return
  end
  local client = vim.lsp.buf_get_clients(buf)[next(vim.lsp.buf_get_clients(buf))]
  check(client.name == 'quorvel-lsp', 'the client is ' .. client.name)
  vim.wait(10000, function() return client.initialized end, 50)

  -- The description as it is: no diagnostic.
  vim.wait(1500, function() return #vim.diagnostic.get(buf) > 0 end, 50)
  check(#vim.diagnostic.get(buf) == 0, 'bat.a as it is: ' .. vim.inspect(vim.diagnostic.get(buf)))

  -- A mistake typed in: a word after a complete frame. The compiler stops
  -- at the word.
  local frame = line_of('Frame 1 4 1 ')
  local good = text[frame + 1]
  local broken = 'Frame 1 4 1 oops' .. good:sub(#'Frame 1 4 1' + 1)
  vim.api.nvim_buf_set_lines(buf, frame, frame + 1, true, { broken })
  local seen = vim.wait(10000, function() return #vim.diagnostic.get(buf) > 0 end, 50)
  if check(seen, 'no diagnostic for the mistake') then
    local d = vim.diagnostic.get(buf)[1]
    check(d.lnum == frame and d.col == #'Frame 1 4 1 ',
          string.format('the diagnostic is at %d:%d, the mistake at %d:%d', d.lnum, d.col, frame, #'Frame 1 4 1 '))
    check(d.severity == vim.diagnostic.severity.ERROR, 'the diagnostic is no error: ' .. vim.inspect(d))
    check(d.message:find('oops', 1, true) ~= nil, 'the message does not name the word: ' .. d.message)
  end

  -- The same after a character outside ASCII (two bytes, one UTF-16
  -- unit): the client places the error by the server's count.
  vim.api.nvim_buf_set_lines(buf, frame, frame + 1, true, { 'Frame 1 4 1 é oops' })
  local function errors()
    return vim.diagnostic.get(buf, { severity = vim.diagnostic.severity.ERROR })
  end
  local moved = vim.wait(10000, function() return #errors() > 0 and errors()[1].col ~= #'Frame 1 4 1 ' end, 50)
  if check(moved, 'no error after the é: ' .. vim.inspect(vim.diagnostic.get(buf))) then
    local d = errors()[1]
    check(d.lnum == frame and d.col == #'Frame 1 4 1 é ',
          string.format('after the é, the error is at byte %d, the word at byte %d', d.col, #'Frame 1 4 1 é '))
  end

  -- Mended: the diagnostic goes.
  vim.api.nvim_buf_set_lines(buf, frame, frame + 1, true, { good })
  local cleared = vim.wait(10000, function() return #vim.diagnostic.get(buf) == 0 end, 50)
  check(cleared, 'the mended description keeps ' .. vim.inspect(vim.diagnostic.get(buf)))

  -- A mistake only the lint finds: a Next to an animation that does not
  -- exist, a warning at its number with the check's name as its code.
  local next_line = line_of('Next 0 1')
  local next_good = text[next_line + 1]
  vim.api.nvim_buf_set_lines(buf, next_line, next_line + 1, true, { 'Next 5 1' .. next_good:sub(#'Next 0 1' + 1) })
  if check(vim.wait(10000, function() return #vim.diagnostic.get(buf) > 0 end, 50), 'no warning for Next 5') then
    local d = vim.diagnostic.get(buf)[1]
    check(d.lnum == next_line and d.col == #'Next ' and d.severity == vim.diagnostic.severity.WARN
            and (d.code or (d.user_data and d.user_data.lsp and d.user_data.lsp.code)) == 'next-animation',
          'the warning for Next 5: ' .. vim.inspect(d))
  end
  vim.api.nvim_buf_set_lines(buf, next_line, next_line + 1, true, { next_good })
  check(vim.wait(10000, function() return #vim.diagnostic.get(buf) == 0 end, 50),
        'the mended Next keeps ' .. vim.inspect(vim.diagnostic.get(buf)))

  -- A stray character: the lint's warning, and its quick fix applied as
  -- the client applies a workspace edit gives the line back.
  vim.api.nvim_buf_set_lines(buf, frame, frame + 1, true, { 'Frame 1 4 1;' .. good:sub(#'Frame 1 4 1' + 1) })
  if check(vim.wait(10000, function() return #vim.diagnostic.get(buf) > 0 end, 50), 'no warning for the ";"') then
    local line_diags = vim.lsp.diagnostic.get_line_diagnostics(buf, frame)
    check(#line_diags == 1 and line_diags[1].code == 'stray-character' and line_diags[1].range.start.character == 11,
          'the warning for ";": ' .. vim.inspect(line_diags))
    local actions = request('textDocument/codeAction', {
      textDocument = { uri = uri },
      range = { start = { line = frame, character = 0 }, ['end'] = { line = frame, character = #good } },
      context = { diagnostics = line_diags },
    }) or {}
    local fixes = vim.tbl_filter(function(a) return a.kind == 'quickfix' and a.edit end, actions)
    if check(#fixes == 1, 'quick fixes for ";": ' .. vim.inspect(actions)) then
      vim.lsp.util.apply_workspace_edit(fixes[1].edit, client.offset_encoding or 'utf-16')
      check(vim.api.nvim_buf_get_lines(buf, frame, frame + 1, true)[1] == good,
            'the quick fix leaves ' .. vim.api.nvim_buf_get_lines(buf, frame, frame + 1, true)[1])
    end
  end
  check(vim.wait(10000, function() return #vim.diagnostic.get(buf) == 0 end, 50),
        'the fixed line keeps ' .. vim.inspect(vim.diagnostic.get(buf)))

  -- Hover on the frame: what it is in the set, from the description's
  -- own facts (its animation and that one's name, its picture, its delay
  -- in ticks and milliseconds at 60 Hz, its position's values).
  local hover = hover_text(request('textDocument/hover', at(frame, 0)))
  for _, want in ipairs({ 'Frame 1 of animation 0 (fly)', 'picture 1', '4 ticks (66.7 ms)', 'position 1 (-8, -9)' }) do
    check(hover:find(want, 1, true), 'hover on "' .. good .. '" does not say "' .. want .. '": ' .. hover)
  end
  -- ... and on a Next, the frame it goes to.
  local next_hover = hover_text(request('textDocument/hover', at(line_of('Next 0 1'), 0)))
  check(next_hover:find('frame 1 of animation 0', 1, true), 'hover on "Next 0 1": ' .. next_hover)

  -- Definition: the frame's position (its third argument) is Position 1.
  local position = line_of('Position 1 ')
  local def = request('textDocument/definition', at(frame, #'Frame 1 4 '))
  if def and def.uri then def = { def } end
  check(def and #def == 1 and (def[1].uri or def[1].targetUri) == uri
          and (def[1].range or def[1].targetSelectionRange).start.line == position,
        'definition of the position of "' .. good .. '": ' .. vim.inspect(def))

  -- References: from Position 1 to the frame that uses it.
  local refs = request('textDocument/references',
                       vim.tbl_extend('force', at(position, #'Position '), { context = { includeDeclaration = false } }))
  local ref_lines = {}
  for _, r in ipairs(refs or {}) do table.insert(ref_lines, r.range.start.line) end
  check(vim.deep_equal(ref_lines, { frame }), 'references of Position 1: ' .. vim.inspect(refs))

  -- Symbols: the Symbol, the positions, the box, the animations by
  -- number and name with their frames and Next under them, each at its
  -- statement.
  local symbols = request('textDocument/documentSymbol', { textDocument = { uri = uri } }) or {}
  local outline = {}
  local function walk(list, depth)
    for _, s in ipairs(list) do
      table.insert(outline, { name = string.rep(' ', depth) .. s.name, line = (s.selectionRange or s.range).start.line })
      walk(s.children or {}, depth + 1)
    end
  end
  walk(symbols, 0)
  local want_outline = {
    { 'Symbol bat', 'Symbol bat' }, { 'Position 0', 'Position 0 ' }, { 'Position 1', 'Position 1 ' },
    { 'BoundingBox 0', 'BoundingBox 0 ' }, { 'Animation 0 fly', 'Animation 0 ' }, { ' Frame 0', 'Frame 0 4 ' },
    { ' Frame 1', 'Frame 1 4 1 ' }, { ' Next', 'Next 0' }, { 'Animation 1 hit', 'Animation 1 ' },
    { ' Frame 0', 'Frame 2 10 ' }, { ' Next', 'Next 0 1 ' },
  }
  local shown = vim.tbl_map(function(o) return o.name .. ' @' .. o.line end, outline)
  if check(#outline == #want_outline, 'the outline: ' .. vim.inspect(shown)) then
    for i, w in ipairs(want_outline) do
      local o = outline[i]
      local line = line_of(w[2])  -- the first line that begins so
      check(o.name:sub(1, #w[1]) == w[1] and o.line == line,
            string.format('outline entry %d is %s at line %d, not %s at line %d', i, o.name, o.line, w[1], line))
    end
  end

  -- Completion on a new line: the statement; at a frame's position, the
  -- positions that exist.
  local function labels_at(typed)
    vim.api.nvim_buf_set_lines(buf, -1, -1, true, { typed })
    local last = vim.api.nvim_buf_line_count(buf) - 1
    local completion = request('textDocument/completion', at(last, #typed)) or {}
    vim.api.nvim_buf_set_lines(buf, last, last + 1, true, {})
    local labels = {}
    for _, item in ipairs(completion.items or completion) do table.insert(labels, item.label) end
    table.sort(labels)
    return labels
  end
  local statements = labels_at('Fr')
  check(vim.tbl_contains(statements, 'Frame'), 'completion after "Fr": ' .. vim.inspect(statements))
  -- (or, as the position may be left out, a new statement)
  local positions = vim.tbl_filter(function(l) return l:match('^%d+$') end, labels_at('Frame 3 4 '))
  check(vim.deep_equal(positions, { '0', '1' }), 'completion at a frame\'s position: ' .. vim.inspect(positions))

  -- Signature help while typing a frame's delay: the form, the delay
  -- marked.
  vim.api.nvim_buf_set_lines(buf, -1, -1, true, { 'Frame 3 ' })
  local typing = vim.api.nvim_buf_line_count(buf) - 1
  local help = request('textDocument/signatureHelp', at(typing, #'Frame 3 ')) or {}
  vim.api.nvim_buf_set_lines(buf, typing, typing + 1, true, {})
  local sig = (help.signatures or {})[(help.activeSignature or 0) + 1] or {}
  local param = (sig.parameters or {})[(help.activeParameter or sig.activeParameter or 0) + 1] or {}
  local marked = type(param.label) == 'table' and sig.label:sub(param.label[1] + 1, param.label[2]) or param.label
  check(sig.label == 'Frame <picture> <delay> [<position> [<bounding box>]]' and marked == '<delay>',
        'signature help at the delay: ' .. vim.inspect(help))

  -- Formatting: the edits applied as the client applies them give a
  -- description that compiles to the same text as the one before.
  local before = table.concat(vim.api.nvim_buf_get_lines(buf, 0, -1, true), '\n') .. '\n'
  local edits = request('textDocument/formatting',
                        { textDocument = { uri = uri }, options = { tabSize = 2, insertSpaces = true } })
  if check(edits ~= nil, 'formatting: no edits') then
    vim.lsp.util.apply_text_edits(edits, buf, client.offset_encoding or 'utf-16')
    local after = table.concat(vim.api.nvim_buf_get_lines(buf, 0, -1, true), '\n') .. '\n'
    local function compiled(name, t)
      local path = work .. '/' .. name
      local f = io.open(path, 'w')
      f:write(t)
      f:close()
      return vim.fn.system({ quorvel, path }):gsub(name, 'NAME')
    end
    check(compiled('before.a', before) == compiled('after.a', after),
          'the formatted description compiles to another text:\n' .. after)
    local again = request('textDocument/formatting',
                          { textDocument = { uri = uri }, options = { tabSize = 2, insertSpaces = true } })
    check(again ~= nil and #again == 0, 'the formatted description is formatted again: ' .. vim.inspect(again))
  end
end

local ok, err = pcall(run)
check(ok, 'the check stopped: ' .. tostring(err))
finish()
