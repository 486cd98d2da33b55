// SPDX-License-Identifier: Zlib
// Token kinds and token values shared by the scanner and the parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quorvel.h"

enum yytokentype {
  TOK_EOF = 0,  // end of input
  TOK_IDENT,
  TOK_STRING,
  TOK_INT,
  TOK_GR_SYMBOL,
  TOK_GR_PICTURE_SIZE_PIXELS,
  TOK_GR_PICTURE_SIZE_BYTES,
  TOK_GR_PICTURE_BPP,
  TOK_GR_POSITION,
  TOK_GR_BOUNDINGBOX,
  TOK_GR_ANIMATION,
  TOK_GR_FRAME,
  TOK_GR_NEXT,
  TOK_GR_END,
  TOK_NUM_KINDS
};

// The statement table: the language's one owner. Each statement's keyword
// and its arguments, in the order of the token kinds from TOK_GR_SYMBOL on.
// The scanner finds the keywords here, the parser and the check name them
// from here, and the tools read it through quorvel_api.h.
enum t_arg_use {
  arg_stored,  // kept in the set's record, in `bits` bits
  arg_comment,  // kept, but only shown in the text's comments
  arg_ignored,  // read and not kept
  arg_identifier,  // a name, not a number
};

struct t_arg_entry {
  const char *name;  // as messages name it: "delay", "mirror width"
  t_arg_use use;
  int bits;  // of the field it is stored in; 0 when not kept
  bool is_signed;
  bool optional;  // may be left out, with all that follow it
};

constexpr int max_args = 5;

struct t_statement_entry {
  std::string_view keyword;
  int token;
  int n_args;
  t_arg_entry args[max_args];
};

inline constexpr t_statement_entry statement_table[] = {
    {"Symbol", TOK_GR_SYMBOL, 1, {{"name", arg_identifier, 0, false, false}}},
    {"PictureSizePixels",
     TOK_GR_PICTURE_SIZE_PIXELS,
     2,
     {{"width", arg_stored, 16, false, false}, {"height", arg_stored, 16, false, false}}},
    {"PictureSizeBytes", TOK_GR_PICTURE_SIZE_BYTES, 1, {{"bytes", arg_stored, 16, false, false}}},
    {"PictureBPP", TOK_GR_PICTURE_BPP, 1, {{"bits per pixel", arg_stored, 16, false, false}}},
    {"Position",
     TOK_GR_POSITION,
     3,
     {{"index", arg_comment, 16, false, false}, {"x", arg_stored, 8, true, false}, {"y", arg_stored, 8, true, false}}},
    {"BoundingBox",
     TOK_GR_BOUNDINGBOX,
     5,
     {{"index", arg_comment, 16, false, false},
      {"x1", arg_stored, 8, true, false},
      {"x2", arg_stored, 8, true, false},
      {"mirror width", arg_stored, 32, true, true},
      {"height", arg_ignored, 0, false, true}}},
    {"Animation", TOK_GR_ANIMATION, 1, {{"number", arg_ignored, 0, false, false}}},
    {"Frame",
     TOK_GR_FRAME,
     4,
     {{"picture", arg_stored, 8, false, false},
      {"delay", arg_stored, 8, false, false},
      {"position", arg_stored, 8, false, true},
      {"bounding box", arg_stored, 8, false, true}}},
    {"Next", TOK_GR_NEXT, 2, {{"animation", arg_stored, 8, false, false}, {"frame", arg_stored, 8, false, true}}},
    {"End", TOK_GR_END, 0, {}},
};

constexpr size_t statement_count = sizeof statement_table / sizeof statement_table[0];

// The entry of a keyword token.
constexpr const t_statement_entry &statement_of(int token) { return statement_table[token - TOK_GR_SYMBOL]; }
inline const char *keyword_of(int token) { return statement_of(token).keyword.data(); }

