// SPDX-License-Identifier: Zlib
// quorvel-lint as a library: finds what the compiler accepts in a
// description but is almost surely a mistake, and draws the animations.
// The command (main.cpp) is a thin layer over these two functions; other
// tools call them in process, also after a compile in the same process.
//
// The checks, one name each (the manual, quorvel-lint(1), explains them):
//   next-animation   Next names an animation that does not exist
//   next-frame       Next names a frame its animation does not have
//   frame-position   a frame's position index is beyond the positions
//   frame-box        a frame's bounding box index is beyond the boxes
//   numbering        a Position, BoundingBox or Animation number differs
//                    from its place in the file
//   truncated-value  a value does not fit its field and was truncated
//   stray-character  characters outside any token, copied to the output
//   zero-delay       a frame of delay 0
//   empty-animation  an animation without frames
//   reserved-symbol  the array's name is reserved in C or C++
//   duplicate-name   two animations' names give one constant in NAME_set.h
//   unusable-name    a name gives no constant, or the count's, or is text
//                    that tools cannot show
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quorvel_api.h"

// Reads the description at `path` as `quorvel path` does and checks
// it. Appends to `*report` one line per warning, in the order of the text:
//   PATH:LINE:COLUMN: warning: MESSAGE [CHECK]
// with LINE and COLUMN counted from 1, the column in bytes. When `graph` is
// not null and the description is accepted, appends to `*graph` a Graphviz
// DOT graph of its animations.
//
// Returns the number of warnings. When the compiler rejects the description
// or cannot open or read it, returns minus the exit status `quorvel path`
// has then (-1, or -2 when the input cannot be read, a token is too long or
// memory runs out), and `*report` gets the compiler's errors as
// quorvel_error_lines gives them (PATH:LINE:COLUMN: error: MESSAGE), or
// the compiler's own text when the file cannot be opened or read.
int quorvel_lint_file(const char *path, std::string *report, std::string *graph);

// The same for a description in memory, named `name` in the report.
int quorvel_lint_string(const char *name, std::string_view text, std::string *report, std::string *graph);

// What the checks read of a result: the statements and the facts, not
// the bytes or the text.
constexpr unsigned quorvel_lint_wants = quorvel_want_statements | quorvel_want_facts | quorvel_want_no_text;

// The same for a description the caller has compiled already, with at
// least quorvel_lint_wants asked for (quorvel_compile_file asks for all).
// With `leave_breaking_echoes`, the runs of stray characters that
// quorvel_lint_echo_errors reports are left out.
int quorvel_lint_result(const char *name, const quorvel_result &r, std::string *report, std::string *graph,
                        bool leave_breaking_echoes = false);

// The runs of characters outside any token that make the generated C fail
// to compile with every C and C++ compiler, one line each,
//   NAME:LINE:COLUMN: error: MESSAGE
// in the order of the text; empty when there are none.
std::string quorvel_lint_echo_errors(const char *name, const quorvel_result &r);

// One warning as a record, for tools that place it themselves (the
// language server): where, what, and the check's name.
struct quorvel_lint_warning {
  quorvel_place place;
  std::string message;  // without the check's name
  const char *check;  // "next-frame", ...
  bool noted;  // a note follows, at another place
  quorvel_place note_place;
  std::string note;
};

// The warnings of an accepted description compiled with at least
// quorvel_lint_wants, in the order of the text; none for a rejected one.
std::vector<quorvel_lint_warning> quorvel_lint_warnings(const quorvel_result &r);
