// SPDX-License-Identifier: Zlib
// The companions' command-line reader (options.h).
#include "options.h"

#include <algorithm>
#include <cstring>

#include "paths.h"

namespace {

// Compares whole names and returns the first match, so of two entries with one name the later is
// never reached. Entries without a long name are skipped before the comparison, which must not see
// a null. *index is set only on a match.
const option_entry *find_long(const option_program &p, std::string_view name, int *index)
{
  for (size_t i = 0; i < p.n_options; i++)
    if (p.options[i].name != nullptr && name == p.options[i].name) {
      *index = static_cast<int>(i);
      return &p.options[i];
    }
  return nullptr;
}

const option_entry *find_letter(const option_program &p, char letter, int *index)
{
  for (size_t i = 0; i < p.n_options; i++)
    if (p.options[i].letter != 0 && p.options[i].letter == letter) {
      *index = static_cast<int>(i);
      return &p.options[i];
    }
  return nullptr;
}

// Returns true because a problem is an item for the caller to handle; false would read as the end
// of the command line. Callers move r->next on first, so reading can continue after it.
bool problem(option_item *item, std::string text)
{
  item->what = option_problem;
  item->problem = std::move(text);
  return true;
}

// One letter of -abc at r->in_letters in the current word.
bool read_letter(option_reader *r, option_item *item)
{
  const char *word = r->argv[r->next];
  char c = word[r->in_letters];
  const char *rest = word + r->in_letters + 1;
  item->spelled = std::string("-") + c;
  int index = -1;
  // The table is asked before the built-in -h, so a program may use 'h' for an option of its own.
  const option_entry *o = find_letter(*r->program, c, &index);
  // Help ends the word: in -hx the x is never read.
  if (o == nullptr && c == 'h') {
    r->next++;
    r->in_letters = 0;
    item->what = option_help;
    return true;
  }
  // The letters after an unknown one are skipped with it, so -xab gives one problem, not three.
  if (o == nullptr) {
    r->next++;
    r->in_letters = 0;
    return problem(item, "unknown option " + option_quoted(item->spelled));
  }
  item->what = index;
  // A flag leaves r->next on this word while letters remain. For -ab the first call moves
  // in_letters from 1 to 2, and the second finds nothing after b and goes on to the next word.
  if (o->value_name == nullptr) {
    if (*rest == '\0') {
      r->next++;
      r->in_letters = 0;
    } else {
      r->in_letters++;
    }
    return true;
  }
  // A value: the rest of this word, or the next word.
  r->in_letters = 0;
  r->next++;
  // Everything after the letter is the value, an equals sign too: -n=5 gives "=5".
  if (*rest != '\0') {
    item->value = rest;
    return true;
  }
  if (r->next >= r->argc)
    return problem(item, "option " + option_quoted(item->spelled) + " needs a value (" + o->value_name + ")");
  // The next word is taken unexamined, so even "--" or "-x" becomes the value here.
  item->value = r->argv[r->next++];
  return true;
}

bool read_long(option_reader *r, option_item *item)
{
  const char *word = r->argv[r->next++];
  std::string_view w = word + 2;
  // Only the first '=' separates: --out=a=b is the name "out" with the value "a=b". Without one,
  // eq is npos and substr takes the whole word.
  size_t eq = w.find('=');
  std::string_view name = w.substr(0, eq);
  item->spelled = "--";
  item->spelled += name;
  int index = -1;
  const option_entry *o = find_long(*r->program, name, &index);
  if (o == nullptr) {
    if (name == "help" || name == "version") {
      if (eq != std::string_view::npos)
        return problem(item, "option " + option_quoted(item->spelled) + " takes no value");
      item->what = name == "help" ? option_help : option_version;
      return true;
    }
    return problem(item, "unknown option " + option_quoted(item->spelled));
  }
  item->what = index;
  if (o->value_name == nullptr) {
    if (eq != std::string_view::npos)
      return problem(item, "option " + option_quoted(item->spelled) + " takes no value");
    return true;
  }
  if (eq != std::string_view::npos) {
    // Points into argv just past the '='. For --out= that is an empty string, not null, and so
    // counts as a value given.
    item->value = word + 2 + eq + 1;
    return true;
  }
  if (r->next >= r->argc)
    return problem(item, "option " + option_quoted(item->spelled) + " needs a value (" + o->value_name + ")");
  item->value = r->argv[r->next++];
  return true;
}

// "  -C, --directory DIR" as the help's left column.
std::string left_column(const option_entry &o)
{
  std::string s = "  ";
  if (o.letter != 0) {
    s += '-';
    s += o.letter;
    s += o.name != nullptr ? ", " : "";
  } else {
    // Four blanks stand in for "-C, ", so that long names line up whether or not there is a
    // letter.
    s += "    ";
  }
  if (o.name != nullptr) {
    s += "--";
    s += o.name;
  }
  if (o.value_name != nullptr) {
    s += ' ';
    s += o.value_name;
  }
  return s;
}

void put_option(std::string *out, const std::string &left, const char *help, size_t column)
{
  *out += left;
  // At least two blanks must part the option from its help. With column 26 a left part of 24
  // characters still fits; one of 25 puts the help on the next line. The test also keeps the
  // subtraction below from wrapping.
  if (left.size() + 2 > column) {
    *out += '\n';
    out->append(column, ' ');
  } else {
    out->append(column - left.size(), ' ');
  }
  for (const char *c = help; *c != '\0'; c++) {
    *out += *c;
    // A line end that closes the help gets no indent after it, which would otherwise push the next
    // option to the right.
    if (*c == '\n' && c[1] != '\0')
      out->append(column, ' ');
  }
  // Empty help is tested first, since strlen(help) - 1 would wrap around for it.
  if (*help == '\0' || help[strlen(help) - 1] != '\n')
    *out += '\n';
}

}  // namespace

