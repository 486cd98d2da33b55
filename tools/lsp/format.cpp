// SPDX-License-Identifier: Zlib
// The canonical layout of a description: one statement a line, its
// arguments in columns aligned within each group of lines (groups are
// separated by blank lines), comments kept, the comments after statements
// aligned within their group, at most one blank line in a row. Characters
// outside any token stay after the statement they follow, in their order,
// so that the compiler copies the same ones. The layout is proved by
// compiling it: the same output as the document, or no layout.
#include <algorithm>

#include "lsp_features.h"

namespace {

struct row {
  bool blank = false;
  size_t statement = lsp_none;  // lsp_none: a row of comments or strays alone
  std::vector<std::string> fields;  // the keyword and its arguments
  std::string trailing;  // strays, then the comment
};

// Adds a token that is not part of a statement's words to a row.
void attach(row *r, std::string_view text, bool comment, bool adjacent)
{
  std::string t(text);
  if (comment)
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r'))
      t.pop_back();
  if (!r->trailing.empty() && !adjacent)
    r->trailing += ' ';
  r->trailing += t;
}

size_t newlines_between(std::string_view text, size_t from, size_t to)
{
  size_t n = 0;
  for (size_t i = from; i < to && i < text.size(); i++)
    n += text[i] == '\n';
  return n;
}

std::vector<row> rows_of(const lsp_document &d)
{
  const std::vector<quorvel_statement> &st = d.a.r.statements;
  std::vector<lsp_token> tokens = lsp_scan(d.text, 0, d.text.size());
  std::vector<row> rows;
  size_t next = 0;  // the next statement to start
  size_t last_end = 0;  // where the last token placed ends
  bool have_last = false;
  size_t prev_token_end = static_cast<size_t>(-1);
  for (size_t i = 0; i < tokens.size(); i++) {
    const lsp_token &t = tokens[i];
    size_t lines = have_last ? newlines_between(d.text, last_end, t.offset) : 0;
    bool starts = next < st.size() && st[next].place.offset == t.offset;
    if (starts) {
      if (lines >= 2 && !rows.empty())
        rows.push_back(row{true, lsp_none, {}, {}});
      row r;
      r.statement = next;
      const quorvel_statement &s = st[next];
      // Its words: every keyword, number and identifier up to its end;
      // anything else inside it goes after it.
      size_t j = i;
      std::string inside;
      std::vector<row> extra;  // comments beyond the first inside it
      bool has_comment = false;
      for (; j < tokens.size() && tokens[j].offset < s.end.offset; j++) {
        const lsp_token &w = tokens[j];
        std::string_view text = std::string_view(d.text).substr(w.offset, w.length);
        if (w.kind == lsp_token_keyword || w.kind == lsp_token_number || w.kind == lsp_token_identifier) {
          r.fields.emplace_back(text);
        } else if (w.kind == lsp_token_comment && has_comment) {
          row c;
          attach(&c, text, true, false);
          extra.push_back(c);
        } else {
          if (has_comment) {  // a stray after a comment: on its own row, in order
            row c;
            attach(&c, text, false, false);
            extra.push_back(c);
          } else {
            attach(&r, text, w.kind == lsp_token_comment, w.offset == prev_token_end);
          }
          has_comment = has_comment || w.kind == lsp_token_comment;
        }
        prev_token_end = w.offset + w.length;
        last_end = prev_token_end;
      }
      rows.push_back(r);
      rows.insert(rows.end(), extra.begin(), extra.end());
      i = j - 1;
      next++;
      have_last = true;
      continue;
    }
    std::string_view text = std::string_view(d.text).substr(t.offset, t.length);
    bool comment = t.kind == lsp_token_comment;
    // On the line of what came before: after it; else a row of its own.
    if (have_last && lines == 0 && !rows.empty() && !rows.back().blank &&
        rows.back().trailing.find("//") == std::string::npos) {
      attach(&rows.back(), text, comment, t.offset == prev_token_end);
    } else {
      if (lines >= 2 && !rows.empty())
        rows.push_back(row{true, lsp_none, {}, {}});
      row r;
      attach(&r, text, comment, false);
      rows.push_back(r);
    }
    prev_token_end = t.offset + t.length;
    last_end = prev_token_end;
    have_last = true;
  }
  return rows;
}

// The runs of two blanks or more in `line` (it has no tabs) as tabs where
// they reach a stop, then blanks: the same columns.
std::string with_tabs(const std::string &line, size_t tab)
{
  std::string out;
  for (size_t i = 0; i < line.size();) {
    size_t end = line.find_first_not_of(' ', i);
    if (end == std::string::npos)
      end = line.size();
    if (line[i] != ' ' || end - i < 2) {
      out += line[i++];
      continue;
    }
    size_t col = i;
    for (size_t stop = (col / tab + 1) * tab; stop <= end; stop += tab) {
      out += '\t';
      col = stop;
    }
    out.append(end - col, ' ');
    i = end;
  }
  return out;
}

// A row's text without the trailing part: the fields padded to the
// group's columns (the keyword left, numbers right).
void lay_out_group(std::vector<row>::iterator first, std::vector<row>::iterator last, const lsp_format_options &o,
                   std::string *out)
{
  std::vector<size_t> widths;
  for (auto r = first; r != last; ++r)
    for (size_t k = 0; k < r->fields.size(); k++) {
      if (widths.size() <= k)
        widths.push_back(0);
      widths[k] = std::max(widths[k], r->fields[k].size());
    }
  std::vector<std::string> code;
  size_t longest = 0;
  for (auto r = first; r != last; ++r) {
    std::string c;
    for (size_t k = 0; k < r->fields.size(); k++) {
      const std::string &f = r->fields[k];
      bool number = !f.empty() && (f[0] == '-' || (f[0] >= '0' && f[0] <= '9'));
      size_t pad = widths[k] - f.size();
      if (k > 0)
        c += ' ';
      if (number)
        c += std::string(pad, ' ');
      c += f;
      if (!number && k + 1 < r->fields.size())
        c += std::string(pad, ' ');
    }
    longest = std::max(longest, c.size());
    code.push_back(std::move(c));
  }
  size_t k = 0;
  for (auto r = first; r != last; ++r, ++k) {
    std::string line = code[k];
    if (!r->trailing.empty()) {
      if (!line.empty())
        line += std::string(longest - line.size() + 2, ' ');
      if (!o.insert_spaces)
        line = with_tabs(line, static_cast<size_t>(o.tab_size));
      line += r->trailing;
      // A backslash last on a line would join it to the next.
      if (line.back() == '\\')
        line += ' ';
    } else if (!o.insert_spaces) {
      line = with_tabs(line, static_cast<size_t>(o.tab_size));
    }
    *out += line;
    *out += '\n';
  }
}

}  // namespace

