#include "harness.h"

#include <csetjmp>

#include "quorvel.h"
#include "quorvel.yac.h"

namespace {

// Runs `body` with the output captured and the exit function trapped;
// returning from `body` counts as status 0.
// `r` is static: locals changed between setjmp and longjmp are lost.
template <typename F>
run_result trapped(F body)
{
  static run_result r;
  r = run_result{0, {}, {}};
  quorvel_capture_out = &r.out;
  quorvel_capture_err = &r.err;
  jmp_buf trap;
  quorvel_exit_trap = &trap;
  int code = setjmp(trap);
  if (code == 0) {
    body();
    quorvel_exit(0);
  }
  r.status = code - 1;
  quorvel_exit_trap = nullptr;
  quorvel_capture_out = nullptr;
  quorvel_capture_err = nullptr;
  return r;
}

// `body` on a fresh set initialised for `input`.
template <typename F>
run_result captured(std::string_view input, F body)
{
  quorvel_reset();
  yylex_set_input(input);
  return trapped([&body] {
    quorvel_init(&anim_set, "test.a");
    body();
  });
}

}  // namespace

run_result run(std::string_view input, const char *name)
{
  run_result r{0, {}, {}};
  quorvel_capture_out = &r.out;
  quorvel_capture_err = &r.err;
  r.status = quorvel_run_string(name, input);
  quorvel_capture_out = nullptr;
  quorvel_capture_err = nullptr;
  return r;
}

run_result parse(std::string_view input)
{
  return captured(input, [] { yyparse(); });
}

lex_result lex(std::string_view input)
{
  static std::string tokens;  // static: it must survive the longjmp
  tokens.clear();
  run_result r = captured(input, [] {
    for (;;) {
      int kind = yylex();
      std::string name = yytoken_name(kind);
      if (name.rfind("TOK_", 0) == 0)
        name = name.substr(4);
      if (kind == TOK_INT)
        name += "(" + std::to_string(yylval.v_int) + ")";
      else if (kind == TOK_IDENT || kind == TOK_STRING)  // yytext: NUL bytes included
        name += "(" + std::string(yytext) + ")";
      if (!tokens.empty())
        tokens += ' ';
      tokens += name + "@" + std::to_string(yylineno);
      if (kind == TOK_EOF)
        break;
    }
  });
  return {tokens, r};
}

run_result run_main(int argc, const char **argv)
{
  quorvel_reset();
  return trapped([argc, argv] { quorvel_main(argc, const_cast<char **>(argv)); });
}
