// SPDX-License-Identifier: Zlib
// The scanner: turns the description into tokens.
//
// The rules, tried at each point; the longest match wins, and between
// matches of equal length the earlier rule:
//
//   initial  keyword (Symbol, PictureSizePixels, ... End)   keyword token
//   initial  [A-Za-z_][A-Za-z0-9_]*                         TOK_IDENT
//   initial  [ \t\r\n]+                                     skipped
//   initial  -?[0-9]+                                       TOK_INT
//   initial  "//"                                           to comment
//   comment  [^\n]+                                         skipped
//   comment  \n                                             to initial
//   initial  backslash newline                              skipped
//   initial  "                                              to string
//   string   [^"]+                                          TOK_STRING
//   string   " or one non-backslash character then "        to initial
//   any      any other single character                     echoed to stdout
//
// The whole input is held in memory, followed by a NUL that stops every
// run of characters at the end without a bounds check; a NUL before the
// end is an ordinary character.
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif
#if defined(_WIN32) && !defined(S_ISREG)  // the MSVC runtime has only the mask
#define S_ISREG(m) (((m) & _S_IFMT) == _S_IFREG)
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "quorvel.yac.h"

yystype yylval;
std::string_view yytext;
s32 yylineno = 1;
t_buffer *yylex_echoes;

