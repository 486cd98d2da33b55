// In-process runs of the compiler for the unit tests.
#pragma once

#include <string>
#include <string_view>

struct run_result {
  int status;
  std::string out;  // standard output
  std::string err;  // error stream
};

// The whole pipeline on `input`, as `quorvel NAME` would run it.
run_result run(std::string_view input, const char *name = "test.a");

// quorvel_main itself, in process.
run_result run_main(int argc, const char **argv);

// Only the parse stage: the set is left in anim_set for inspection.
run_result parse(std::string_view input);

// The token stream of `input`, one "KIND@LINE" or "KIND(VALUE)@LINE" per
// token, blank-separated, without the TOK_ prefix; "$" ends it unless the
// scanner stopped the run.
struct lex_result {
  std::string tokens;
  run_result run;
};
lex_result lex(std::string_view input);
