// SPDX-License-Identifier: Zlib
// The parser: recursive descent over yylex, one function per statement.
//
// A statement's action runs as soon as the statement is complete. One
// whose arguments are all required is complete at its last argument, and
// its action runs before the next token is scanned. One with optional
// trailing integers has to see one more token; when that is not an integer,
// the action runs and the token begins the next statement.
//
// So the next token is scanned only when the parser asks to see it (peek),
// and is then held until a statement takes it (take).
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "list.h"
#include "quorvel.yac.h"
#include "quorvel_api.h"

t_buffer *yyparse_taken;
t_buffer *yyparse_statements;

namespace {

// The records hold what the statement table says of their arguments.
template <typename T>
constexpr bool holds(int token, int arg)
{
  const t_arg_entry &a = statement_of(token).args[arg];
  return a.bits == static_cast<int>(8 * sizeof(T)) && a.is_signed == std::is_signed_v<T>;
}
static_assert(holds<decltype(t_anim_set::picture_size_pixels_x)>(TOK_GR_PICTURE_SIZE_PIXELS, 0));
static_assert(holds<decltype(t_anim_set::picture_size_pixels_y)>(TOK_GR_PICTURE_SIZE_PIXELS, 1));
static_assert(holds<decltype(t_anim_set::picture_size_bytes)>(TOK_GR_PICTURE_SIZE_BYTES, 0));
static_assert(holds<decltype(t_anim_set::picture_bpp)>(TOK_GR_PICTURE_BPP, 0));
static_assert(holds<decltype(t_position::index)>(TOK_GR_POSITION, 0));
static_assert(holds<decltype(t_position::x)>(TOK_GR_POSITION, 1));
static_assert(holds<decltype(t_position::y)>(TOK_GR_POSITION, 2));
static_assert(holds<decltype(t_boundingbox::index)>(TOK_GR_BOUNDINGBOX, 0));
static_assert(holds<decltype(t_boundingbox::x1)>(TOK_GR_BOUNDINGBOX, 1));
static_assert(holds<decltype(t_boundingbox::x2)>(TOK_GR_BOUNDINGBOX, 2));
static_assert(holds<decltype(t_boundingbox::size_x)>(TOK_GR_BOUNDINGBOX, 3));
static_assert(holds<decltype(t_anim_frame::i_picture)>(TOK_GR_FRAME, 0));
static_assert(holds<decltype(t_anim_frame::delay)>(TOK_GR_FRAME, 1));
static_assert(holds<decltype(t_anim_frame::i_offset)>(TOK_GR_FRAME, 2));
static_assert(holds<decltype(t_anim_frame::i_boundingbox)>(TOK_GR_FRAME, 3));
static_assert(holds<decltype(t_anim::next_anim)>(TOK_GR_NEXT, 0));
static_assert(holds<decltype(t_anim::next_frame)>(TOK_GR_NEXT, 1));

constexpr int no_token = -1;

int la = no_token;  // the token scanned and not yet taken, or no_token
const char *keyword_at;  // the text of the statement's keyword, for messages

size_t offset_of(const char *text) { return static_cast<size_t>(text - yylex_input().data()); }

// Where the room runs out: the buffer grows (rarely, as it is kept).
[[gnu::noinline]] void record_grown(const t_taken_token &t)
{
  if (!buffer_append(yyparse_taken, &t, sizeof t))
    quorvel_out_of_memory();
}

// A token taken, for the tools that asked (yyparse_taken): in line, a few
// stores into the room the buffer has. A tool that compiles again and
// again (the language server) keeps the buffer from one run to the next.
inline void record_taken()
{
  t_taken_token t{la, la == TOK_INT ? yylval.v_int : 0, yytext.data(), yytext.size()};
  t_buffer *b = yyparse_taken;
  if (b->cap - b->len < sizeof t) [[unlikely]] {
    record_grown(t);
    return;
  }
  memcpy(b->data + b->len, &t, sizeof t);
  b->len += sizeof t;
}

// The statements written as they are taken (yyparse_statements). The
// scanner gives the line; the column is the offset from the line's start,
// looked for back from the first token taken on each line.
struct statement_writer {
  const char *base;  // the input, once it is loaded
  int64_t first_line;  // the scanner's count of the input's first line
  int64_t line;  // of the last token placed
  size_t line_start;
  quorvel_statement *current;  // the last one begun
};

statement_writer writer;

// Only keywords, integers and Symbol's identifier are taken: none of them
// holds a line break.
inline quorvel_place place_of_token()
{
  const char *at = yytext.data();
  int64_t line = yylex_line();
  if (line != writer.line) {
    const char *p = at;
    while (p > writer.base && p[-1] != '\n')
      p--;
    writer.line = line;
    writer.line_start = static_cast<size_t>(p - writer.base);
  }
  size_t offset = static_cast<size_t>(at - writer.base);
  return {line - writer.first_line + 1, static_cast<int64_t>(offset - writer.line_start + 1), offset};
}

[[gnu::noinline]] void statement_grown()
{
  quorvel_statement blank{};
  if (!buffer_append(yyparse_statements, &blank, sizeof blank))
    quorvel_out_of_memory();
}

inline void write_keyword()
{
  if (writer.base == nullptr) [[unlikely]]
    writer.base = yylex_input().data();
  t_buffer *b = yyparse_statements;
  if (b->cap - b->len < sizeof(quorvel_statement)) [[unlikely]]
    statement_grown();
  else
    b->len += sizeof(quorvel_statement);
  quorvel_statement *s = writer.current = reinterpret_cast<quorvel_statement *>(b->data + b->len) - 1;
  quorvel_place at = place_of_token();
  s->keyword = la - TOK_GR_SYMBOL;
  s->place = at;
  s->n_args = 0;
  // Each argument alone: one memset of them all is a string instruction
  // of twenty steps.
  for (quorvel_argument &a : s->args) {
    a.value = 0;
    a.place = {};
  }
  s->name_place = {};
  s->end = {at.line, at.column + static_cast<int64_t>(yytext.size()), at.offset + yytext.size()};
}

// An argument or the name of the statement begun last.
inline void write_argument()
{
  quorvel_statement *s = writer.current;
  quorvel_place at = place_of_token();
  size_t n = s->n_args;
  if (la != TOK_INT) {
    s->name_place = at;
  } else if (n < quorvel_max_args) {
    s->args[n] = {yylval.v_int, at};
    s->n_args = n + 1;
  }
  s->end = {at.line, at.column + static_cast<int64_t>(yytext.size()), at.offset + yytext.size()};
}

// The next token, scanned if it has not been yet: the one place the parser
// calls yylex.
int peek()
{
  if (la == no_token)
    la = yylex();
  return la;
}

// The parser comes in two copies: `record` keeps what it takes for the
// tools (the tokens in yyparse_taken, or the statements in
// yyparse_statements), and the compiler's own copy pays nothing for it.
template <bool record>
void take()
{
  if (record) {
    if (yyparse_statements != nullptr)
      write_argument();
    else
      record_taken();
  }
  la = no_token;
}

// Where the failure is, for tools: at the statement's keyword.
void failed_at_keyword(t_failure_kind kind)
{
  quorvel_failure.kind = kind;
  // keyword_at is kept for the tools only
  quorvel_failure.placed = yyparse_taken != nullptr || yyparse_statements != nullptr;
  if (quorvel_failure.placed)
    quorvel_failure.offset = offset_of(keyword_at);
}

[[noreturn]] void unexpected(int expected)
{
  quorvel_failure.kind = failure_syntax;
  quorvel_failure.placed = true;
  // A string's text starts after its quote; the quote is where it is.
  quorvel_failure.offset = la == TOK_EOF ? yylex_input().size() : offset_of(yytext.data()) - (la == TOK_STRING);
  quorvel_failure.token = la;
  quorvel_failure.expected = expected;
  // One text for yyerror; the token names are short.
  const char *parts[] = {"parse error, unexpected ", yytoken_name(la), ", expecting ", yytoken_name(expected)};
  size_t n_parts = expected != no_token ? 4 : 2;
  char msg[128];
  size_t len = 0;
  for (size_t i = 0; i < n_parts; i++) {
    size_t n = std::min(quorvel_text_length(parts[i]), sizeof msg - 1 - len);
    quorvel_copy(msg + len, parts[i], n);
    len += n;
  }
  msg[len] = '\0';
  yyerror(msg);
}

// Takes the next token, which must be of `kind`.
template <bool record>
void expect(int kind)
{
  if (peek() != kind)
    unexpected(kind);
  take<record>();
}

template <bool record>
s32 expect_int()
{
  expect<record>(TOK_INT);
  return yylval.v_int;
}

// Takes the next token if it is an integer, which then extends the statement.
template <bool record>
bool optional_int(s32 *value)
{
  if (peek() != TOK_INT)
    return false;
  take<record>();
  *value = yylval.v_int;
  return true;
}

template <typename T>
T *new_record()
{
  T *r = static_cast<T *>(quorvel_alloc(sizeof(T)));
  *r = T{};
  return r;
}

t_anim *current_anim(int keyword, int64_t line)
{
  if (anim_current == nullptr) {
    failed_at_keyword(failure_misplaced);
    quorvel_fail(exit_error, line, "%s before any %s!", keyword_of(keyword), keyword_of(TOK_GR_ANIMATION));
  }
  return anim_current;
}

[[noreturn]] void repeated(const char *name)
{
  failed_at_keyword(failure_repeated);
  quorvel_fatal("%s already defined!", name);
}

// Symbol IDENT
template <bool record>
void parse_symbol()
{
  expect<record>(TOK_IDENT);
  if (anim_set.symbol_name != nullptr)
    repeated("SymbolName");
  anim_set.symbol_name = yylval.v_string;
}

// PictureSizePixels INT INT
template <bool record>
void parse_picture_size_pixels()
{
  s32 w = expect_int<record>();
  s32 h = expect_int<record>();
  if (anim_set.picture_size_pixels_x != 0 || anim_set.picture_size_pixels_y != 0)
    repeated(keyword_of(TOK_GR_PICTURE_SIZE_PIXELS));
  anim_set.picture_size_pixels_x = static_cast<u16>(w);
  anim_set.picture_size_pixels_y = static_cast<u16>(h);
}

// A property given by one integer, which may be set once (0 counts as not set).
template <bool record>
void parse_property(u16 *field, int keyword)
{
  s32 n = expect_int<record>();
  if (*field != 0)
    repeated(keyword_of(keyword));
  *field = static_cast<u16>(n);
}

// Position INT INT INT
template <bool record>
void parse_position()
{
  t_position *pos = new_record<t_position>();
  pos->index = static_cast<u16>(expect_int<record>());
  pos->x = static_cast<s8>(expect_int<record>());
  pos->y = static_cast<s8>(expect_int<record>());
  list_add_to_end(&anim_set.positions_data, pos);
}

// BoundingBox INT INT INT [INT INT]
template <bool record>
void parse_boundingbox()
{
  t_boundingbox *box = new_record<t_boundingbox>();
  box->index = static_cast<u16>(expect_int<record>());
  box->x1 = static_cast<s8>(expect_int<record>());
  box->x2 = static_cast<s8>(expect_int<record>());
  if (optional_int<record>(&box->size_x))
    expect_int<record>();  // the height is read and not kept
  list_add_to_end(&anim_set.boundingboxes_data, box);
}

// Animation INT
template <bool record>
void parse_animation()
{
  expect_int<record>();  // the number only documents the description
  t_anim *anim = new_record<t_anim>();
  list_add_to_end(&anim_set.anims_data, anim);
  anim_current = anim;
}

// Frame INT INT [INT [INT]]
template <bool record>
void parse_frame()
{
  int64_t line = yylex_line();
  t_list *node = list_new_node(sizeof(t_anim_frame));
  t_anim_frame *frame = static_cast<t_anim_frame *>(node->elem);
  frame->i_picture = static_cast<u8>(expect_int<record>());
  frame->delay = static_cast<u8>(expect_int<record>());
  s32 position = 0, box = 0;
  if (optional_int<record>(&position))
    optional_int<record>(&box);
  frame->i_offset = static_cast<u8>(position);
  frame->i_boundingbox = static_cast<u8>(box);
  list_add_node(&current_anim(TOK_GR_FRAME, line)->frames, node);
}

// Next INT [INT]
template <bool record>
void parse_next()
{
  int64_t line = yylex_line();
  s32 next_anim = expect_int<record>();
  s32 next_frame = 0;
  optional_int<record>(&next_frame);
  t_anim *anim = current_anim(TOK_GR_NEXT, line);
  anim->next_anim = static_cast<u8>(next_anim);
  anim->next_frame = static_cast<u8>(next_frame);
}

}  // namespace

