// SPDX-License-Identifier: Zlib
// In-process runs of the compiler for the unit tests, through its API
// (quorvel_api.h): the capture and the exit trap are the API's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quorvel_api.h"

struct run_result {
  int status;
  std::string out;  // standard output
  std::string err;  // error stream
  quorvel_result set;  // everything the API gives
  quorvel_probe probe;  // parse and lex: the layout and the line count
};

// The whole pipeline on `input`, as `quorvel NAME` would run it.
run_result run(std::string_view input, const char *name = "test.a");

// quorvel_main itself, in process.
run_result run_main(int argc, const char **argv);

// Only the parse stage: the set's facts and its layout are in the result.
// The scanner starts counting lines at `first_line`.
run_result parse(std::string_view input, int64_t first_line = 1);

// Everything a parsed set holds, one record a line, for comparing whole sets:
//   symbol NAME
//   picture WxH, BYTES bytes, BPP bpp
//   position INDEX: X Y
//   box INDEX: X1 X2, mirror width W
//   animation K: next A F
//     frame: picture P, delay D, position O, box B
std::string dump(const quorvel_result &set);

// The lines of generated text from the comment line "// TITLE" to the next
// marker line, or to the end.
std::string section(const std::string &out, const std::string &title);

// The token stream of `input`, one "KIND@LINE" or "KIND(VALUE)@LINE" per
// token, blank-separated, without the TOK_ prefix; "$" ends it unless the
// scanner stopped the run.
struct lex_result {
  std::string tokens;
  run_result run;
};
lex_result lex(std::string_view input);