lsp_format_options lsp_format_options_of(const lsp_json *options)
{
  lsp_format_options o;
  int64_t tab = 0;
  if (lsp_integer(options, "tabSize", &tab) && tab >= 1 && tab <= 64)
    o.tab_size = tab;
  const lsp_json *m = lsp_member(options, "insertSpaces");
  o.insert_spaces = m == nullptr || !m->is_boolean() || m->get<bool>();
  // Only a plain false changes what the layout does by default.
  m = lsp_member(options, "insertFinalNewline");
  o.final_newline = m == nullptr || !m->is_boolean() || m->get<bool>();
  m = lsp_member(options, "trimFinalNewlines");
  o.trim_final_newlines = m == nullptr || !m->is_boolean() || m->get<bool>();
  return o;
}

bool lsp_format_text(const lsp_document &d, std::string *out, const lsp_format_options &o)
{
  out->clear();
  if (d.a.reduced || d.a.r.status != 0)
    return false;
  std::vector<row> rows = rows_of(d);
  for (auto first = rows.begin(); first != rows.end();) {
    if (first->blank) {
      *out += '\n';
      ++first;
      continue;
    }
    auto last = std::find_if(first, rows.end(), [](const row &r) { return r.blank; });
    lay_out_group(first, last, o, out);
    first = last;
  }
  const std::string &t = d.text;
  // Blank lines at the end of the document: one kept, as anywhere else.
  size_t end = t.find_last_not_of(" \t\r\n");
  end = end == std::string::npos ? 0 : end + 1;
  if (!o.trim_final_newlines && newlines_between(t, end, t.size()) >= 2 && !out->empty() && out->back() == '\n')
    *out += '\n';
  // Proved by the compiler: the same output, byte for byte.
  quorvel_result before, after;
  quorvel_compile_text_with("description", d.text, quorvel_want_all, &before);
  // Without the last line end the document lacks, where that changes
  // nothing (a carriage return last is a stray the compiler echoes).
  if (!o.final_newline && !t.empty() && t.back() != '\n' && !out->empty() && out->back() == '\n') {
    out->pop_back();
    quorvel_compile_text_with("description", *out, quorvel_want_all, &after);
    if (after.status == 0 && after.out == before.out && after.bytes == before.bytes)
      return true;
    *out += '\n';
  }
  quorvel_compile_text_with("description", *out, quorvel_want_all, &after);
  if (after.status != 0 || after.out != before.out || after.bytes != before.bytes) {
    out->clear();
    return false;
  }
  return true;
}

lsp_json lsp_formatting(const lsp_document &d, const lsp_format_options &o, const lsp_client &c)
{
  std::string text;
  if (!lsp_format_text(d, &text, o))
    return nullptr;
  if (text == d.text)
    return lsp_json::array();
  lsp_position end = lsp_position_at(d.text, d.lines, d.text.size(), c.utf8);
  lsp_json edit = {{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", end.line}, {"character", end.character}}}}},
                   {"newText", text}};
  return lsp_json::array({std::move(edit)});
}
