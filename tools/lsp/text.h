// SPDX-License-Identifier: Zlib
// A document's text as the protocol sees it: lines ended by \n, \r\n or a
// lone \r, and characters counted in UTF-16 code units (the default) or
// in bytes (UTF-8, when the client offers it). Everything else in the
// server works in byte offsets; this is the one place that converts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct lsp_position {
  int64_t line;
  int64_t character;
};

struct lsp_range {
  lsp_position start, end;
};

// The offsets at which lines start: line 0 at 0.
struct lsp_lines {
  std::vector<size_t> starts;
};

lsp_lines lsp_lines_of(std::string_view text);
// The same into `l`, keeping the memory it has.
void lsp_lines_into(std::string_view text, lsp_lines *l);
// Follows the replacement of the bytes [from, to) of `text` (before it is
// made) with `with`, without counting the whole text again; false, with
// `l` as it was, where that cannot be done (a carriage return).
bool lsp_lines_edit(lsp_lines *l, std::string_view text, size_t from, size_t to, std::string_view with);

// The protocol's position of a byte offset (clamped to the text).
lsp_position lsp_position_at(std::string_view text, const lsp_lines &l, size_t offset, bool utf8);
// The byte offset of a protocol position; a line past the end is the end
// of the text, a character past its line's end is the end of the line.
size_t lsp_offset_at(std::string_view text, const lsp_lines &l, lsp_position p, bool utf8);

lsp_range lsp_range_of(std::string_view text, const lsp_lines &l, size_t from, size_t to, bool utf8);

// A place that moves forward through the text, for answers that give the
// positions of many offsets in order (tokens, hints): each byte is counted
// once.
struct lsp_cursor {
  size_t offset = 0;
  lsp_position at{0, 0};
};

lsp_position lsp_advance(std::string_view text, lsp_cursor *c, size_t offset, bool utf8);