namespace {

// The longest text a single match may have.
constexpr size_t max_match = 16382;

// After the input: its NUL and seven more zero bytes, so that a keyword
// may be compared a few bytes at a time even at the very end.
constexpr size_t tail_room = 8;

struct token_info {
  int kind;
  const char *name;  // display name in syntax errors
};

constexpr token_info tokens[] = {
    {TOK_EOF, "$"},
    {TOK_IDENT, "TOK_IDENT"},
    {TOK_STRING, "TOK_STRING"},
    {TOK_INT, "TOK_INT"},
    {TOK_GR_SYMBOL, "TOK_GR_SYMBOL"},
    {TOK_GR_PICTURE_SIZE_PIXELS, "TOK_GR_PICTURE_SIZE_PIXELS"},
    {TOK_GR_PICTURE_SIZE_BYTES, "TOK_GR_PICTURE_SIZE_BYTES"},
    {TOK_GR_PICTURE_BPP, "TOK_GR_PICTURE_BPP"},
    {TOK_GR_POSITION, "TOK_GR_POSITION"},
    {TOK_GR_BOUNDINGBOX, "TOK_GR_BOUNDINGBOX"},
    {TOK_GR_ANIMATION, "TOK_GR_ANIMATION"},
    {TOK_GR_FRAME, "TOK_GR_FRAME"},
    {TOK_GR_NEXT, "TOK_GR_NEXT"},
    {TOK_GR_END, "TOK_GR_END"},
};

// Entry k is kind k.
constexpr bool tokens_follow_the_enum()
{
  for (int k = 0; k < TOK_NUM_KINDS; k++)
    if (tokens[k].kind != k)
      return false;
  return true;
}
static_assert(std::size(tokens) == TOK_NUM_KINDS, "one entry for each token kind");
static_assert(tokens_follow_the_enum(), "the token table is out of step with enum yytokentype");

// The classes the scanner dispatches on; white space comes last, so that
// `class >= C_BLANK` is any white space.
enum : unsigned char { C_OTHER, C_IDENT, C_DIGIT, C_BLANK, C_NEWLINE };
static_assert(C_NEWLINE == C_BLANK + 1, "the white-space loop counts newlines by class");

struct char_classes {
  unsigned char c[256];
  constexpr char_classes() : c()
  {
    for (int i = 'A'; i <= 'Z'; i++)
      c[i] = C_IDENT;
    for (int i = 'a'; i <= 'z'; i++)
      c[i] = C_IDENT;
    c[static_cast<unsigned char>('_')] = C_IDENT;
    for (int i = '0'; i <= '9'; i++)
      c[i] = C_DIGIT;
    for (unsigned char blank : {' ', '\t', '\r'})
      c[blank] = C_BLANK;
    c[static_cast<unsigned char>('\n')] = C_NEWLINE;
  }
};
constexpr char_classes cls;

// The keywords of the statement table, found by the length of an identifier.
constexpr t_keyword_index keywords = keyword_index_of(statement_table, std::size(statement_table));
static_assert(keyword_index_fits(keywords, statement_table, std::size(statement_table)),
              "a keyword longer than the index, or too many of one length");
// The scanner matches Frame without the index (is_frame_at).
static_assert(statement_of(TOK_GR_FRAME).keyword == "Frame", "Frame is matched by its spelling");

enum condition { ST_NOT_LOADED, ST_INITIAL, ST_STRING };

// Everything the scanner keeps between two calls.
struct scanner_state {
  char *buf = nullptr;  // the input, then a NUL
  const char *p = nullptr;  // next character to match
  const char *end = nullptr;  // the NUL after the input
  condition state = ST_NOT_LOADED;  // the input is read at the first call
  int64_t line = 1;  // yylineno is its 32-bit view
  const char *string_start = nullptr;  // the quote that opened the string being scanned
};

scanner_state sc;

inline unsigned char class_of(char c) { return cls.c[static_cast<unsigned char>(c)]; }
inline bool is_digit(char c) { return class_of(c) == C_DIGIT; }
inline bool is_ident(char c) { return class_of(c) == C_IDENT || class_of(c) == C_DIGIT; }

inline void set_line(int64_t line)
{
  sc.line = line;
  yylineno = line < INT32_MAX ? static_cast<s32>(line) : INT32_MAX;
}

inline void add_lines(int64_t n) { set_line(sc.line + n); }

const char *input_name()
{
  return anim_set.source_file_name ? anim_set.source_file_name : "input";
}

// Where a failure happened, for tools (quorvel_failure).
void failed_at(t_failure_kind kind, const char *at)
{
  quorvel_failure.kind = kind;
  quorvel_failure.placed = true;
  quorvel_failure.offset = static_cast<size_t>(at - sc.buf);
}

[[noreturn]] void read_failed(int err)
{
  quorvel_failure.kind = failure_read;
  quorvel_fail(exit_failure, no_line, "%s: %s", quorvel_path_text(input_name(), false), strerror(err));
}

// A small input is held in static storage, so that a small run needs no
// allocation at all.
alignas(16) char small_input[1 << 16];

void release_buffer()
{
  if (sc.buf != small_input)
    free(sc.buf);
  sc.buf = nullptr;
}

// The buffer with room for `cap` bytes, its first `len` kept. Without
// realloc, which would cost every start its import: this happens only for
// input that is not a regular file (its size is known beforehand).
char *grow(size_t len, size_t cap)
{
  char *n = static_cast<char *>(malloc(cap));
  if (n == nullptr)
    quorvel_out_of_memory();
  if (len != 0)
    quorvel_copy(n, sc.buf, len);
  release_buffer();
  return sc.buf = n;
}

// The input buffer belongs to the state from its first byte on, so that a
// run that ends while it is being filled leaves nothing behind.
char *new_buffer(size_t cap)
{
  release_buffer();
  if (cap <= sizeof small_input)
    return sc.buf = small_input;
  return grow(0, cap);
}

// The first `len` bytes of the buffer are the input.
void input_loaded(size_t len)
{
  memset(sc.buf + len, 0, tail_room);
  sc.p = sc.buf;
  sc.end = sc.buf + len;
  sc.state = ST_INITIAL;
}

// Reads yyin to its end.
#ifdef _WIN32
[[gnu::noinline]] void load_input()
{
  // The whole text goes straight into one buffer: the stream needs none of
  // its own (that would be an allocation whose failure stdio hides).
  if (yyin != nullptr)
    setvbuf(yyin, nullptr, _IONBF, 0);
  size_t cap = 1 << 16;
  struct stat st;
  if (yyin != nullptr && fstat(fileno(yyin), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    cap = static_cast<size_t>(st.st_size) + 1 + tail_room;  // the text, room to see the end, the tail
  new_buffer(cap);
  size_t len = 0;
  while (yyin != nullptr) {
    if (cap - len < tail_room + 1)
      grow(len, cap *= 2);
    size_t n = fread(sc.buf + len, 1, cap - tail_room - len, yyin);
    len += n;
    if (n == 0) {
      if (ferror(yyin))
        read_failed(errno);
      break;
    }
  }
  input_loaded(len);
}
#else
// fstat of the input. On x86-64 Linux the kernel is asked directly (fstat
// is system call 5 there, and the kernel's struct stat is the C library's):
// the C library's fstat would cost every start of a dynamically linked
// compiler the loader's work for one more function and the library version
// it comes with.
int input_stat(int fd, struct stat *st)
{
#if defined(__linux__) && defined(__x86_64__)
  long ret = 5;
  __asm__ volatile("syscall" : "+a"(ret) : "D"(static_cast<long>(fd)), "S"(st) : "rcx", "r11", "memory");
  return ret == 0 ? 0 : -1;
#else
  return fstat(fd, st);
#endif
}

[[gnu::noinline]] void load_input()
{
  // Into the static buffer first, which holds a small input whole. Only
  // when that fills is the file's size asked for, so that the rest of a
  // regular file goes into one allocation of the right size.
  size_t cap = sizeof small_input;
  new_buffer(cap);
  size_t len = 0;
  bool sized = false;
  while (yyin >= 0) {
    if (cap - len < tail_room + 1) {
      size_t want = cap * 2;
      struct stat st;
      if (!sized && input_stat(yyin, &st) == 0 && S_ISREG(st.st_mode) &&
          static_cast<uint64_t>(st.st_size) + 1 + tail_room > cap)
        want = static_cast<size_t>(st.st_size) + 1 + tail_room;  // the text, room to see the end, the tail
      sized = true;
      grow(len, cap = want);
    }
    ssize_t n = read(yyin, sc.buf + len, cap - tail_room - len);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      read_failed(errno);
    }
    if (n == 0)
      break;
    len += static_cast<size_t>(n);
  }
  input_loaded(len);
}
#endif

[[noreturn, gnu::noinline]] void too_long(const char *what, const char *at)
{
  failed_at(failure_limit, at);
  quorvel_fail(exit_failure, sc.line, "%s too long (%d characters or more)", what,
               static_cast<int>(max_match + 1));
}

// The two messages for input that ends inside a comment or a string go to
// the standard output, the stream the scanner echoes to, where they have
// always been: builds that show or search the compiler's output find them
// there. Their status 1 is what fails the build.
[[noreturn]] void unterminated(std::string_view message, const char *start)
{
  failed_at(failure_unterminated, start);
  out_write(message.data(), message.size());
  quorvel_exit(exit_error);
}

// True when the keyword Frame is at `q` as a whole identifier. Its first
// four letters are compared as one 32-bit word, which may read a few bytes
// past the NUL after the input, into the tail room.
inline bool is_frame_at(const char *q)
{
  u32 word, fram;
  memcpy(&word, q, 4);
  memcpy(&fram, "Fram", 4);
  return word == fram && q[4] == 'e' && !is_ident(q[5]);
}

// The kind of the identifier `text`: a keyword, or TOK_IDENT with its value
// (Frame, the keyword of most statements, does not come here).
// The keywords again, each padded with NULs to the index's longest, so
// that they compare eight bytes at a time: no call of memcmp, whose import
// would cost every start more than the compares take.
struct padded_keywords {
  char text[std::size(statement_table)][t_keyword_index::longest + 8];
  constexpr padded_keywords() : text()
  {
    for (size_t k = 0; k < std::size(statement_table); k++)
      for (size_t i = 0; i < statement_table[k].keyword.size(); i++)
        text[k][i] = statement_table[k].keyword[i];
  }
};
constexpr padded_keywords padded;

// Whether the `n` bytes at `t` are keyword `k`.
inline bool is_keyword(size_t k, const char *t, size_t n)
{
  const char *w = padded.text[k];
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t a, b;
    memcpy(&a, w + i, 8);
    memcpy(&b, t + i, 8);
    if (a != b)
      return false;
  }
  for (; i < n; i++)
    if (w[i] != t[i])
      return false;
  return true;
}

[[gnu::noinline]] int ident_kind(std::string_view text)
{
  if (text.size() <= t_keyword_index::longest)
    for (const unsigned char *e = keywords.by_length[text.size()]; *e != 0; e++)
      if (is_keyword(*e - 1u, text.data(), text.size()))
        return statement_table[*e - 1].token;
  yylval.v_string = quorvel_strndup(text.data(), text.size());
  return TOK_IDENT;
}

// An identifier or a keyword, from `start` on.
inline int scan_ident(const char *start)
{
  const char *q = start + 1;
  while (is_ident(*q))
    q++;
  size_t len = static_cast<size_t>(q - start);
  if (len > max_match)
    too_long("identifier", start);
  yytext = std::string_view(start, len);
  sc.p = q;
  return ident_kind(yytext);
}

// The value of an integer of ten digits or more: the run may be too long,
// or out of range, or hold leading zeros.
[[gnu::noinline]] s32 long_int_value(const char *start, const char *digits, const char *stop)
{
  if (static_cast<size_t>(stop - start) > max_match)
    too_long("integer", start);
  uint64_t v = 0;
  for (const char *q = digits; q < stop; q++)
    if (v <= 2147483648u)  // past that the value is out of range anyway
      v = v * 10 + static_cast<unsigned>(*q - '0');
  bool negative = digits != start;
  if (v > (negative ? 2147483648u : 2147483647u)) {
    failed_at(failure_limit, start);
    quorvel_fail(exit_error, sc.line, "integer out of range");
  }
  return negative ? static_cast<s32>(-static_cast<int64_t>(v)) : static_cast<s32>(v);
}

// An integer from `start` on, its digits from `digits` on: after the minus
// sign of a negative one. Up to nine digits are always in range.
inline int scan_int(const char *start, const char *digits)
{
  const char *q = digits;
  u32 v = static_cast<unsigned char>(*q) - '0';  // the first digit is there
  unsigned d;
  while ((d = static_cast<unsigned char>(*++q) - '0') < 10)
    v = v * 10 + d;  // wraps past nine digits; long_int_value starts again
  yytext = std::string_view(start, static_cast<size_t>(q - start));
  sc.p = q;
  if (q - digits > 9)
    yylval.v_int = long_int_value(start, digits, q);
  else
    yylval.v_int = digits == start ? static_cast<s32>(v) : -static_cast<s32>(v);
  return TOK_INT;
}

// The first `c` (not NUL) in [p, end), or null. Eight bytes at a time,
// which may read into the zero bytes of the tail room after the input; in
// place of memchr, whose import would cost every start more than a run's
// comments take to scan.
inline const char *find_byte(const char *p, const char *end, char c)
{
  constexpr uint64_t ones = 0x0101010101010101u;
  constexpr uint64_t highs = 0x8080808080808080u;
  const uint64_t pattern = ones * static_cast<unsigned char>(c);
  for (; p < end; p += 8) {
    uint64_t w;
    memcpy(&w, p, 8);
    uint64_t x = w ^ pattern;
    if (((x - ones) & ~x & highs) != 0)  // a byte of w is c
      for (;; p++)
        if (*p == c)
          return p < end ? p : nullptr;
  }
  return nullptr;
}

// The rest of a comment line, and the newline that ends it.
void scan_comment()
{
  const char *start = sc.p - 2;
  const char *nl = find_byte(sc.p, sc.end, '\n');
  const char *stop = nl ? nl : sc.end;
  if (static_cast<size_t>(stop - sc.p) > max_match)
    too_long("comment line", start);
  sc.p = stop;
  if (nl == nullptr)
    unterminated("Unterminated comment, aborting.\n", start);
  sc.p++;
  add_lines(1);
}

// Inside a string: either the closing quote (alone, or with one character
// before it, or followed by another quote), or content up to the next quote.
int scan_string()
{
  const char *p = sc.p;
  if (p == sc.end)
    unterminated("Unterminated string, aborting.\n", sc.string_start);
  if (*p == '"') {
    sc.p += p[1] == '"' ? 2 : 1;
    sc.state = ST_INITIAL;
    return -1;
  }
  const char *q = find_byte(p, sc.end, '"');
  if (q == nullptr)
    q = sc.end;
  size_t len = static_cast<size_t>(q - p);
  if (len == 1 && *p != '\\' && q != sc.end) {
    if (*p == '\n')
      add_lines(1);
    sc.p = q + 1;
    sc.state = ST_INITIAL;
    return -1;
  }
  if (len > max_match)
    too_long("string", sc.string_start);
  add_lines(std::count(p, q, '\n'));
  yytext = std::string_view(p, len);
  yylval.v_string = quorvel_strndup(p, len);
  sc.p = q;
  return TOK_STRING;
}

// No rule matches: the character goes to the output as it is.
void echo()
{
  if (yylex_echoes != nullptr) {
    size_t at = static_cast<size_t>(sc.p - sc.buf);
    if (!buffer_append(yylex_echoes, &at, sizeof at))
      quorvel_out_of_memory();
  }
  out_char(*sc.p++);
}

}  // namespace