option_reader option_start(const option_program *program, int argc, char **argv)
{
  option_reader r{};
  r.program = program;
  r.argc = argc;
  r.argv = argv;
  r.next = 1;
  if (argc >= 1 && argv[0] != nullptr && argv[0][0] != '\0')
    r.invoked = std::string(path_split(argv[0]).name);
  // Covers an absent or empty argv[0] as well as one from which path_split gets no name.
  if (r.invoked.empty())
    r.invoked = program->name;
  return r;
}

bool option_next(option_reader *r, option_item *item)
{
  // The caller reuses one item, so each call clears what the last one left. A flag relies on this
  // for its null value.
  item->what = option_operand;
  item->value = nullptr;
  item->spelled.clear();
  item->problem.clear();
  // An unfinished -abc word comes before all else, because r->next still points at it.
  if (r->in_letters > 0)
    return read_letter(r, item);
  if (r->next >= r->argc)
    return false;
  const char *word = r->argv[r->next];
  // An empty word is an operand too, as its first character is not '-'. Past this test word[1] is
  // not the terminator, so word[2] may be read.
  if (r->only_operands || word[0] != '-' || word[1] == '\0') {
    item->value = word;
    r->next++;
    return true;
  }
  if (word[1] == '-' && word[2] == '\0') {
    // The call below goes no deeper than one level: with only_operands set, the next word is an
    // operand, even a second "--", or the command line is at its end.
    r->only_operands = true;
    r->next++;
    return option_next(r, item);
  }
  if (word[1] == '-')
    return read_long(r, item);
  r->in_letters = 1;
  return read_letter(r, item);
}

std::string option_usage_error(const option_reader &r, std::string_view problem)
{
  std::string s = r.invoked;
  s += ": ";
  s += problem;
  s += "\nTry '";
  s += r.invoked;
  s += " --help'.\n";
  return s;
}

std::string option_missing_operand(std::string_view what) { return "missing operand: " + std::string(what); }

std::string option_extra_operand(std::string_view word) { return "extra operand " + option_quoted(word); }

std::string option_bad_value(std::string_view spelled, std::string_view takes, std::string_view value)
{
  return "option " + option_quoted(spelled) + " takes " + std::string(takes) + ", not " + option_quoted(value);
}

std::string option_conflict(std::string_view first, std::string_view second)
{
  return "options " + option_quoted(first) + " and " + option_quoted(second) + " cannot be given together";
}

std::string option_help_text(const option_program &p)
{
  std::string s;
  const char *line = p.synopsis;
  bool first = true;
  while (true) {
    const char *end = strchr(line, '\n');
    size_t n = end != nullptr ? static_cast<size_t>(end - line) : strlen(line);
    s += first ? "Usage: " : "       ";
    s += p.name;
    if (n > 0) {
      s += ' ';
      s.append(line, n);
    }
    s += '\n';
    first = false;
    // A line end that closes the synopsis starts no further usage line. An empty synopsis still
    // gives one line with the name alone.
    if (end == nullptr || end[1] == '\0')
      break;
    line = end + 1;
  }
  if (p.about != nullptr && *p.about != '\0') {
    s += '\n';
    s += p.about;
  }
  const option_entry builtin[] = {
      {"help", 'h', nullptr, "print this text and exit"},
      {"version", 0, nullptr, "print the version and exit"},
  };
  // The help's column: past the longest left part, within reason.
  size_t column = 0;
  for (size_t i = 0; i < p.n_options; i++)
    column = std::max(column, left_column(p.options[i]).size() + 2);
  for (const option_entry &o : builtin)
    column = std::max(column, left_column(o).size() + 2);
  // The built-in --version needs 15 characters and the gap 2, so the column lies between 17 and
  // 26. Longer options get their help beneath them.
  column = std::min<size_t>(column, 26);
  s += "\nOptions:\n";
  for (size_t i = 0; i < p.n_options; i++)
    put_option(&s, left_column(p.options[i]), p.options[i].help, column);
  // Matches read_letter, where the table's own 'h' wins: --help is then listed without a letter.
  // The blanks left_column puts in its place keep the width measured above.
  bool help_letter_free = true;
  for (size_t i = 0; i < p.n_options; i++)
    help_letter_free = help_letter_free && p.options[i].letter != 'h';
  for (const option_entry &o : builtin) {
    option_entry b = o;
    if (!help_letter_free)
      b.letter = 0;
    put_option(&s, left_column(b), b.help, column);
  }
  if (p.after != nullptr && *p.after != '\0') {
    s += '\n';
    s += p.after;
  }
  return s;
}

std::string option_version_text(const option_program &p)
{
  return std::string(p.name) + " " + p.version + "\n";
}

std::string option_quoted(std::string_view word) { return path_quoted(word); }
