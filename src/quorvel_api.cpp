// SPDX-License-Identifier: Zlib
// The compiler in process (quorvel_api.h): the one place that captures its
// streams and reads its globals for other programs, and the one that turns
// its messages into lines an editor can jump to.
#include "quorvel_api.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "quorvel.h"
#include "quorvel.yac.h"

namespace {

using namespace std::string_view_literals;

// ---------------------------------------------------------------------------
// The statement table, as the grammar module has it

constexpr quorvel_arg_width width_of(const t_arg_entry &a)
{
  switch (a.use) {
  case arg_identifier:
    return quorvel_arg_identifier;
  case arg_ignored:
    return quorvel_arg_ignored;
  case arg_comment:
    return quorvel_arg_number;
  case arg_stored:
    break;
  }
  if (a.bits == 8)
    return a.is_signed ? quorvel_arg_s8 : quorvel_arg_u8;
  return a.bits == 16 ? quorvel_arg_u16 : quorvel_arg_kept;
}

constexpr std::array<quorvel_statement_info, statement_count> public_table()
{
  std::array<quorvel_statement_info, statement_count> t{};
  for (size_t k = 0; k < statement_count; k++) {
    const t_statement_entry &s = statement_table[k];
    t[k].keyword = s.keyword.data();
    t[k].token = s.token;
    t[k].n_args = s.n_args;
    for (int i = 0; i < s.n_args; i++)
      t[k].args[i] = {s.args[i].name, width_of(s.args[i]), s.args[i].optional, s.args[i].bits, s.args[i].is_signed};
  }
  return t;
}

// Made at compile time: no guarded first call, and ready for other
// translation units' start-up.
constexpr std::array<quorvel_statement_info, statement_count> public_statements = public_table();

const std::array<quorvel_statement_info, statement_count> &table() { return public_statements; }

// ---------------------------------------------------------------------------
// Places

// Places of offsets that only grow, as the tokens come: the text is read
// once, forward, and no index of its lines is built.
struct place_cursor {
  std::string_view text;
  size_t offset;  // read up to here
  int64_t line;
  size_t line_start;  // the offset its line starts at
};

place_cursor cursor_on(std::string_view text) { return {text, 0, 1, 0}; }

// Whether any of the eight bytes of `w` is a line break.
inline bool has_line_break(uint64_t w)
{
  uint64_t x = w ^ 0x0a0a0a0a0a0a0a0aull;
  return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

quorvel_place advance_to(place_cursor *c, size_t offset)
{
  const char *text = c->text.data();
  size_t stop = std::min(offset, c->text.size());
  int64_t line = c->line;
  size_t line_start = c->line_start;
  // From one line break to the next with the C library's search, many
  // bytes at a time: a name far into a long description costs little
  // more than its lines.
  if (c->offset < stop) {
    const char *p = text + c->offset, *end = text + stop;
    while ((p = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
      line++;
      p++;
      line_start = static_cast<size_t>(p - text);
    }
    c->offset = stop;
  }
  c->line = line;
  c->line_start = line_start;
  return {line, static_cast<int64_t>(offset - line_start + 1), offset};
}

// ---------------------------------------------------------------------------
// The run

void put16(std::vector<unsigned char> *b, uint64_t v)
{
  b->push_back(static_cast<unsigned char>(v & 0xff));
  b->push_back(static_cast<unsigned char>(v >> 8 & 0xff));
}

// The facts of the set the compiler parsed.
void take_set(const t_anim_set *a, quorvel_result *r)
{
  r->symbol = a->symbol_name != nullptr ? quorvel_text_of(a->symbol_name) : "";
  r->picture_width = a->picture_size_pixels_x;
  r->picture_height = a->picture_size_pixels_y;
  r->picture_bytes = a->picture_size_bytes;
  r->picture_bpp = a->picture_bpp;
  for (const t_list *n = a->positions_data; n != nullptr; n = n->next) {
    const t_position *p = static_cast<const t_position *>(n->elem);
    r->positions.push_back({p->index, p->x, p->y});
  }
  for (const t_list *n = a->boundingboxes_data; n != nullptr; n = n->next) {
    const t_boundingbox *b = static_cast<const t_boundingbox *>(n->elem);
    s16 v[4];
    quorvel_box_values(b, a->picture_size_pixels_x, v);
    r->boxes.push_back({b->index, b->x1, b->x2, b->size_x, {v[0], v[1], v[2], v[3]}});
  }
  for (const t_list *n = a->anims_data; n != nullptr; n = n->next) {
    const t_anim *anim = static_cast<const t_anim *>(n->elem);
    quorvel_anim_fact f{anim->next_anim, anim->next_frame, {}};
    size_t frames = 0;
    for (const t_list *m = anim->frames; m != nullptr; m = m->next)
      frames++;
    f.frames.reserve(frames);
    for (const t_list *m = anim->frames; m != nullptr; m = m->next) {
      const t_anim_frame *fr = static_cast<const t_anim_frame *>(m->elem);
      f.frames.push_back({fr->delay, fr->i_picture, fr->i_offset, fr->i_boundingbox});
    }
    r->anims.push_back(std::move(f));
  }
}

// The array the writer has just written, from the compiler's own layout.
void take_bytes(t_anim_set *a, quorvel_result *r)
{
  t_layout l = quorvel_layout(a);
  std::vector<unsigned char> &b = r->bytes;
  b.reserve(l.size);
  put16(&b, r->picture_bytes);
  put16(&b, l.positions_num);
  put16(&b, l.positions_offset);
  put16(&b, l.boundingboxes_num);
  put16(&b, l.boundingboxes_offset);
  for (const t_list *n = a->anims_data; n != nullptr; n = n->next)
    put16(&b, l.anims_offset + static_cast<const t_anim *>(n->elem)->pointer);
  for (const quorvel_position_fact &p : r->positions) {
    b.push_back(static_cast<unsigned char>(p.x));
    b.push_back(static_cast<unsigned char>(p.y));
  }
  for (const quorvel_box_fact &x : r->boxes)
    for (int v : x.values)
      put16(&b, static_cast<unsigned>(v));
  for (const quorvel_anim_fact &an : r->anims) {
    b.push_back(static_cast<unsigned char>(an.next_anim));
    b.push_back(static_cast<unsigned char>(an.next_frame));
    for (const quorvel_frame_fact &f : an.frames)
      for (unsigned v : {f.delay, f.picture, f.position, f.box})
        b.push_back(static_cast<unsigned char>(v));
    b.push_back(0);
  }
}

// Lines for offsets that come in the order of the text: the next line
// break is found ahead with memchr, so a token costs one comparison
// instead of a look at each byte of the gap before it.
struct line_cursor {
  std::string_view text;
  size_t next_break;  // the first line break not yet passed; the size when none
  int64_t line;
  size_t line_start;
};

size_t break_from(std::string_view text, size_t from)
{
  const void *b = from < text.size() ? memchr(text.data() + from, '\n', text.size() - from) : nullptr;
  return b != nullptr ? static_cast<size_t>(static_cast<const char *>(b) - text.data()) : text.size();
}

inline quorvel_place pass_to(line_cursor *c, size_t offset)
{
  size_t stop = std::min(offset, c->text.size());
  while (c->next_break < stop) {
    c->line++;
    c->line_start = c->next_break + 1;
    c->next_break = break_from(c->text, c->line_start);
  }
  return {c->line, static_cast<int64_t>(offset - c->line_start + 1), offset};
}

inline bool is_keyword(int kind) { return kind >= TOK_GR_SYMBOL && kind <= TOK_GR_END; }

// The statements a compile writes beyond those of the one before, in the
// room that one left: an edit adds a few.
size_t room_after(size_t statements) { return statements / 16 + 64; }

// The statements from the tokens the parser took (their texts in `base`,
// the input as the scanner holds it), one statement from each keyword to
// the next. The vector's elements from the last run are written over, not
// made anew: a caller that compiles again and again has them all already.
[[gnu::noinline]] void take_statements(const t_buffer &taken, const char *base, std::string_view text, quorvel_result *r)
{
  const t_taken_token *t = reinterpret_cast<const t_taken_token *>(taken.data);
  const t_taken_token *end = t + taken.len / sizeof *t;
  std::vector<quorvel_statement> &st = r->statements;
  if (st.empty()) {
    // A first run: made at their number, with no growing, and room for
    // the next run to write over them with some more (run_captured).
    size_t keywords = 0;
    for (const t_taken_token *x = t; x < end; x++)
      keywords += is_keyword(x->kind);
    st.reserve(keywords + room_after(keywords));
  }
  size_t k = 0;
  line_cursor c{text, break_from(text, 0), 1, 0};
  while (t < end && !is_keyword(t->kind))  // the parser takes a keyword first
    t++;
  while (t < end) {
    if (k == st.size())
      st.emplace_back();
    quorvel_statement &s = st[k++];
    s.keyword = t->kind - TOK_GR_SYMBOL;
    s.place = pass_to(&c, static_cast<size_t>(t->text - base));
    s.name_place = {};
    // Its arguments in locals, stored once each: the compiler cannot keep
    // the statement's own fields in registers across the stores.
    const t_taken_token *last = t;
    quorvel_place last_at = s.place;
    size_t n = 0;
    quorvel_argument *args = s.args;
    for (t++; t < end && !is_keyword(t->kind); t++) {
      last = t;
      last_at = pass_to(&c, static_cast<size_t>(t->text - base));
      if (t->kind != TOK_INT)
        s.name_place = last_at;
      else if (n < quorvel_max_args)  // the grammar takes no more than the table gives
        args[n++] = {t->value, last_at};
    }
    s.n_args = n;
    // Those not written are zero, each stored alone: a loop or a memset
    // becomes a string instruction of twenty steps.
    static_assert(quorvel_max_args == 5);
    switch (n) {
    case 0:
      args[0] = {};
      [[fallthrough]];
    case 1:
      args[1] = {};
      [[fallthrough]];
    case 2:
      args[2] = {};
      [[fallthrough]];
    case 3:
      args[3] = {};
      [[fallthrough]];
    case 4:
      args[4] = {};
      break;
    default:
      break;
    }
    // Any token but a string is on one line: a break inside its bytes
    // starts no line. A string's end is placed with its lines.
    size_t e = last_at.offset + last->length;
    if (last->kind == TOK_STRING || e > text.size()) {
      s.end = pass_to(&c, e);
    } else {
      while (c.next_break < e)
        c.next_break = break_from(text, c.next_break + 1);
      s.end = {last_at.line, last_at.column + static_cast<int64_t>(last->length), e};
    }
  }
  st.resize(k);
}

// The statements the parser wrote over those lent to it: the vector ends
// at the last, or takes them all from the larger memory they outgrew it
// into.
void keep_written(t_buffer *written, quorvel_result *r)
{
  size_t n = written->len / sizeof(quorvel_statement);
  if (written->data == reinterpret_cast<char *>(r->statements.data())) {
    r->statements.resize(n);
    return;
  }
  const quorvel_statement *w = reinterpret_cast<const quorvel_statement *>(written->data);
  r->statements.assign(w, w + n);
  free(written->data);
}

// The animations' names, from the tokens the parser took: each Animation
// statement's tokens run to the next keyword, and the comment after the
// last of them is read from the text.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_trimmed(char c) { return is_blank(c) || c == '\r' || c == '\v' || c == '\f'; }

// Where the name is of the statement that ends at `end`, when the comment
// there gives one: the comment's start and the name's bounds.
struct name_span {
  size_t slashes, from, to;
};

bool name_after(std::string_view text, size_t end, name_span *span)
{
  size_t slashes = end;
  while (slashes < text.size() && is_blank(text[slashes]))
    slashes++;
  if (slashes + 1 >= text.size() || text[slashes] != '/' || text[slashes + 1] != '/')
    return false;
  size_t from = slashes + 2, to = from;
  while (to < text.size() && text[to] != '\n')
    to++;
  while (from < to && is_trimmed(text[from]))
    from++;
  while (to > from && is_trimmed(text[to - 1]))
    to--;
  *span = {slashes, from, to};
  return from != to;
}

// The name of animation `anim` at `span`, its comment at `comment`.
void add_name(std::string_view text, const name_span &span, const quorvel_place &comment, size_t anim,
              std::vector<quorvel_anim_name> *names)
{
  quorvel_place place{comment.line, comment.column + static_cast<int64_t>(span.from - span.slashes), span.from};
  std::string_view name = text.substr(span.from, span.to - span.from);
  names->push_back({anim, std::string(name), place, comment, quorvel_anim_name_id(name)});
}

void take_names(std::string_view text, quorvel_result *r)
{
  // Each Animation statement's end is placed already: its comment is on
  // that line.
  for (const quorvel_statement &s : r->statements) {
    if (s.keyword != TOK_GR_ANIMATION - TOK_GR_SYMBOL)
      continue;
    size_t anim = r->anim_count++;
    name_span span;
    if (name_after(text, s.end.offset, &span))
      add_name(text, span, {s.end.line, s.end.column + static_cast<int64_t>(span.slashes - s.end.offset), span.slashes},
               anim, &r->names);
  }
}

// The scanner's classes of bytes, as far as the names need them.
enum byte_class : unsigned char { byte_other, byte_space, byte_word_start, byte_digit, byte_slash, byte_quote, byte_minus };

constexpr std::array<unsigned char, 256> byte_classes()
{
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; c++) {
    unsigned char k = byte_other;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
      k = byte_space;
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
      k = byte_word_start;
    else if (c >= '0' && c <= '9')
      k = byte_digit;
    else if (c == '/')
      k = byte_slash;
    else if (c == '"')
      k = byte_quote;
    else if (c == '-')
      k = byte_minus;
    t[static_cast<size_t>(c)] = k;
  }
  return t;
}

constexpr std::array<unsigned char, 256> classes = byte_classes();

inline unsigned char class_of(char c) { return classes[static_cast<unsigned char>(c)]; }

// A scan of an accepted text for its names, which may stop and go on: it
// is in the scanner's initial state at `i`.
struct name_scan {
  std::string_view text;
  size_t i;
  size_t animations;  // Animation keywords so far
  bool after_animation;  // one waits for its number
  bool failed;  // met what an accepted text does not hold
  place_cursor lines;
  std::vector<quorvel_anim_name> *names;
};

// The tokens from s->i until `stop` is passed and no Animation waits for
// its number. An accepted text holds only what the grammar takes:
// keywords, numbers, Symbol's identifier, comments, white space, strings
// of no token (empty, or one character that is not a backslash) and stray
// characters, and every Animation keyword is followed by its number.
// Anything else fails the scan.
void scan_to(name_scan *s, size_t stop)
{
  const char *t = s->text.data();
  size_t n = s->text.size(), i = s->i;
  while (i < n && (i <= stop || s->after_animation)) {
    switch (class_of(t[i])) {
    case byte_space:
      for (i++; i < n && class_of(t[i]) == byte_space; i++) {
      }
      break;
    case byte_word_start: {
      size_t start = i;
      for (i++; i < n && (class_of(t[i]) == byte_word_start || class_of(t[i]) == byte_digit); i++) {
      }
      if (s->after_animation) {
        s->failed = true;
        return;
      }
      s->after_animation = i - start == 9 && s->text.substr(start, 9) == "Animation";
      break;
    }
    case byte_minus:
      if (i + 1 >= n || class_of(t[i + 1]) != byte_digit) {
        i++;
        break;
      }
      [[fallthrough]];
    case byte_digit:
      for (i++; i < n && class_of(t[i]) == byte_digit; i++) {
      }
      if (s->after_animation) {
        name_span span;
        if (name_after(s->text, i, &span))
          add_name(s->text, span, advance_to(&s->lines, span.slashes), s->animations, s->names);
        s->animations++;
      }
      s->after_animation = false;
      break;
    case byte_slash:
      if (i + 1 >= n || t[i + 1] != '/') {
        i++;
        break;
      }
      // To the line break, eight bytes at a time where there is none.
      for (i += 2; i + 8 <= n; i += 8) {
        uint64_t w;
        memcpy(&w, t + i, 8);
        if (has_line_break(w))
          break;
      }
      while (i < n && t[i] != '\n')
        i++;
      break;
    case byte_quote:
      // The string's rule: a quote alone, or one character (not a
      // backslash) and a quote, whichever is longer.
      if (i + 2 < n && t[i + 1] != '\\' && t[i + 2] == '"') {
        i += 3;
      } else if (i + 1 < n && t[i + 1] == '"') {
        i += 2;
      } else {
        s->failed = true;  // a string token
        return;
      }
      break;
    default:
      i++;  // a continued line, a stray character
      break;
    }
  }
  s->i = i;
}

// Where "Animation" is next written from `from`, found with the C
// library's search for its first byte; npos when nowhere.
size_t find_animation(std::string_view text, size_t from) { return text.find("Animation", from); }

// The names of a description the compiler has just accepted, from its text
// alone, for a build step that asks for nothing else: no token is kept
// for them. Only the lines where "Animation" is written are scanned, each
// from its start, where the scanner is in its initial state: in an
// accepted text only a string of one line break ("\n", its opening quote
// last on a line) runs from one line into the next, and after such a
// line the scan goes on from where it is instead. False when the text
// holds what an accepted one does not; the caller then asks the parser
// for its tokens.
bool scan_names(std::string_view text, std::vector<quorvel_anim_name> *names, size_t *anims)
{
  name_scan s{text, 0, 0, false, false, cursor_on(text), names};
  for (size_t at = find_animation(text, 0); at != std::string_view::npos;
       at = find_animation(text, std::max(at + 1, s.i))) {
    size_t line_start = at;
    while (line_start > s.i && text[line_start - 1] != '\n')
      line_start--;
    if (line_start == s.i || line_start < 2 || text[line_start - 2] != '"')
      s.i = line_start;
    scan_to(&s, at + 9);
    if (s.failed)
      return false;
  }
  *anims = s.animations;
  return !s.after_animation;
}

quorvel_error_kind kind_of(t_failure_kind k)
{
  switch (k) {
  case failure_none:
    return quorvel_error_none;
  case failure_open:
    return quorvel_error_open;
  case failure_read:
    return quorvel_error_read;
  case failure_syntax:
  case failure_misplaced:
    return quorvel_error_syntax;
  case failure_repeated:
    return quorvel_error_repeated;
  case failure_unterminated:
    return quorvel_error_unterminated;
  case failure_check:
    return quorvel_error_check;
  case failure_limit:
  case failure_memory:
    return quorvel_error_limit;
  }
  return quorvel_error_other;
}

int token_kind_of(int token)
{
  switch (token) {
  case TOK_EOF:
    return quorvel_token_end;
  case TOK_IDENT:
    return quorvel_token_identifier;
  case TOK_STRING:
    return quorvel_token_string;
  case TOK_INT:
    return quorvel_token_number;
  default:
    return quorvel_token_keyword + (token - TOK_GR_SYMBOL);
  }
}

// What the captures hold, as a string; the buffer is kept for the next run.
void take_buffer(t_buffer *b, std::string *s)
{
  s->assign(b->data != nullptr ? b->data : "", b->len);
  b->len = 0;
}

// The captures of every run, kept with their memory from one run to the
// next: a caller that compiles again and again (the benchmark, a preview
// that follows an editor) does not fault in fresh pages for each.
struct captures {
  t_buffer out, err, echoes, taken;
};
// Their first storage: a small description's run needs no malloc for them.
alignas(t_taken_token) char first_out[4096], first_taken[128 * sizeof(t_taken_token)];
captures kept{{first_out, 0, sizeof first_out, true}, {}, {}, {first_taken, 0, sizeof first_taken, true}};

// Runs one stage with everything captured, and fills `r` from what the
// compiler left before it is reset, as far as `want` asks and what the
// error lines need. The only place that sets the captures.
int run_captured(const t_run &run, quorvel_result *r, quorvel_probe *p, unsigned want = quorvel_want_all)
{
  captures &c = kept;
  c.out.len = c.err.len = c.echoes.len = c.taken.len = 0;
  // The parser keeps the tokens it takes only when the statements are
  // asked for; a compile that fails without them runs once more on the
  // same text, with them, for the error lines.
  // The names alone are read from the text of an accepted description.
  bool record = (want & quorvel_want_statements) != 0 || (run.stage != stage_compile && run.stage != stage_check);
  // A result that holds the statements of a compile before (a language
  // server's, after an edit) lends them to the parser, which writes the
  // statements over them as it takes them, with room for some more: no
  // record of the tokens and no pass over them after.
  bool in_place = record && p == nullptr && (want & quorvel_want_statements) != 0 && !r->statements.empty();
  t_buffer written{};
  if (in_place) {
    std::vector<quorvel_statement> &lent = r->statements;
    lent.resize(lent.size() + room_after(lent.size()));
    written = {reinterpret_cast<char *>(lent.data()), 0, lent.size() * sizeof(quorvel_statement), true};
  }
  quorvel_capture_out = &c.out;
  quorvel_capture_err = &c.err;
  yylex_echoes = &c.echoes;
  yyparse_taken = record && !in_place ? &c.taken : nullptr;
  yyparse_statements = in_place ? &written : nullptr;
  int status = quorvel_run(&run);
  quorvel_capture_out = nullptr;
  quorvel_capture_err = nullptr;
  yylex_echoes = nullptr;
  yyparse_taken = nullptr;
  yyparse_statements = nullptr;
  // Only now: the text may have been the caller's r->input. The output's
  // memory is kept, as the captures' is.
  std::string out = std::move(r->out);
  std::vector<quorvel_statement> statements = std::move(r->statements);
  *r = quorvel_result{};
  r->out = std::move(out);
  r->statements = std::move(statements);
  r->status = status;
  // Not after a failure of the run itself (memory, reading): the text may
  // be incomplete, and a second run would report it as the description.
  t_failure_kind k = quorvel_failure.kind;
  bool of_the_text = k == failure_syntax || k == failure_repeated || k == failure_unterminated ||
                     k == failure_check || k == failure_misplaced || k == failure_limit;
  std::vector<quorvel_anim_name> scanned;
  size_t scanned_anims = 0;
  bool names_from_text = !record && r->status == 0 && (want & quorvel_want_names) != 0;
  if (names_from_text) {
    size_t anims = 0;
    for (const t_list *a = anim_set.anims_data; a != nullptr; a = a->next)
      anims++;
    // What the text scan cannot follow, the parser's tokens settle.
    if (!scan_names(yylex_input(), &scanned, &scanned_anims) || scanned_anims != anims) {
      std::string text(yylex_input());
      t_run again = run;
      again.name = run.name != nullptr ? run.name : run.path;
      again.path = nullptr;
      again.text = text;
      return run_captured(again, r, p, want | quorvel_want_statements);
    }
  }
  if (!record && r->status != 0 && of_the_text) {
    std::string text(yylex_input());
    t_run again = run;
    again.name = run.name != nullptr ? run.name : run.path;
    again.path = nullptr;
    again.text = text;
    return run_captured(again, r, p, quorvel_want_all);
  }

  take_buffer(&c.out, &r->out);
  take_buffer(&c.err, &r->err);
  const t_failure &f = quorvel_failure;
  if (r->status != 0)
    want = quorvel_want_all;
  // Places need the text and its lines; an accepted set without echoes and
  // without its statements asked for needs neither.
  const size_t *e = reinterpret_cast<const size_t *>(c.echoes.data);
  size_t n_echoes = c.echoes.len / sizeof *e;
  if ((want & quorvel_want_statements) != 0 || n_echoes != 0)
    r->input.assign(yylex_input());
  place_cursor echo_at = cursor_on(r->input);
  if (n_echoes != 0)
    r->echoes.reserve(n_echoes);
  for (size_t i = 0; i < n_echoes; i++)
    r->echoes.push_back({static_cast<unsigned char>(r->input[e[i]]), advance_to(&echo_at, e[i])});
  if (in_place) {
    keep_written(&written, r);
    take_names(r->input, r);
  } else if ((want & quorvel_want_statements) != 0) {
    take_statements(c.taken, yylex_input().data(), r->input, r);
    take_names(r->input, r);
  } else {
    r->statements.clear();
  }
  if (names_from_text) {
    r->names = std::move(scanned);
    r->anim_count = scanned_anims;
  }

  r->error = r->status == 0 ? quorvel_error_none : kind_of(f.kind);
  if (r->status != 0 && f.kind == failure_none)
    r->error = quorvel_error_other;
  r->error_placed = f.placed && f.offset <= r->input.size();
  if (r->error_placed) {
    place_cursor at = cursor_on(r->input);
    r->error_place = advance_to(&at, f.offset);
  }
  r->error_token = f.kind == failure_syntax ? token_kind_of(f.token) : -1;
  r->error_expected = f.kind == failure_syntax && f.expected >= 0 ? token_kind_of(f.expected) : -1;
  if (f.kind == failure_misplaced)  // "Frame before any Animation": an Animation statement is wanted
    r->error_expected = quorvel_token_keyword + (TOK_GR_ANIMATION - TOK_GR_SYMBOL);
  r->error_checks = f.kind == failure_check ? f.checks : 0;

  // The parsed set: after an accepted description, a failed check or the
  // parse stage alone.
  bool parsed = r->status == 0 ? run.stage != stage_scan && anim_set.source_file_name != nullptr
                                : f.kind == failure_check;
  if (parsed && (want & (quorvel_want_set | quorvel_want_facts)) == 0)
    r->symbol = anim_set.symbol_name != nullptr ? quorvel_text_of(anim_set.symbol_name) : "";
  else if (parsed)
    take_set(&anim_set, r);
  if (parsed && r->status == 0 && run.stage != stage_parse && (want & quorvel_want_set) != 0) {
    take_bytes(&anim_set, r);
    r->text = r->out.substr(std::min(r->echoes.size(), r->out.size()));
  }
  if (p != nullptr) {
    p->lineno = yylineno;
    if (parsed) {
      t_layout l = quorvel_layout(&anim_set);
      p->anims_num = l.anims_num;
      p->positions_num = l.positions_num;
      p->boxes_num = l.boundingboxes_num;
      p->positions_offset = l.positions_offset;
      p->boxes_offset = l.boundingboxes_offset;
      p->anims_offset = l.anims_offset;
      p->last_anim_offset = l.last_anim_offset;
      p->size = l.size;
      for (const t_list *n = anim_set.anims_data; n != nullptr; n = n->next)
        p->anim_pointers.push_back(static_cast<const t_anim *>(n->elem)->pointer);
    }
  }
  quorvel_reset();
  return r->status;
}

// ---------------------------------------------------------------------------
// Errors in the author's words

// The text of the token at `offset`, as the author wrote it.
std::string token_text(const quorvel_result &r, size_t offset)
{
  size_t end = offset;
  const std::string &in = r.input;
  if (end < in.size() && in[end] == '-')
    end++;
  // The scanner's classes (ASCII letters, digits, '_'): no locale.
  auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  while (end < in.size() && word(in[end]) && end - offset < 40)
    end++;
  std::string s;
  for (size_t i = offset; i < end; i++)
    quorvel_show_byte(static_cast<unsigned char>(in[i]), '\'', &s);
  return s;
}

const quorvel_statement_info &entry_of(const quorvel_statement &s) { return table()[static_cast<size_t>(s.keyword)]; }

std::string describe_token(const quorvel_result &r, int kind)
{
  if (kind == quorvel_token_end)
    return quorvel_cat({"end of file"});
  if (kind == quorvel_token_string)
    return quorvel_cat({"string"});
  if (kind == quorvel_token_number)
    return quorvel_cat({"number ", token_text(r, r.error_place.offset)});
  return quorvel_cat({"'", token_text(r, r.error_place.offset), "'"});
}

std::string keyword_list()
{
  std::string s;
  for (size_t k = 0; k < table().size(); k++)
    s += quorvel_cat({k == 0 ? ""sv : k + 1 == table().size() ? " or "sv : ", "sv, quorvel_text_of(table()[k].keyword)});
  return s;
}

std::string at(const char *file, const quorvel_place &p)
{
  return quorvel_cat({quorvel_text_of(file), ":", quorvel_decimal(p.line), ":", quorvel_decimal(p.column), ": "});
}

const quorvel_place first_place{1, 1, 0};

struct error_writer {
  const char *file;
  std::string lines;
};

void error(error_writer *w, const quorvel_place &p, std::string_view message)
{
  w->lines += quorvel_cat({at(w->file, p), "error: ", message, "\n"});
}

void note(error_writer *w, const quorvel_place &p, std::string_view message)
{
  w->lines += quorvel_cat({at(w->file, p), "note: ", message, "\n"});
}

void syntax_error(const quorvel_result &r, error_writer *w)
{
  const quorvel_statement *last = r.statements.empty() ? nullptr : &r.statements.back();
  std::string unexpected = quorvel_cat({"unexpected ", describe_token(r, r.error_token)});
  if (r.error_expected == quorvel_token_keyword + (TOK_GR_ANIMATION - TOK_GR_SYMBOL) && last != nullptr) {
    // Frame or Next with no animation to belong to.
    const char *kw = entry_of(*last).keyword;
    error(w, last->place,
          quorvel_cat({quorvel_text_of(kw), " before any Animation: add '",
               quorvel_statement_form(table()[TOK_GR_ANIMATION - TOK_GR_SYMBOL]), "' above it"}));
    return;
  }
  if (r.error_expected < 0 || last == nullptr) {
    // A statement was due, and this token cannot begin one.
    error(w, r.error_place, quorvel_cat({unexpected, ", expecting a statement (", keyword_list(), ")"}));
    // A number after a complete statement: one too many for it.
    if (last != nullptr && r.error_token == quorvel_token_number) {
      const quorvel_statement_info &s = entry_of(*last);
      bool optional = s.n_args > 0 && s.args[s.n_args - 1].optional;
      if (last->n_args == static_cast<size_t>(s.n_args))
        note(w, last->place,
             quorvel_cat({quorvel_text_of(s.keyword), " takes ", quorvel_decimal(s.n_args), s.n_args == 1 ? " number"sv : " numbers"sv,
                  optional ? " at most: "sv : ": "sv, quorvel_statement_form(s)}));
    }
    return;
  }
  // The statement lacks a value: the mistake is where the value belongs,
  // right after what the statement has so far.
  const quorvel_statement_info &s = entry_of(*last);
  size_t n = last->n_args + (last->name_place.line != 0 ? 1 : 0);
  std::string_view kind = r.error_expected == quorvel_token_identifier ? "an identifier"sv : "a number"sv;
  std::string wanted(kind);
  if (n < static_cast<size_t>(s.n_args))
    wanted = quorvel_cat({"the ", quorvel_text_of(s.args[n].name), ", ", kind});
  error(w, last->end, quorvel_cat({unexpected, ", expecting ", wanted}));
  note(w, last->place, quorvel_cat({quorvel_text_of(s.keyword), " is written ", quorvel_statement_form(s)}));
}

// The first statement with keyword token `token`, or null.
const quorvel_statement *find_statement(const quorvel_result &r, int token)
{
  for (const quorvel_statement &s : r.statements)
    if (s.keyword == token - TOK_GR_SYMBOL)
      return &s;
  return nullptr;
}

std::string form_of(int token) { return quorvel_statement_form(table()[static_cast<size_t>(token - TOK_GR_SYMBOL)]); }

void check_errors(const quorvel_result &r, error_writer *w)
{
  auto failed = [&r](quorvel_check_rule rule) { return (r.error_checks >> rule & 1) != 0; };
  if (failed(quorvel_check_symbol))
    error(w, first_place, quorvel_cat({"Symbol not defined: add '", form_of(TOK_GR_SYMBOL), "'"}));
  struct property {
    quorvel_check_rule rule;
    int token;
  };
  for (property p : {property{quorvel_check_pixels, TOK_GR_PICTURE_SIZE_PIXELS},
                     property{quorvel_check_bytes, TOK_GR_PICTURE_SIZE_BYTES},
                     property{quorvel_check_bpp, TOK_GR_PICTURE_BPP}}) {
    if (!failed(p.rule))
      continue;
    const char *kw = keyword_of(p.token);
    // The last statement counts: 0 is "not defined", so a later one may set it.
    const quorvel_statement *s = nullptr;
    for (const quorvel_statement &x : r.statements)
      if (x.keyword == p.token - TOK_GR_SYMBOL)
        s = &x;
    if (s == nullptr)
      error(w, first_place, quorvel_cat({quorvel_text_of(kw), " not defined: add '", form_of(p.token), "'"}));
    else
      error(w, s->place, quorvel_cat({quorvel_text_of(kw), " has a value of 0, which leaves it undefined"}));
  }
  struct section {
    quorvel_check_rule rule;
    int token;
  };
  for (section p : {section{quorvel_check_positions, TOK_GR_POSITION}, section{quorvel_check_boxes, TOK_GR_BOUNDINGBOX},
                    section{quorvel_check_anims, TOK_GR_ANIMATION}})
    if (failed(p.rule))
      error(w, first_place,
            quorvel_cat({"no ", quorvel_text_of(keyword_of(p.token)), " defined: add at least one '", form_of(p.token), "'"}));
  // The size cannot match while one of its factors is missing: that one
  // is said above.
  if (failed(quorvel_check_size_matches) && !failed(quorvel_check_pixels) && !failed(quorvel_check_bytes) &&
      !failed(quorvel_check_bpp)) {
    uint64_t bits = uint64_t{r.picture_width} * r.picture_height * r.picture_bpp;
    const quorvel_statement *bytes = find_statement(r, TOK_GR_PICTURE_SIZE_BYTES);
    std::string message = quorvel_cat({"PictureSizeBytes ", quorvel_decimal(r.picture_bytes), " does not match ",
                               quorvel_decimal(r.picture_width), "x", quorvel_decimal(r.picture_height), " pixels at ",
                               quorvel_decimal(r.picture_bpp), " bits per pixel, which make ", quorvel_decimal(bits / 8), " bytes"});
    error(w, bytes != nullptr ? bytes->place : first_place, message);
    if (const quorvel_statement *pixels = find_statement(r, TOK_GR_PICTURE_SIZE_PIXELS))
      note(w, pixels->place, "the picture's size is set here");
  }
  if (failed(quorvel_check_fits))
    error(w, first_place,
          "the set is too large: a 16-bit offset or count exceeds 65535; split it into smaller sets");
}

// Searches written out rather than the C library's: a program that links
// the API then asks it for fewer functions, each a cost at every start.
bool starts_with(std::string_view s, std::string_view prefix)
{
  if (s.size() < prefix.size())
    return false;
  for (size_t i = 0; i < prefix.size(); i++)
    if (s[i] != prefix[i])
      return false;
  return true;
}

size_t find_text(std::string_view s, std::string_view what)
{
  for (size_t i = 0; i + what.size() <= s.size(); i++)
    if (starts_with(std::string_view(s.data() + i, s.size() - i), what))
      return i;
  return std::string_view::npos;
}

// The compiler's message without "line N: ".
std::string bare_message(const std::string &m)
{
  if (starts_with(m, "line ")) {
    size_t colon = find_text(m, ": ");
    if (colon != std::string_view::npos)
      return m.substr(colon + 2);
  }
  return m;
}

// A compile, or only its check when the text is not wanted.
t_run_stage stage_of(unsigned want)
{
  return (want & quorvel_want_no_text) != 0 && (want & quorvel_want_set) == 0 ? stage_check : stage_compile;
}

std::string first_line_of(const std::string &s) { return s.substr(0, find_text(s, "\n")); }

}  // namespace

// ---------------------------------------------------------------------------

int quorvel_compile_text(const char *name, std::string_view text, quorvel_result *r)
{
  return quorvel_compile_text_with(name, text, quorvel_want_all, r);
}

int quorvel_compile_text_with(const char *name, std::string_view text, unsigned want, quorvel_result *r)
{
  t_run run{};
  run.stage = stage_of(want);
  run.name = name;
  run.text = text;
  return run_captured(run, r, nullptr, want);
}

int quorvel_compile_file(const char *path, quorvel_result *r)
{
  return quorvel_compile_file_with(path, quorvel_want_all, r);
}

int quorvel_compile_file_with(const char *path, unsigned want, quorvel_result *r)
{
  t_run run{};
  run.stage = stage_of(want);
  run.path = path;
  return run_captured(run, r, nullptr, want);
}

int quorvel_run_main(int argc, const char **argv, quorvel_result *r)
{
  t_run run{};
  run.stage = stage_main;
  run.argc = argc;
  run.argv = const_cast<char **>(argv);
  return run_captured(run, r, nullptr);
}

int quorvel_scan_text(std::string_view text, int64_t first_line, quorvel_result *r, quorvel_probe *p)
{
  *p = quorvel_probe{};
  t_buffer tokens{};
  t_run run{};
  run.stage = stage_scan;
  run.name = "test.a";
  run.text = text;
  run.first_line = first_line;
  run.tokens = &tokens;
  // The tokens' texts are read from the input before the run is reset.
  std::string input(text);
  run_captured(run, r, p);
  const t_scanned_token *t = reinterpret_cast<const t_scanned_token *>(tokens.data);
  for (size_t i = 0; i < tokens.len / sizeof *t; i++)
    p->tokens.push_back({t[i].kind, yytoken_name(t[i].kind), t[i].value,
                         t[i].kind == TOK_EOF ? std::string() : input.substr(t[i].offset, t[i].length), t[i].line});
  free(tokens.data);
  return r->status;
}

int quorvel_parse_text(std::string_view text, int64_t first_line, quorvel_result *r, quorvel_probe *p)
{
  *p = quorvel_probe{};
  t_run run{};
  run.stage = stage_parse;
  run.name = "test.a";
  run.text = text;
  run.first_line = first_line;
  return run_captured(run, r, p);
}

std::string quorvel_error_lines(const quorvel_result &r, const char *file)
{
  error_writer w{file, {}};
  if (r.status == 0)
    return w.lines;
  switch (r.error) {
  case quorvel_error_open:
  case quorvel_error_read:
    // The compiler's words exactly: they name the path already.
    return r.err;
  case quorvel_error_syntax:
    syntax_error(r, &w);
    break;
  case quorvel_error_repeated: {
    const quorvel_statement *second = nullptr;
    for (const quorvel_statement &s : r.statements)
      if (s.place.offset == r.error_place.offset)
        second = &s;
    if (second == nullptr) {
      error(&w, r.error_place, first_line_of(r.err));
      break;
    }
    const char *kw = entry_of(*second).keyword;
    error(&w, second->place, quorvel_cat({quorvel_text_of(kw), " is already defined: keep one of the two"}));
    for (const quorvel_statement &s : r.statements)
      if (&s != second && s.keyword == second->keyword) {
        note(&w, s.place, "defined first here");
        break;
      }
    break;
  }
  case quorvel_error_unterminated: {
    bool comment = find_text(r.out, "Unterminated comment") != std::string_view::npos;
    error(&w, r.error_placed ? r.error_place : first_place,
          comment ? "the file ends inside this comment: end its line with a line break"sv
                  : "the string is not closed: add the closing '\"'"sv);
    break;
  }
  case quorvel_error_check:
    check_errors(r, &w);
    break;
  default: {
    // Limits, memory and the rest: the compiler's words, at the place.
    std::string m = bare_message(first_line_of(r.err.empty() ? r.out : r.err));
    if (r.error_placed)
      error(&w, r.error_place, m);
    else
      w.lines += quorvel_cat({quorvel_text_of(file), ": error: ", m, "\n"});
    break;
  }
  }
  return w.lines;
}

const std::vector<quorvel_anim_name> &quorvel_anim_names(const quorvel_result &r) { return r.names; }

namespace {

// The scanner's letters and digits: ASCII only, no locale.
bool is_word(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string quorvel_anim_name_id(std::string_view name)
{
  // A word at a time: one append for each, not one for each byte.
  std::string id;
  id.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    while (i < name.size() && !is_word(name[i]))
      i++;
    size_t start = i;
    while (i < name.size() && is_word(name[i]))
      i++;
    if (i == start)
      break;
    if (!id.empty())
      id += '_';
    id.append(name.data() + start, i - start);
  }
  return id;
}

std::string quorvel_anim_constant(std::string_view symbol, std::string_view id)
{
  std::string s;
  s.reserve(symbol.size() + 6 + id.size());
  quorvel_anim_constant_to(&s, symbol, id);
  return s;
}

void quorvel_anim_constant_to(std::string *out, std::string_view symbol, std::string_view id)
{
  *out += symbol;
  *out += "_anim_";
  *out += id;
}

std::vector<quorvel_anim_name_clash> quorvel_anim_name_clashes(const std::vector<quorvel_anim_name> &names)
{
  // Sorted by identifier, then by place: each group's first is the first
  // written. No quadratic search for sets of thousands of animations.
  std::vector<size_t> order;
  for (size_t i = 0; i < names.size(); i++)
    if (!names[i].id.empty())
      order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&names](size_t a, size_t b) { return names[a].id < names[b].id; });
  std::vector<quorvel_anim_name_clash> clashes;
  for (size_t g = 0; g < order.size();) {
    size_t e = g + 1;
    while (e < order.size() && names[order[e]].id == names[order[g]].id)
      clashes.push_back({order[g], order[e++]});
    g = e;
  }
  std::sort(clashes.begin(), clashes.end(),
            [](const quorvel_anim_name_clash &a, const quorvel_anim_name_clash &b) { return a.later < b.later; });
  return clashes;
}

const quorvel_statement_info *quorvel_statement_table(size_t *count)
{
  *count = table().size();
  return table().data();
}

std::string quorvel_statement_form(const quorvel_statement_info &s)
{
  std::string form(quorvel_text_of(s.keyword));
  int open = 0;
  for (int i = 0; i < s.n_args; i++) {
    form += ' ';
    if (s.args[i].optional) {
      form += '[';
      open++;
    }
    form += quorvel_cat({"<", quorvel_text_of(s.args[i].name), ">"});
  }
  for (; open > 0; open--)
    form += ']';
  return form;
}

void quorvel_show_byte(unsigned char c, char quote, std::string *out)
{
  char shown[4];
  out->append(shown, ::quorvel_show_byte(c, quote, shown));
}

std::string quorvel_show_path(const char *path)
{
  // The compiler's form, from its heap, which is released at once.
  std::string shown(quorvel_text_of(quorvel_path_text(path, false)));
  quorvel_reset();
  return shown;
}

void quorvel_write_out(std::string_view s) { out_write(s.data(), s.size()); }

void quorvel_write_err(std::string_view s) { err_write(s.data(), s.size()); }