const char *yytoken_name(int kind)
{
  return kind >= 0 && kind < TOK_NUM_KINDS ? tokens[kind].name : "?";
}

void yylex_set_input(std::string_view input)
{
  char *b = new_buffer(input.size() + tail_room);
  if (!input.empty())
    quorvel_copy(b, input.data(), input.size());
  input_loaded(input.size());
}

std::string_view yylex_input(void)
{
  return sc.state != ST_NOT_LOADED ? std::string_view(sc.buf, static_cast<size_t>(sc.end - sc.buf)) : std::string_view();
}

int64_t yylex_line(void) { return sc.line; }

void yylex_set_line(int64_t line) { set_line(line); }

void yylex_reset(void)
{
  release_buffer();
  sc = scanner_state{};
  set_line(sc.line);
  yytext = {};
  yylval.v_string = nullptr;
}

namespace {

// After the white space, every match but an integer or an identifier: the
// end, a negative integer, a comment, a line splice, a string or an echoed
// character. Returns the token, or -1 when the scan goes on.
[[gnu::noinline]] int scan_other()
{
  const char *p = sc.p;
  switch (*p) {
  case '\0':
    if (p == sc.end)
      return TOK_EOF;
    break;
  case '-':
    if (is_digit(p[1]))
      return scan_int(p, p + 1);
    break;
  case '/':
    if (p[1] == '/') {
      sc.p += 2;
      scan_comment();
      return -1;
    }
    break;
  case '\\':
    if (p[1] == '\n') {
      sc.p += 2;
      add_lines(1);
      return -1;
    }
    break;
  case '"':
    sc.string_start = p;
    sc.p++;
    sc.state = ST_STRING;
    return scan_string();
  default:
    break;
  }
  echo();
  return -1;
}

// The first call reads the input; inside a string, the string goes on.
[[gnu::noinline]] int scan_start()
{
  if (sc.state == ST_NOT_LOADED)
    load_input();
  return sc.state == ST_STRING ? scan_string() : -1;
}

// The path most tokens take: the white space before the token, then an
// integer or an identifier. Returns -1, with sc.p at the next match, when
// that is something else.
inline int scan_common()
{
  const char *q = sc.p;
  unsigned char k = class_of(*q);
  if (k == C_BLANK && class_of(q[1]) < C_BLANK) {
    // One blank alone, the most common white space: no loop, and too
    // short to be too long.
    k = class_of(*++q);
  } else if (k >= C_BLANK) {
    // One loop for blanks and newlines: a newline's class is one more
    // than a blank's, so the difference counts the lines without a branch.
    // (32 bits are enough: a run that could wrap them is too long.)
    u32 newlines = 0;
    do {
      newlines += k - C_BLANK;
      k = class_of(*++q);
    } while (k >= C_BLANK);
    if (static_cast<size_t>(q - sc.p) > max_match)
      too_long("white space", sc.p);
    add_lines(newlines);
  }
  if (k == C_DIGIT)
    return scan_int(q, q);
  if (k == C_IDENT) {
    // "Frame" begins most statements: matched whole, without the
    // identifier loop and the keyword table.
    if (is_frame_at(q)) {
      yytext = std::string_view(q, statement_of(TOK_GR_FRAME).keyword.size());
      sc.p = q + yytext.size();
      return TOK_GR_FRAME;
    }
    return scan_ident(q);
  }
  sc.p = q;
  return -1;
}

// Everything else: the first call, a string that goes on, and the matches
// of scan_other, after which the scan goes on.
[[gnu::noinline]] int scan_rest()
{
  if (sc.state != ST_INITIAL) {
    int tok = scan_start();
    if (tok >= 0)
      return tok;
  }
  for (;;) {
    int tok = scan_common();
    if (tok >= 0)
      return tok;
    tok = scan_other();
    if (tok >= 0)
      return tok;
  }
}

}  // namespace

// The common tokens in line, everything else in scan_rest: small enough
// for the release build to put in line in the parser, so that most tokens
// cost no call.
int yylex(void)
{
  if (sc.state == ST_INITIAL) {
    int tok = scan_common();
    if (tok >= 0)
      return tok;
  }
  return scan_rest();
}
