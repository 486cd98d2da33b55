// SPDX-License-Identifier: Zlib
// The compiler in process: one call compiles a description and gives back
// everything a tool needs, as plain records. The companions (quorvel-set,
// quorvel-lint, quorvel-preview, quorvel-import), the tests' harness, the
// benchmark and the fuzzer use this header and nothing else of the
// compiler: its globals, its exit trap and its output capture stay inside
// src/.
//
//   quorvel_result r;
//   quorvel_compile_file("hero.a", &r);          or quorvel_compile_text(name, text, &r)
//   r.status                                     what `quorvel hero.a` would exit with
//   r.out, r.err                                 what it would write on its two streams
//   r.text, r.bytes                              the generated C text, the array's bytes
//   r.symbol, r.positions, r.boxes, r.anims      the parsed set
//   r.statements, r.echoes                       where each thing was written
//   quorvel_error_lines(r, "hero.a")             FILE:LINE:COLUMN: error: lines for tools
//
// Every call starts from a clean compiler and leaves it clean; calls may
// follow each other in one process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A place in the description: line and column counted from 1, the column in
// bytes; `offset` is the byte offset from the start of the text.
struct quorvel_place {
  int64_t line;
  int64_t column;
  size_t offset;
};

// One argument of a statement as written: its raw value (before it is
// narrowed to its field) and where it is.
struct quorvel_argument {
  int32_t value;
  quorvel_place place;
};

// One statement of an accepted description, in the order of the text.
struct quorvel_statement {
  int keyword;  // the statement's index in the statement table (quorvel_statement_table)
  quorvel_place place;  // of the keyword
  std::vector<quorvel_argument> args;  // integers; Symbol's identifier is not among them
};

struct quorvel_position_fact {
  unsigned index;  // the number written in the statement
  int x, y;  // as stored: signed bytes
};

struct quorvel_box_fact {
  unsigned index;
  int x1, x2;  // as stored: signed bytes
  int32_t size_x;  // mirror width, 0 for the picture width
  int values[4];  // the array's entry: left, right, mirrored left, mirrored right, pixels times 16
};

struct quorvel_frame_fact {
  unsigned delay, picture, position, box;
};

struct quorvel_anim_fact {
  unsigned next_anim, next_frame;
  std::vector<quorvel_frame_fact> frames;
};

// A character of the description that belongs to no token; the compiler
// copies it to its standard output ahead of the text.
struct quorvel_echo {
  unsigned char byte;
  quorvel_place place;
};

// Why a description was rejected, for tools that show it in the author's
// words. `kind` says which family the compiler's message belongs to.
enum quorvel_error_kind {
  quorvel_error_none,
  quorvel_error_open,  // the file cannot be opened (status 1)
  quorvel_error_read,  // the file cannot be read (status 2)
  quorvel_error_syntax,  // an unexpected token (status 1)
  quorvel_error_repeated,  // a property defined twice (status 1)
  quorvel_error_unterminated,  // input ends in a comment or string (status 1)
  quorvel_error_check,  // the completeness check failed (status 1)
  quorvel_error_limit,  // a match too long, a number out of range, memory (status 1 or 2)
  quorvel_error_other,
};

struct quorvel_result {
  int status;  // the exit status `quorvel FILE` has
  std::string out;  // its standard output: echoed characters, then the text or a message
  std::string err;  // its error stream
  std::string input;  // the description as read
  std::string text;  // the generated C text (out without the echoed characters); empty on failure
  std::vector<unsigned char> bytes;  // the array; empty on failure
  std::string symbol;
  unsigned picture_width, picture_height, picture_bytes, picture_bpp;
  std::vector<quorvel_position_fact> positions;
  std::vector<quorvel_box_fact> boxes;
  std::vector<quorvel_anim_fact> anims;
  std::vector<quorvel_statement> statements;  // when the description was accepted
  std::vector<quorvel_echo> echoes;
  quorvel_error_kind error;  // quorvel_error_none after status 0
};

// Reads and compiles the file at `path` as `quorvel path` does.
int quorvel_compile_file(const char *path, quorvel_result *r);
// The same for a description in memory, named `name` (the banner and the
// messages use it).
int quorvel_compile_text(const char *name, std::string_view text, quorvel_result *r);

// The compiler's errors of a failed result as lines a tool writes on its
// error stream, each "FILE:LINE:COLUMN: error: MESSAGE" (or
// "FILE: error: MESSAGE" without a place), with FILE as given. Empty after
// status 0.
std::string quorvel_error_lines(const quorvel_result &r, const char *file);

// The statement table: each statement's keyword and arguments. The
// language has one owner; tools read it from here.
enum quorvel_arg_width {
  quorvel_arg_kept,  // stored whole (32 bits)
  quorvel_arg_number,  // only shown in comments
  quorvel_arg_u8,
  quorvel_arg_s8,
  quorvel_arg_u16,
  quorvel_arg_ignored,  // read and not stored
  quorvel_arg_identifier,
};

struct quorvel_arg_spec {
  const char *name;  // "delay", "x1", ... as messages name it
  quorvel_arg_width width;
  bool optional;
};

struct quorvel_statement_spec {
  const char *keyword;  // "Frame"
  int token;  // TOK_GR_FRAME
  int n_args;
  quorvel_arg_spec args[5];
};

// The statements in the order of the token kinds; `count` gets their number.
const quorvel_statement_spec *quorvel_statement_table(size_t *count);
