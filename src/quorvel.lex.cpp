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
#if defined(_WIN32) && !defined(S_ISREG)  // the MSVC runtime has only the mask
#define S_ISREG(m) (((m) & _S_IFMT) == _S_IFREG)
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "quorvel.yac.h"

yystype yylval;
std::string_view yytext;
s32 yylineno = 1;
std::vector<size_t> *yylex_echoes;

namespace {

enum { ST_INITIAL, ST_COMMENT, ST_STRING };

// The longest text a single match may have.
constexpr size_t max_match = 16382;

struct token_info {
  const char *text;  // keyword text, null for the other kinds
  size_t len;
  const char *name;  // display name in syntax errors
};

constexpr token_info tokens[TOK_NUM_KINDS] = {
    {nullptr, 0, "$"},
    {nullptr, 0, "TOK_IDENT"},
    {nullptr, 0, "TOK_STRING"},
    {nullptr, 0, "TOK_INT"},
    {"Symbol", 6, "TOK_GR_SYMBOL"},
    {"PictureSizePixels", 17, "TOK_GR_PICTURE_SIZE_PIXELS"},
    {"PictureSizeBytes", 16, "TOK_GR_PICTURE_SIZE_BYTES"},
    {"PictureBPP", 10, "TOK_GR_PICTURE_BPP"},
    {"Position", 8, "TOK_GR_POSITION"},
    {"BoundingBox", 11, "TOK_GR_BOUNDINGBOX"},
    {"Animation", 9, "TOK_GR_ANIMATION"},
    {"Frame", 5, "TOK_GR_FRAME"},
    {"Next", 4, "TOK_GR_NEXT"},
    {"End", 3, "TOK_GR_END"},
};

enum : unsigned char { C_OTHER, C_IDENT, C_DIGIT };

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
  }
};
constexpr char_classes cls;

char *buf;  // the input, then a NUL
const char *p;  // next character to match
const char *end;  // the NUL after the input
int state = ST_INITIAL;
bool loaded;

inline bool is_digit(char c) { return cls.c[static_cast<unsigned char>(c)] == C_DIGIT; }
inline bool is_ident(char c) { return cls.c[static_cast<unsigned char>(c)] != C_OTHER; }

void set_buffer(char *b, size_t len)
{
  free(buf);
  buf = b;
  buf[len] = '\0';
  p = buf;
  end = buf + len;
  loaded = true;
}

const char *input_name()
{
  return anim_set.source_file_name ? anim_set.source_file_name : "input";
}

[[noreturn]] void read_failed(int err)
{
  quorvel_error("%s: %s", input_name(), strerror(err));
  quorvel_exit(2);
}

void *grow(void *b, size_t cap)
{
  void *n = realloc(b, cap);
  if (n == nullptr)
    quorvel_out_of_memory();
  return n;
}

