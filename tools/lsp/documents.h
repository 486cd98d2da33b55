// SPDX-License-Identifier: Zlib
// The open documents and what the server knows of each: its text, its
// lines, and the analysis of its last version (the compile through the
// API, the lint's warnings, and indices from statements to what they
// define). Features read the analysis; only a change compiles again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lint.h"
#include "quorvel_api.h"
#include "text.h"

// What a statement is, by its keyword.
enum lsp_role {
  lsp_role_symbol,
  lsp_role_pixels,
  lsp_role_bytes,
  lsp_role_bpp,
  lsp_role_position,
  lsp_role_box,
  lsp_role_animation,
  lsp_role_frame,
  lsp_role_next,
  lsp_role_end,
  lsp_role_other,
};

struct lsp_statement_info {
  lsp_role role;
  unsigned anim;  // frame, next: the animation it belongs to
  unsigned index;  // position, box, animation: its place among them; frame: within its animation
};

constexpr size_t lsp_none = static_cast<size_t>(-1);

struct lsp_analysis {
  quorvel_result r;  // statements, facts, echoes, errors
  bool reduced = false;  // a document too large to compile here
  std::vector<quorvel_lint_warning> warnings;
  std::vector<lsp_statement_info> info;  // one per statement
  // Statement indices of what the set defines, in order.
  std::vector<size_t> positions, boxes, anims;
  std::vector<std::vector<size_t>> frames;  // per animation
  std::vector<size_t> nexts;  // per animation: its last Next, or lsp_none
  std::vector<std::string> names;  // per animation: "" when unnamed
  std::vector<size_t> anim_offsets;  // accepted: where each animation starts in the array
  size_t symbol = lsp_none, pixels = lsp_none, bytes = lsp_none, bpp = lsp_none;  // the last of each
};

struct lsp_document {
  std::string uri;
  int64_t version = 0;
  std::string text;
  lsp_lines lines;
  lsp_analysis a;
};

// The documents above this size are kept but not compiled: the statements
// of a text this large would take gigabytes (some 250 bytes each), and the
// largest sets (800,000 frames) stay below it.
constexpr size_t lsp_full_analysis_limit = size_t{16} << 20;

// Compiles and lints the document's text again, and rebuilds its lines
// unless they already follow the text.
void lsp_analyse(lsp_document *d, bool lines_current = false);

// The role of a statement table entry.
lsp_role lsp_role_of_keyword(int keyword);
int lsp_keyword_of_role(lsp_role role);

// The name an animation's `//` comment gives it ("Animation 2 // run"),
// or "": the compiler's API reads it.
std::string lsp_animation_name(const lsp_document &d, size_t anim);

// The statement whose text holds `offset` (from its keyword to just after
// its last token), or lsp_none.
size_t lsp_statement_at(const lsp_analysis &a, size_t offset);
// The argument of statement `s` at `offset`: 0.. for its numbers, -1 for
// the keyword, -2 for Symbol's name, -3 for none.
int lsp_argument_at(const lsp_document &d, size_t s, size_t offset);
// The byte length of the token at `offset` (a word, a number, a string),
// at least 1 unless at the end.
size_t lsp_token_length(std::string_view text, size_t offset);

// The scanner's view of a stretch of text, for highlighting, formatting
// and completion: the language's own token rules.
enum lsp_token_kind {
  lsp_token_keyword,
  lsp_token_number,
  lsp_token_identifier,
  lsp_token_comment,
  lsp_token_string,
  lsp_token_stray,
};

struct lsp_token {
  lsp_token_kind kind;
  size_t offset, length;
  int keyword;  // lsp_token_keyword: its index in the statement table
};

// The tokens of text[from, to), scanning from `from` in the initial state.
std::vector<lsp_token> lsp_scan(std::string_view text, size_t from, size_t to);

// Milliseconds of `ticks` at the tick rate the lint and the preview use.
constexpr unsigned lsp_tick_rate = 60;
std::string lsp_milliseconds(uint64_t ticks);

// The array's layout from the facts: where each part of the set starts.
size_t lsp_position_offset(const lsp_analysis &a, size_t position);
size_t lsp_box_offset(const lsp_analysis &a, size_t box);
size_t lsp_anim_offset(const lsp_analysis &a, size_t anim);  // its Next pair
size_t lsp_frame_offset(const lsp_analysis &a, size_t anim, size_t frame);
