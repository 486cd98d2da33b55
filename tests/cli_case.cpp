// SPDX-License-Identifier: Zlib
#include "cli_case.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A directory is walked in no fixed order. The set sorts the names and drops repeats, so a case
// with both a .gen and an .args file is listed once.
std::vector<std::string> names_with(const fs::path &dir, std::initializer_list<const char *> extensions)
{
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator(dir))
    for (const char *ext : extensions)
      if (e.path().extension() == ext)
        names.insert(e.path().stem().string());
  return {names.begin(), names.end()};
}

std::vector<std::string> lines_of(const std::string &text)
{
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string line; std::getline(s, line);)
    lines.push_back(line);
  return lines;
}

// On entry *i is at a backslash that has a character after it. On return it is at the last
// character used, so the caller's i++ moves past the whole escape.
char unescape(const std::string &line, size_t *i)
{
  char e = line[++*i];
  switch (e) {
  case 'n':
    return '\n';
  case 'r':
    return '\r';
  case 't':
    return '\t';
  case 'x':
    // For \x41 with the backslash at 0, *i is 1 here and then 3, and the digits are the two
    // characters from 2. With fewer than two characters left, the x stands for itself.
    if (*i + 2 < line.size()) {
      *i += 2;
      return static_cast<char>(std::stoi(line.substr(*i - 1, 2), nullptr, 16));
    }
    return e;
  default:
    return e;
  }
}

std::string unescaped(const std::string &line, size_t from)
{
  std::string text;
  for (size_t i = from; i < line.size(); i++)
    text += line[i] == '\\' && i + 1 < line.size() ? unescape(line, &i) : line[i];
  return text;
}

}  // namespace

std::vector<std::string> cli_case_names(const fs::path &cases_dir) { return names_with(cases_dir, {".status"}); }

std::vector<std::string> all_cli_case_names(const fs::path &cases_dir)
{
  return names_with(cases_dir, {".status", ".a", ".gen", ".edit", ".args"});
}

std::string generate(const std::string &recipe)
{
  std::string input;
  for (const std::string &line : lines_of(recipe)) {
    // Only the first space separates, so TEXT may hold more of them. No line end is added: "2 ab"
    // gives abab, and separate lines need a \n in TEXT.
    size_t space = line.find(' ');
    if (space == std::string::npos)
      continue;
    long count = std::atol(line.substr(0, space).c_str());
    std::string text = unescaped(line, space + 1);
    for (long k = 0; k < count; k++)
      input += text;
  }
  return input;
}

// Each row works on the text as the rows before it left it. On failure those earlier changes stay
// in *text; with no rows at all it succeeds and changes nothing.
bool apply_edit(const std::string &rows, std::string *text, std::string *error)
{
  for (const std::string &row : lines_of(rows)) {
    size_t space = row.find(' ');
    std::string verb = row.substr(0, space);
    std::string rest = space == std::string::npos ? "" : row.substr(space + 1);
    *error = row;
    if (verb == "line") {
      size_t gap = rest.find(' ');
      long n = std::atol(rest.substr(0, gap).c_str());
      size_t begin = 0;
      for (long k = 1; k < n && begin != std::string::npos; k++) {
        begin = text->find('\n', begin);
        if (begin != std::string::npos)
          begin++;
      }
      if (n < 1 || begin == std::string::npos || begin == text->size())
        return false;
      // For a last line without an end, find gives npos, the largest value, and min turns that
      // into the text's size.
      size_t end = std::min(text->find('\n', begin), text->size());
      text->replace(begin, end - begin, gap == std::string::npos ? "" : unescaped(rest, gap + 1));
    } else if (verb == "append") {
      *text += unescaped(rest, 0);
    } else if (verb == "line-ends") {
      std::string ends = unescaped(rest, 0), changed;
      for (char c : *text)
        changed += c == '\n' ? ends : std::string(1, c);
      *text = changed;
    } else if (verb == "no-final-line-end" && !text->empty() && text->back() == '\n') {
      text->pop_back();
    } else {
      // Also reached by no-final-line-end when the text has no final line end to remove.
      return false;
    }
  }
  error->clear();
  return true;
}

cli_case load_cli_case(const fs::path &cases_dir, const fs::path &examples_dir, const std::string &name)
{
  cli_case c{name, {name + ".a"}, "", "", true};
  fs::path base = cases_dir / name;
  // A count of 1 makes generate undo the escapes once; an empty row stays as an empty argument.
  if (fs::exists(base.string() + ".args"))
    for (std::string &a : c.args = lines_of(read_file(base.string() + ".args")))  // \n and the like, as in .gen
      a = generate("1 " + a);
  std::vector<std::string> redirect = lines_of(read_file(base.string() + ".redirect"));
  if (!redirect.empty())
    c.redirect = redirect[0];
  if (fs::exists(base.string() + ".gen"))
    c.input = generate(read_file(base.string() + ".gen"));
  else if (fs::exists(base.string() + ".edit")) {
    c.input = read_file(examples_dir / "hero.a");
    std::string error;
    // A row that cannot be applied is named in the input itself, so the case still loads but runs
    // on that message instead of a description.
    if (!apply_edit(read_file(base.string() + ".edit"), &c.input, &error))
      c.input = "(" + name + ".edit: cannot apply \"" + error + "\")\n";
  } else if (fs::exists(base.string() + ".a"))
    c.input = read_file(base.string() + ".a");
  else
    c.has_input = false;
  return c;
}

run_setup prepare_cli_case(const cli_case &c, const fs::path &examples_dir, const fs::path &dir,
                              const std::string &program)
{
  for (const auto &e : fs::directory_iterator(examples_dir))
    if (e.path().extension() == ".a")
      fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
  // Written after the examples are copied, so that the case's own input replaces an example of the
  // same name.
  if (c.has_input)
    write_file(dir / (c.name + ".a"), c.input);
  run_setup setup;
  setup.program = program;
  setup.args = c.args;
  setup.dir = dir;
  setup.redirect = c.redirect;
  return setup;
}