// Reads yyin to its end.
void load_input()
{
  size_t cap = 1 << 16;
  struct stat st;
  if (yyin != nullptr && fstat(fileno(yyin), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    cap = static_cast<size_t>(st.st_size) + 2;  // the text, the NUL, and room to see the end
  char *b = static_cast<char *>(grow(nullptr, cap));
  size_t len = 0;
  while (yyin != nullptr) {
    if (cap - len < 2)
      b = static_cast<char *>(grow(b, cap *= 2));
    size_t n = fread(b + len, 1, cap - 1 - len, yyin);
    len += n;
    if (n == 0) {
      if (ferror(yyin))
        read_failed(errno);
      break;
    }
  }
  set_buffer(b, len);
}

[[noreturn]] void too_long(const char *what, s32 line)
{
  quorvel_error("line %d: %s too long (16383 characters or more)", line, what);
  quorvel_exit(2);
}

[[noreturn]] void unterminated(const char *what)
{
  out_write(what, strlen(what));
  quorvel_exit(1);
}

int scan_ident()
{
  const char *q = p + 1;
  while (is_ident(*q))
    q++;
  size_t len = static_cast<size_t>(q - p);
  if (len > max_match)
    too_long("identifier", yylineno);
  yytext = std::string_view(p, len);
  p = q;
  for (int k = TOK_GR_SYMBOL; k <= TOK_GR_END; k++)
    if (tokens[k].len == len && memcmp(tokens[k].text, yytext.data(), len) == 0)
      return k;
  yylval.v_string = quorvel_strndup(yytext.data(), len);
  return TOK_IDENT;
}

int scan_int()
{
  const char *q = p;
  bool negative = *q == '-';
  if (negative)
    q++;
  uint64_t v = 0;
  for (; is_digit(*q); q++)
    if (v <= 2147483648u)  // past that the value is out of range anyway
      v = v * 10 + static_cast<unsigned>(*q - '0');
  size_t len = static_cast<size_t>(q - p);
  if (len > max_match)
    too_long("integer", yylineno);
  yytext = std::string_view(p, len);
  p = q;
  if (v > (negative ? 2147483648u : 2147483647u))
    quorvel_fatal("line %d: integer out of range", yylineno);
  yylval.v_int = negative ? static_cast<s32>(-static_cast<int64_t>(v)) : static_cast<s32>(v);
  return TOK_INT;
}

void scan_space()
{
  const char *q = p;
  s32 newlines = 0;
  for (;; q++) {
    char c = *q;
    if (c == '\n')
      newlines++;
    else if (c != ' ' && c != '\t' && c != '\r')
      break;
  }
  if (static_cast<size_t>(q - p) > max_match)
    too_long("white space", yylineno);
  yylineno += newlines;
  p = q;
}

// The rest of a comment line, and the newline that ends it.
void scan_comment()
{
  const char *nl = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
  const char *stop = nl ? nl : end;
  if (static_cast<size_t>(stop - p) > max_match)
    too_long("comment line", yylineno);
  p = stop;
  if (nl == nullptr)
    unterminated("Unterminated comment, aborting.\n");
  p++;
  yylineno++;
  state = ST_INITIAL;
}

// Inside a string: either the closing quote (alone, or with one character
// before it, or followed by another quote), or content up to the next quote.
int scan_string()
{
  if (p == end)
    unterminated("Unterminated string, aborting.\n");
  if (*p == '"') {
    p += p[1] == '"' ? 2 : 1;
    state = ST_INITIAL;
    return -1;
  }
  const char *q = static_cast<const char *>(memchr(p, '"', static_cast<size_t>(end - p)));
  if (q == nullptr)
    q = end;
  size_t len = static_cast<size_t>(q - p);
  if (len == 1 && *p != '\\' && q != end) {
    if (*p == '\n')
      yylineno++;
    p = q + 1;
    state = ST_INITIAL;
    return -1;
  }
  if (len > max_match)
    too_long("string", yylineno);
  yylineno += static_cast<s32>(std::count(p, q, '\n'));
  yytext = std::string_view(p, len);
  yylval.v_string = quorvel_strndup(p, len);
  p = q;
  return TOK_STRING;
}

}  // namespace

const char *yytoken_name(int kind)
{
  return kind >= 0 && kind < TOK_NUM_KINDS ? tokens[kind].name : "?";
}

void yylex_set_input(std::string_view input)
{
  char *b = static_cast<char *>(grow(nullptr, input.size() + 1));
  if (!input.empty())
    memcpy(b, input.data(), input.size());
  set_buffer(b, input.size());
}

std::string_view yylex_input(void)
{
  return loaded ? std::string_view(buf, static_cast<size_t>(end - buf)) : std::string_view();
}

void yylex_reset(void)
{
  free(buf);
  buf = nullptr;
  p = end = nullptr;
  loaded = false;
  state = ST_INITIAL;
  yylineno = 1;
  yytext = {};
  yylval.v_string = nullptr;
}

int yylex(void)
{
  if (!loaded)
    load_input();
  for (;;) {
    if (state == ST_COMMENT) {
      scan_comment();
      continue;
    }
    if (state == ST_STRING) {
      int tok = scan_string();
      if (tok >= 0)
        return tok;
      continue;
    }
    switch (*p) {
    case '\0':
      if (p == end)
        return TOK_EOF;
      break;
    case ' ':
    case '\t':
    case '\r':
    case '\n':
      scan_space();
      continue;
    case '-':
      if (is_digit(p[1]))
        return scan_int();
      break;
    case '/':
      if (p[1] == '/') {
        p += 2;
        state = ST_COMMENT;
        continue;
      }
      break;
    case '\\':
      if (p[1] == '\n') {
        p += 2;
        yylineno++;
        continue;
      }
      break;
    case '"':
      p++;
      state = ST_STRING;
      continue;
    default:
      if (is_digit(*p))
        return scan_int();
      if (is_ident(*p))
        return scan_ident();
      break;
    }
      // No rule matches: the character goes to the output as it is.
    if (yylex_echoes != nullptr)
      yylex_echoes->push_back(static_cast<size_t>(p - buf));
    out_char(*p++);
  }
}
