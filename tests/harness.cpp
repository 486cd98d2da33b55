#include "harness.h"

#include <csetjmp>
#include <sstream>

#include "list.h"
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
run_result captured(std::string_view input, F body, int64_t first_line = 1)
{
  quorvel_reset();
  yylex_set_input(input);
  yylex_set_line(first_line);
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

run_result parse(std::string_view input, int64_t first_line)
{
  return captured(input, [] { yyparse(); }, first_line);
}

template <typename T>
const T *record(const t_list *node)
{
  return static_cast<const T *>(node->elem);
}

std::string dump(const t_anim_set &set)
{
  std::ostringstream s;
  s << "symbol " << (set.symbol_name != nullptr ? set.symbol_name : "(none)") << "\n";
  s << "picture " << set.picture_size_pixels_x << "x" << set.picture_size_pixels_y << ", "
    << set.picture_size_bytes << " bytes, " << set.picture_bpp << " bpp\n";
  for (const t_list *n = set.positions_data; n != nullptr; n = n->next) {
    const t_position *p = record<t_position>(n);
    s << "position " << p->index << ": " << int{p->x} << " " << int{p->y} << "\n";
  }
  for (const t_list *n = set.boundingboxes_data; n != nullptr; n = n->next) {
    const t_boundingbox *b = record<t_boundingbox>(n);
    s << "box " << b->index << ": " << int{b->x1} << " " << int{b->x2} << ", mirror width " << b->size_x << "\n";
  }
  int k = 0;
  for (const t_list *n = set.anims_data; n != nullptr; n = n->next, k++) {
    const t_anim *a = record<t_anim>(n);
    s << "animation " << k << ": next " << int{a->next_anim} << " " << int{a->next_frame} << "\n";
    for (const t_list *f = a->frames; f != nullptr; f = f->next) {
      const t_anim_frame *frame = record<t_anim_frame>(f);
      s << "  frame: picture " << int{frame->i_picture} << ", delay " << int{frame->delay} << ", position "
        << int{frame->i_offset} << ", box " << int{frame->i_boundingbox} << "\n";
    }
  }
  return s.str();
}

std::string section(const std::string &out, const std::string &title)
{
  size_t start = out.find("// " + title + "\n");
  if (start == std::string::npos)
    return "(no section " + title + ")";
  start = out.rfind('\n', start) + 1;
  size_t end = out.find("//---- Byte", start);
  if (end != std::string::npos)
    end = out.rfind('\n', end) + 1;
  return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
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
      tokens += name + "@" + std::to_string(yylex_line());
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
