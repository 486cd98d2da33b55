// SPDX-License-Identifier: Zlib
#include "set_symbols.h"

#include <unordered_map>

#include "quorvel_text.h"

namespace {

// The lines of a text, without their line ends ("\n", or "\r\n").
struct line_reader {
  std::string_view text;
  size_t at;
};

// The line is a view into the reader's text, so that text must outlive it. A last line without a
// line end still counts, while a final "\n" adds no empty line: "a\nb" and "a\nb\n" both give two
// lines.
bool next_line(line_reader *r, std::string_view *line)
{
  if (r->at >= r->text.size())
    return false;
  size_t end = r->text.find('\n', r->at);
  if (end == std::string_view::npos)
    end = r->text.size();
  *line = r->text.substr(r->at, end - r->at);
  if (!line->empty() && line->back() == '\r')
    line->remove_suffix(1);
  // Without a final "\n" this lands one past the size, which is why the test at the top is >= and
  // not ==.
  r->at = end + 1;
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool ends_with(std::string_view s, std::string_view end)
{
  // The size is compared first because the subtraction is unsigned and would wrap for a shorter s.
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

}  // namespace

std::vector<set_symbols_entry> set_symbols_list(std::string_view text)
{
  std::vector<set_symbols_entry> entries;
  line_reader r{text, 0};
  std::string_view marker, description;
  // An entry is added only when both reads succeed, so a marker left alone at the end is dropped.
  while (next_line(&r, &marker) && next_line(&r, &description))
    entries.push_back({std::string(marker), std::string(description)});
  return entries;
}

std::string set_symbols_array(std::string_view marker, std::string_view text)
{
  line_reader r{text, 0};
  std::string_view line;
  if (!ends_with(marker, ".h"))
    return next_line(&r, &line) ? std::string(line) : std::string();
  static constexpr std::string_view guard = "#define QUORVEL_SET_H_";
  while (next_line(&r, &line))
    if (line.substr(0, guard.size()) == guard)
      return std::string(line.substr(guard.size()));
  return std::string();
}

std::vector<set_symbols_clash> set_symbols_clashes(const std::vector<std::string> &arrays)
{
  std::vector<set_symbols_clash> clashes;
  // The keys are views of the strings in arrays, which must stay unchanged while the map is in
  // use.
  std::unordered_map<std::string_view, size_t> first;
  first.reserve(arrays.size());
  for (size_t i = 0; i < arrays.size(); i++) {
    // emplace leaves an existing entry alone, so each repeat is paired with the earliest set: a,
    // b, a, a gives {2, 0} and {3, 0}.
    auto [at, added] = first.emplace(arrays[i], i);
    if (!added)
      clashes.push_back({i, at->second});
  }
  return clashes;
}

set_symbols_place set_symbols_find(std::string_view description_text)
{
  line_reader r{description_text, 0};
  std::string_view line;
  for (size_t n = 1; next_line(&r, &line); n++) {
    size_t i = 0;
    while (i < line.size() && is_blank(line[i]))
      i++;
    // The blank after the word keeps "Symbols x" from matching, and the length test comes before
    // the index it protects.
    if (line.substr(i, 6) != "Symbol" || i + 6 >= line.size() || !is_blank(line[i + 6]))
      continue;
    i += 6;
    while (i < line.size() && is_blank(line[i]))
      i++;
    size_t from = i;
    while (i < line.size() && !is_blank(line[i]))
      i++;
    // A Symbol followed by nothing but blanks doesn't count, and the search goes on to later
    // lines.
    if (i > from)
      return {n, std::string(line.substr(from, i - from))};
  }
  return {1, std::string()};
}

std::string set_symbols_message(std::string_view description, const set_symbols_place &at,
                                std::string_view first, std::string_view array)
{
  std::string_view symbol = at.symbol;
  // With no word found, hero_set is reported as Symbol hero.
  if (symbol.empty()) {
    symbol = array;
    if (ends_with(symbol, "_set"))
      symbol.remove_suffix(4);
  }
  return quorvel_cat({description, ":", quorvel_decimal(at.line), ":1: error: Symbol ", symbol,
                      " is also the Symbol of ", first, ": both sets would define ", array,
                      "; give one of them another Symbol\n"});
}

std::string set_symbols_names(const std::vector<std::string> &arrays)
{
  // Adds up the exact length, one "\n" per name included, so the string is allocated once.
  size_t n = 0;
  for (const std::string &a : arrays)
    n += a.size() + 1;
  std::string names;
  names.reserve(n);
  for (const std::string &a : arrays) {
    names += a;
    names += '\n';
  }
  return names;
}
