// Token kinds and token values shared by the scanner and the parser.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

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
// When set, the offset into yylex_input() of every character the scanner echoes to the standard output is appended to it.
extern std::vector<size_t> *yylex_echoes;

// Parser
int yyparse(void);
[[noreturn]] void yyerror(const char *s);