void yyerror(const char *s)
{
  quorvel_fail(exit_error, yylex_line(), "%s", s);
}

namespace {

// Flattened: the scanner's common path in line in the loop, as it was
// with one copy; only the noinline slow paths stay calls.
template <bool record>
[[gnu::flatten]] int parse()
{
  la = no_token;
  for (;;) {
    int keyword = peek();
    if (keyword == TOK_EOF)
      return 0;
    if (keyword < TOK_GR_SYMBOL || keyword > TOK_GR_END)
      unexpected(no_token);
    if (record) {
      keyword_at = yytext.data();
      if (yyparse_statements != nullptr)
        write_keyword();
      else
        record_taken();
    }
    la = no_token;
    switch (keyword) {
    case TOK_GR_SYMBOL:
      parse_symbol<record>();
      break;
    case TOK_GR_PICTURE_SIZE_PIXELS:
      parse_picture_size_pixels<record>();
      break;
    case TOK_GR_PICTURE_SIZE_BYTES:
      parse_property<record>(&anim_set.picture_size_bytes, TOK_GR_PICTURE_SIZE_BYTES);
      break;
    case TOK_GR_PICTURE_BPP:
      parse_property<record>(&anim_set.picture_bpp, TOK_GR_PICTURE_BPP);
      break;
    case TOK_GR_POSITION:
      parse_position<record>();
      break;
    case TOK_GR_BOUNDINGBOX:
      parse_boundingbox<record>();
      break;
    case TOK_GR_ANIMATION:
      parse_animation<record>();
      break;
    case TOK_GR_FRAME:
      parse_frame<record>();
      break;
    case TOK_GR_NEXT:
      parse_next<record>();
      break;
    default:  // End does nothing, and does not end the input
      break;
    }
  }
}

}  // namespace

int yyparse(void)
{
  if (yyparse_statements != nullptr)
    writer = {nullptr, yylex_line(), -1, 0, nullptr};
  return yyparse_taken != nullptr || yyparse_statements != nullptr ? parse<true>() : parse<false>();
}
