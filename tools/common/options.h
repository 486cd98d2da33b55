// SPDX-License-Identifier: Zlib
// The command line of every companion: one table of options, one loop.
//
//   const option_entry table[] = {
//       {"out", 'o', "DIR", "the folder to write into"},
//       {"scale", 0, "N", "each pixel as N x N (1 to 32; default 1)"},
//       {"no-boxes", 0, nullptr, "leave out the bounding boxes"},
//   };
//   const option_program program = {
//       "quorvel-preview", QUORVEL_VERSION_STRING, "[options] --out DIR DESCRIPTION.a",
//       "Draws the animations of DESCRIPTION.\n", table, 3, "Exit status: 0 when ...\n"};
//
//   option_reader r = option_start(&program, argc, argv);
//   option_item it;
//   while (option_next(&r, &it)) {
//     switch (it.what) {
//     case option_help: write option_help_text(program) on stdout, exit 0
//     case option_version: write option_version_text(program) on stdout, exit 0
//     case option_problem: write option_usage_error(r, it.problem) on stderr, exit 2
//     case option_operand: it.value is the operand
//     case 0: it.value is DIR, it.spelled "--out" or "-o"
//     ...
//     }
//   }
//   if (no operand) write option_usage_error(r, option_missing_operand("DESCRIPTION")) ...
//
// What the reader takes:
//   --name VALUE, --name=VALUE   an option with a value (the value may be
//                                empty, or start with '-')
//   -n VALUE, -nVALUE            the same by its letter
//   -ab                          letters of options without a value together
//   --                           the end of the options: every word after
//                                it is an operand
//   -                            an operand (the standard input, by custom)
//   --help, -h, --version        always there, not in the table
// Long names are matched whole, never by a prefix, so that adding an option
// cannot change what an old command line means.
//
// A usage error is one line naming the problem, then the way to help:
//   quorvel-set: unknown option '--bogus'
//   Try 'quorvel-set --help'.
// with exit status 2 in every program. PROGRAM there is the base name of
// argv[0] as the program was invoked (the table's name when argv[0] is
// empty), so that the line can be typed back as it stands.
//
// Nothing here writes, exits or allocates beyond the strings it returns:
// the program says and ends as it does everywhere else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct option_entry {
  const char *name;        // long name without "--": "stamp"
  char letter;             // short form, or 0
  const char *value_name;  // "FILE" for an option that takes a value; null for a flag
  const char *help;        // for --help; '\n' starts a further line of it
};

struct option_program {
  const char *name;      // the program's own name, "quorvel-set"
  const char *version;   // for --version
  const char *synopsis;  // after "Usage: NAME "; '\n' starts another usage line
  const char *about;     // what it does, printed before the options (may be null)
  const option_entry *options;
  size_t n_options;
  const char *after;  // printed after the options: exit status and the like (may be null)
};

// What option_next found: an index into the table (0 and up), or one of these.
enum : int {
  option_operand = -1,
  option_help = -2,
  option_version = -3,
  option_problem = -4,
};

struct option_item {
  int what;
  const char *value;    // an operand, or an option's value; null for a flag
  std::string spelled;  // the option as written, without "=VALUE": "--stamp", "-C"
  std::string problem;  // for option_problem: the line, without the program's name
};

struct option_reader {
  const option_program *program;
  int argc;
  char **argv;
  int next;          // the word to read
  int in_letters;    // within -abc: the offset of the next letter, else 0
  bool only_operands;  // after "--"
  std::string invoked;  // base name of argv[0]
};

option_reader option_start(const option_program *program, int argc, char **argv);

// Reads the next option or operand into *item; false at the end of the
// command line. After option_problem the rest may still be read, but a
// program stops there.
bool option_next(option_reader *r, option_item *item);

// The lines of a usage error, ready to write on the error stream:
// "PROGRAM: PROBLEM\nTry 'PROGRAM --help'.\n".
std::string option_usage_error(const option_reader &r, std::string_view problem);

// The problems a program finds itself, worded as the reader's own are.
std::string option_missing_operand(std::string_view what);  // "missing operand: DESCRIPTION"
std::string option_extra_operand(std::string_view word);    // "extra operand 'x'"
// "option '--scale' takes a whole number from 1 to 32, not 'x'"
std::string option_bad_value(std::string_view spelled, std::string_view takes, std::string_view value);
// "options '--tick-rate' and '--tick-ms' cannot be given together"
std::string option_conflict(std::string_view first, std::string_view second);

// --help: "Usage: ..." lines, the about text, every option of the table
// (and --help, --version) with its help lines in a column, the after text.
std::string option_help_text(const option_program &program);
// --version: "NAME VERSION\n".
std::string option_version_text(const option_program &program);

// A word of the command line as a message quotes it: 'word', with control
// characters escaped as paths are (paths.h).
std::string option_quoted(std::string_view word);