constexpr bool statement_table_follows_the_enum()
{
  for (size_t k = 0; k < statement_count; k++)
    if (statement_table[k].token != static_cast<int>(TOK_GR_SYMBOL + k))
      return false;
  return statement_count == TOK_GR_END - TOK_GR_SYMBOL + 1;
}
static_assert(statement_table_follows_the_enum(), "one statement per keyword token, in their order");

// Keywords by length: for each length, the entries of that length (index
// plus one, 0 ends the list). Keywords may share a length.
struct t_keyword_index {
  static constexpr size_t longest = 24;
  static constexpr size_t per_length = 3;
  unsigned char by_length[longest + 1][per_length + 1];
};

constexpr t_keyword_index keyword_index_of(const t_statement_entry *table, size_t count)
{
  t_keyword_index ix{};
  for (size_t k = 0; k < count; k++) {
    size_t len = table[k].keyword.size();
    if (len == 0 || len > t_keyword_index::longest)
      continue;
    for (size_t s = 0; s < t_keyword_index::per_length; s++)
      if (ix.by_length[len][s] == 0) {
        ix.by_length[len][s] = static_cast<unsigned char>(k + 1);
        break;
      }
  }
  return ix;
}

// Every keyword of the table made it into the index.
constexpr bool keyword_index_fits(const t_keyword_index &ix, const t_statement_entry *table, size_t count)
{
  for (size_t k = 0; k < count; k++) {
    size_t len = table[k].keyword.size();
    if (len > t_keyword_index::longest)
      return false;
    bool found = false;
    for (size_t s = 0; s < t_keyword_index::per_length; s++)
      found = found || ix.by_length[len][s] == k + 1;
    if (!found)
      return false;
  }
  return true;
}

// The entry whose keyword is `text`, or -1.
inline int keyword_lookup(const t_keyword_index &ix, const t_statement_entry *table, std::string_view text)
{
  if (text.size() > t_keyword_index::longest)
    return -1;
  // Byte by byte: the keywords are short, and a call of the C library's
  // memcmp would cost every start its import.
  for (const unsigned char *e = ix.by_length[text.size()]; *e != 0; e++) {
    const char *k = table[*e - 1].keyword.data();
    size_t i = 0;
    while (i < text.size() && k[i] == text[i])
      i++;
    if (i == text.size())
      return *e - 1;
  }
  return -1;
}

typedef union {
  s32 v_int;
  char *v_string;
} yystype;

// Scanner
extern yystype yylval;
extern std::string_view yytext;  // text of the token just matched
// The current line: the line on which the last match ended. yylineno is a
// 32-bit view of it that stops at INT32_MAX; messages use yylex_line().
extern s32 yylineno;
int64_t yylex_line(void);
// Starts counting at `line` (tests: a count near the 32-bit limit).
void yylex_set_line(int64_t line);
int yylex(void);
// Name of a token kind in syntax errors: "$" for the end of input.
const char *yytoken_name(int kind);
// Scans `input` instead of reading yyin (the text is copied).
void yylex_set_input(std::string_view input);
// Back to the start state, with no input loaded.
void yylex_reset(void);
// The text being scanned, without the NUL after it; empty until yylex has loaded it.
std::string_view yylex_input(void);
// When set, the offset into yylex_input() (a size_t) of every character the
// scanner echoes to the standard output is appended to it.
extern t_buffer *yylex_echoes;

// Parser
int yyparse(void);
// When set, every token the parser takes is appended to it as a
// t_taken_token, in the order of the text: the keywords and arguments of
// the statements, with their places.
struct t_taken_token {
  int kind;
  s32 value;  // TOK_INT
  const char *text;  // where it is in yylex_input()
  size_t length;
};
extern t_buffer *yyparse_taken;
// When set instead, the parser writes the statements themselves into it,
// as quorvel_statement records (quorvel_api.h) placed in the text, with the
// arguments not written zero: a tool that compiles the same text again and
// again lends it the records of the last compile to write over.
extern t_buffer *yyparse_statements;
[[noreturn]] void yyerror(const char *s);
