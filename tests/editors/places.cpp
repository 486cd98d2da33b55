// SPDX-License-Identifier: Zlib
// Where the compiler finds each token of a description, for the tests of
// the editors' grammars: they must colour what the compiler reads, not
// what a second scanner of their own would read.
//
//   places FILE...
//
// writes, for each file, "file PATH", then one line per thing found, with
// the line and the column (from 1, in bytes) and the length in bytes:
//
//   keyword LINE COLUMN LENGTH
//   number LINE COLUMN LENGTH ROLE      ROLE: index, delay, coordinate, size
//   name LINE COLUMN LENGTH             Symbol's identifier
//   label LINE COLUMN LENGTH            an animation's name (`Animation 2 // run`)
//   stray LINE COLUMN                   a character of no token
//   stop LINE COLUMN                    where a rejected description stops
//
// and once, first, the language: "statement KEYWORD ROLE..." per statement.
#include <cstdio>
#include <cstring>
#include <string>

#include "quorvel_api.h"

namespace {

// What an argument is to an author, which is what an editor colours.
const char *role_of(const char *arg_name)
{
  static const char *const coordinates[] = {"x", "y", "x1", "x2"};
  static const char *const sizes[] = {"width", "height", "bytes", "bits per pixel", "mirror width"};
  for (const char *c : coordinates)
    if (std::strcmp(arg_name, c) == 0)
      return "coordinate";
  for (const char *s : sizes)
    if (std::strcmp(arg_name, s) == 0)
      return "size";
  if (std::strcmp(arg_name, "delay") == 0)
    return "delay";
  return "index";  // picture, position, bounding box, number, animation, frame
}

size_t run_length(const std::string &text, size_t from, bool word)
{
  size_t end = from;
  if (!word && end < text.size() && text[end] == '-')
    end++;
  while (end < text.size()) {
    const char c = text[end];
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!(digit || (word && letter)))
      break;
    end++;
  }
  return end - from;
}

void place_line(std::string *out, const char *what, const quorvel_place &p, size_t length, const char *extra)
{
  *out += what;
  *out += ' ' + std::to_string(p.line) + ' ' + std::to_string(p.column);
  if (length > 0)
    *out += ' ' + std::to_string(length);
  if (extra) {
    *out += ' ';
    *out += extra;
  }
  *out += '\n';
}

}  // namespace

int main(int argc, char **argv)
{
  quorvel_prepare_streams();
  size_t count = 0;
  const quorvel_statement_info *table = quorvel_statement_table(&count);
  std::string out;
  for (size_t k = 0; k < count; k++) {
    out += "statement ";
    out += table[k].keyword;
    for (int a = 0; a < table[k].n_args; a++)
      if (table[k].args[a].width != quorvel_arg_identifier) {
        out += ' ';
        out += role_of(table[k].args[a].name);
      }
    out += '\n';
  }
  for (int i = 1; i < argc; i++) {
    quorvel_result r;
    quorvel_compile_file_with(argv[i], quorvel_want_statements, &r);
    if (r.error == quorvel_error_open || r.error == quorvel_error_read) {
      quorvel_write_err(r.err);
      quorvel_exit(2);
    }
    out += "file ";
    out += argv[i];
    out += '\n';
    for (const quorvel_statement &s : r.statements) {
      const quorvel_statement_info &entry = table[s.keyword];
      place_line(&out, "keyword", s.place, std::strlen(entry.keyword), nullptr);
      if (s.name_place.line > 0)
        place_line(&out, "name", s.name_place, run_length(r.input, s.name_place.offset, true), nullptr);
      int arg = 0;
      for (size_t a = 0; a < s.n_args; a++, arg++) {
        while (entry.args[arg].width == quorvel_arg_identifier)
          arg++;
        place_line(&out, "number", s.args[a].place, run_length(r.input, s.args[a].place.offset, false),
                   role_of(entry.args[arg].name));
      }
    }
    for (const quorvel_anim_name &n : quorvel_anim_names(r))
      place_line(&out, "label", n.place, n.text.size(), nullptr);
    for (const quorvel_echo &e : r.echoes)
      place_line(&out, "stray", e.place, 0, nullptr);
    if (r.status != 0 && r.error_placed)
      place_line(&out, "stop", r.error_place, 0, nullptr);
  }
  quorvel_write_out(out);
  quorvel_exit(0);
}
