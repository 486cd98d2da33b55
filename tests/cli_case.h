// SPDX-License-Identifier: Zlib
// The command-line cases in tests/cases: how each one runs.
//
// A case NAME is given by some of these files:
//   NAME.a         the description
//   NAME.gen       instead of NAME.a, for inputs too large to keep: lines of
//                  "COUNT TEXT", TEXT (with the escapes \n \r \t \\ \xHH)
//                  repeated COUNT times
//   NAME.edit      instead of NAME.a, for a variant of examples/hero.a: the
//                  changes to it, one a line, in order, TEXT with the same
//                  escapes:
//                    line N TEXT        line N (from 1) is TEXT, its line
//                                       end kept
//                    append TEXT        TEXT after the last line end
//                    line-ends TEXT     every line end is TEXT, not \n
//                    no-final-line-end  the last line end removed
//   NAME.args      the arguments, one per line, instead of "NAME.a"
//   NAME.redirect  "closed", "full" or "broken-pipe": what the standard
//                  output is instead of a file
//   NAME.status    the expected exit status; NAME.stdout and NAME.stderr the
//                  expected streams, byte for byte (a missing file: empty)
// Every case runs in a fresh folder holding the examples (hero.a, ...) and
// the case's NAME.a, as "quorvel" with its arguments, so paths in its
// output are the relative ones.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "process.h"

struct cli_case {
  std::string name;
  std::vector<std::string> args;
  std::string redirect;
  std::string input;  // the text of NAME.a
  bool has_input;  // whether there is a NAME.a, NAME.gen or NAME.edit
};

// Every case in `cases_dir` with an expected status, sorted.
std::vector<std::string> cli_case_names(const std::filesystem::path &cases_dir);
// Every case at all, also those without expected files (the variants that
// the tests compare with another run), sorted.
std::vector<std::string> all_cli_case_names(const std::filesystem::path &cases_dir);

cli_case load_cli_case(const std::filesystem::path &cases_dir, const std::filesystem::path &examples_dir,
                       const std::string &name);

// "COUNT TEXT" lines to the text they stand for.
std::string generate(const std::string &recipe);

// `text` changed by the rows of a NAME.edit; false (with the row in
// `*error`) for a row it does not understand or a line it does not have.
bool apply_edit(const std::string &rows, std::string *text, std::string *error);

// Fills `dir` with the examples and the case's input; returns how to run
// `program` there.
run_setup prepare_cli_case(const cli_case &c, const std::filesystem::path &examples_dir,
                              const std::filesystem::path &dir, const std::string &program);
