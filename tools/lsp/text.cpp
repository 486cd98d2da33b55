// SPDX-License-Identifier: Zlib
#include "text.h"

#include <algorithm>
#include <cstring>

namespace {

// The bytes of the UTF-8 sequence that starts with `c` (1 for a byte that
// starts none: such a byte counts as one character).
size_t sequence_length(unsigned char c)
{
  if (c < 0xc2)
    return 1;
  if (c < 0xe0)
    return 2;
  if (c < 0xf0)
    return 3;
  return c < 0xf5 ? 4 : 1;
}

// Whether a whole, well-formed sequence of `n` bytes starts at `i`.
bool well_formed(std::string_view s, size_t i, size_t n)
{
  if (i + n > s.size())
    return false;
  for (size_t k = 1; k < n; k++)
    if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80)
      return false;
  return true;
}

// The end of line `line`, before its line break.
size_t line_end(std::string_view text, const lsp_lines &l, size_t line)
{
  size_t end = line + 1 < l.starts.size() ? l.starts[line + 1] : text.size();
  if (end > l.starts[line] && line + 1 < l.starts.size()) {
    end--;  // \n or \r
    if (end > l.starts[line] && text[end] == '\n' && text[end - 1] == '\r')
      end--;
  }
  return end;
}

}  // namespace

lsp_lines lsp_lines_of(std::string_view text)
{
  lsp_lines l;
  lsp_lines_into(text, &l);
  return l;
}

void lsp_lines_into(std::string_view text, lsp_lines *into)
{
  lsp_lines &l = *into;
  l.starts.clear();
  l.starts.push_back(0);
  const char *p = text.data();
  size_t n = text.size();
  // Most texts have no carriage return: then the line feeds alone, found
  // by memchr, at a fraction of a byte-by-byte loop's cost.
  if (std::memchr(p, '\r', n) == nullptr) {
    for (const char *at = p; (at = static_cast<const char *>(std::memchr(at, '\n', n - static_cast<size_t>(at - p)))) != nullptr;) {
      at++;
      l.starts.push_back(static_cast<size_t>(at - p));
    }
    return;
  }
  for (size_t i = 0; i < n; i++) {
    char c = p[i];
    if (c == '\n') {
      l.starts.push_back(i + 1);
    } else if (c == '\r') {
      if (i + 1 < n && p[i + 1] == '\n')
        i++;
      l.starts.push_back(i + 1);
    }
  }
}

bool lsp_lines_edit(lsp_lines *l, std::string_view text, size_t from, size_t to, std::string_view with)
{
  // A carriage return next to an edge could join or split a break: those
  // texts are counted again.
  if (from > to || to > text.size() || std::memchr(with.data(), '\r', with.size()) != nullptr ||
      std::memchr(text.data(), '\r', text.size()) != nullptr)
    return false;
  std::vector<size_t> &s = l->starts;
  // The starts up to `from` stay, those of the breaks replaced go, the
  // inserted text's come in, and the rest move by the change in size.
  auto lo = std::upper_bound(s.begin(), s.end(), from);
  auto hi = std::upper_bound(lo, s.end(), to);
  size_t first = static_cast<size_t>(lo - s.begin());
  size_t added = 0;
  for (size_t j = 0; j < with.size(); j++)
    added += with[j] == '\n';
  size_t removed = static_cast<size_t>(hi - lo);
  if (added > removed)
    s.insert(hi, added - removed, 0);
  else
    s.erase(s.begin() + static_cast<std::ptrdiff_t>(first + added), hi);
  size_t k = first;
  for (size_t j = 0; j < with.size(); j++)
    if (with[j] == '\n')
      s[k++] = from + j + 1;
  size_t grown = with.size(), shrunk = to - from;
  for (size_t i = k; i < s.size(); i++)
    s[i] = s[i] + grown - shrunk;
  return true;
}

lsp_position lsp_position_at(std::string_view text, const lsp_lines &l, size_t offset, bool utf8)
{
  offset = std::min(offset, text.size());
  size_t line = static_cast<size_t>(std::upper_bound(l.starts.begin(), l.starts.end(), offset) - l.starts.begin()) - 1;
  size_t start = l.starts[line];
  // An offset between \r and \n belongs to the line's end.
  if (utf8)
    return {static_cast<int64_t>(line), static_cast<int64_t>(offset - start)};
  int64_t units = 0;
  for (size_t i = start; i < offset;) {
    size_t n = sequence_length(static_cast<unsigned char>(text[i]));
    if (n > 1 && !well_formed(text, i, n))
      n = 1;
    if (i + n > offset)  // inside a character: its start
      break;
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return {static_cast<int64_t>(line), units};
}

size_t lsp_offset_at(std::string_view text, const lsp_lines &l, lsp_position p, bool utf8)
{
  if (p.line < 0)
    return 0;
  if (static_cast<uint64_t>(p.line) >= l.starts.size())
    return text.size();
  size_t line = static_cast<size_t>(p.line);
  size_t start = l.starts[line], end = line_end(text, l, line);
  if (p.character <= 0)
    return start;
  if (utf8)
    return start + std::min(static_cast<size_t>(p.character), end - start);
  int64_t units = 0;
  size_t i = start;
  while (i < end && units < p.character) {
    size_t n = sequence_length(static_cast<unsigned char>(text[i]));
    if (n > 1 && !well_formed(text, i, n))
      n = 1;
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return std::min(i, end);
}

lsp_range lsp_range_of(std::string_view text, const lsp_lines &l, size_t from, size_t to, bool utf8)
{
  return {lsp_position_at(text, l, from, utf8), lsp_position_at(text, l, to, utf8)};
}

lsp_position lsp_advance(std::string_view text, lsp_cursor *c, size_t offset, bool utf8)
{
  offset = std::min(offset, text.size());
  size_t i = c->offset;
  lsp_position p = c->at;
  while (i < offset) {
    unsigned char ch = static_cast<unsigned char>(text[i]);
    if (ch == '\n' || (ch == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n'))) {
      p.line++;
      p.character = 0;
      i++;
      continue;
    }
    if (ch == '\r') {  // before its \n: no character
      i++;
      continue;
    }
    size_t n = utf8 ? 1 : sequence_length(ch);
    if (n > 1 && !well_formed(text, i, n))
      n = 1;
    if (i + n > offset)
      break;
    p.character += n == 4 ? 2 : 1;
    i += n;
  }
  c->offset = i;
  c->at = p;
  return p;
}
