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
//   quorvel_compile_file_with(path, want, &r)    only what `want` asks for (a build step)
//   quorvel_statement_table(&n)                  the language: keywords and arguments
//   r.names, r.anim_count                        the animations' names (`Animation 2 // run`)
//
// Every call starts from a clean compiler and leaves it clean; calls may
// follow each other in one process. A result compiled into again keeps the
// memory of its statements: the parser writes the new ones over them as it
// takes them (a language server that checks after each edit), which gives
// the statements a compile afresh gives. CMake target: quorvel_api.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel_text.h"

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

// The most arguments a statement has (quorvel_statement_info::n_args).
constexpr size_t quorvel_max_args = 5;

// One statement of the description, in the order of the text, as the
// parser took it. Its arguments are held in place: no allocation for each
// statement.
struct quorvel_statement {
  int keyword;  // the statement's index in the statement table (quorvel_statement_table)
  quorvel_place place;  // of the keyword
  size_t n_args;  // the integers written, the first n_args of args
  quorvel_argument args[quorvel_max_args];  // Symbol's identifier is not among them
  quorvel_place name_place;  // Symbol: of its identifier (line 0 when missing)
  quorvel_place end;  // just after its last token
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

// ---------------------------------------------------------------------------
// Animation names
//
// A comment on an Animation line names the animation:
//
//   Animation 2 // run
//
// The compiler skips comments, so a name changes nothing in the set's
// bytes or text; the names are read beside it, from the text and the
// statements' places, into quorvel_result::names.
//
// Which comment: the `//` that follows the Animation statement's last
// token (its number) on the same line, with nothing but spaces and tabs
// between. A comment after another statement on that line, after a stray
// character, or on a line of its own names nothing. The statement may span
// lines ("Animation\n  2 // run" names it); the comment is on the line of
// its number.
//
// The name: the comment's text, from after the `//` to the end of its line
// (the line break not included), without spaces, tabs, carriage returns,
// vertical tabs and form feeds at either end. Everything between is kept
// as written, byte for byte: inner spaces, punctuation, further slashes
// ("/// run" is named "/ run"), non-ASCII bytes (UTF-8 is not checked:
// quorvel-lint warns about text that is not). A comment that is empty or
// only white space names nothing: the animation has no name.
//
// Its identifier, for the constant SYMBOL_anim_ID that quorvel-set
// declares: the name's ASCII letters and digits as written, every run of
// other bytes between them (spaces, underscores, punctuation, non-ASCII
// bytes) as one '_', and none at either end. "run" gives run, "Run fast"
// Run_fast, "jump-2" jump_2, "__idle__" idle, "läuft" l_uft. So an ID never
// begins with an underscore and never holds two in a row, and after
// SYMBOL_anim_ it is never a keyword. A name without an ASCII letter or
// digit ("--", "走る") has no identifier. Two names of one identifier
// ("run fast", "run_fast"), or the identifier quorvel_anim_count_id, cannot
// each have their constant: quorvel-set refuses them, quorvel-lint warns.
struct quorvel_anim_name {
  size_t anim;  // the animation it names: its place among the Animation statements, from 0 (as Next
                // and the reader count them, whatever number is written)
  std::string text;  // the name
  quorvel_place place;  // of its first byte; the name takes text.size() bytes of that line
  quorvel_place comment;  // of the `//`
  std::string id;  // the identifier; empty when it has none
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
  std::vector<quorvel_statement> statements;  // every one taken; when rejected, up to the mistake
  std::vector<quorvel_echo> echoes;
  quorvel_error_kind error;  // quorvel_error_none after status 0
  // Where the mistake is, when the compiler knows: the unexpected token,
  // the repeated or misplaced statement, the long match, the comment or
  // string left open.
  bool error_placed;
  quorvel_place error_place;
  int error_token;  // quorvel_error_syntax: the unexpected token kind (quorvel_token_kind)
  int error_expected;  // quorvel_error_syntax: the kind wanted, or -1 for a new statement
  unsigned error_checks;  // quorvel_error_check: one bit per failed rule (quorvel_check_*)
  // With quorvel_want_names or quorvel_want_statements (so with
  // quorvel_want_all): one for each named animation, in the order
  // of the text (so of `anim`), and the number of Animation statements
  // taken, which after an accepted compile is the number of animations.
  // A rejected description has those up to the mistake.
  std::vector<quorvel_anim_name> names;
  size_t anim_count;
};

// The token kinds a syntax error names.
enum quorvel_token_kind {
  quorvel_token_end,
  quorvel_token_identifier,
  quorvel_token_string,
  quorvel_token_number,
  quorvel_token_keyword,  // the keywords follow in the order of the statement table
};

// The rules of the completeness check, as bits of error_checks.
enum quorvel_check_rule {
  quorvel_check_symbol,
  quorvel_check_pixels,
  quorvel_check_bytes,
  quorvel_check_bpp,
  quorvel_check_positions,
  quorvel_check_boxes,
  quorvel_check_anims,
  quorvel_check_size_matches,
  quorvel_check_fits,
};

// Reads and compiles the file at `path` as `quorvel path` does, with its
// messages for a file it cannot open or read.
int quorvel_compile_file(const char *path, quorvel_result *r);
// What a caller needs of an accepted description beyond the status, the
// streams, the symbol and the echoed characters, which every result has.
// A rejected one always gets everything the error lines need.
enum quorvel_want {
  quorvel_want_statements = 1,  // statements, and the input they point into
  quorvel_want_set = 2,  // the facts, the bytes and the text
  quorvel_want_names = 16,  // the animations' names and their count (the statements bring them too)
  quorvel_want_all = 3,
  quorvel_want_facts = 4,  // the facts alone: picture, positions, boxes, animations
  // Checked and not written (the lint), unless the set is asked for: the
  // status, the messages and the errors are those of a compile (but for
  // memory the text alone would run out of), and an accepted
  // description's out holds only the echoed characters.
  quorvel_want_no_text = 8,
};
// quorvel_compile_file with only what `want` asks filled in: a build step
// that only writes the text pays for no more.
int quorvel_compile_file_with(const char *path, unsigned want, quorvel_result *r);
int quorvel_compile_text_with(const char *name, std::string_view text, unsigned want, quorvel_result *r);
// The same for a description in memory, named `name` (the banner and the
// messages use it).
int quorvel_compile_text(const char *name, std::string_view text, quorvel_result *r);

// The compiler's errors of a failed result as lines a tool writes on its
// error stream, each "FILE:LINE:COLUMN: error: MESSAGE", with FILE as
// given, in the words of the description (keywords and argument names from
// the statement table, not token names) and placed at the mistake: a
// statement that lacks a value at its end, an unexpected token where it
// is, a property that is missing at 1:1 with what to add. "FILE:LINE:
// COLUMN: note: ..." lines follow where they help. A file that cannot be
// opened or read gives the compiler's own message, as it is. Empty after
// status 0.
std::string quorvel_error_lines(const quorvel_result &r, const char *file);


// r.names, for callers that take a result.
const std::vector<quorvel_anim_name> &quorvel_anim_names(const quorvel_result &r);

// The identifier of a name, as above ("" when it has none).
std::string quorvel_anim_name_id(std::string_view name);

// The constant of a name in the game, SYMBOL_anim_ID: hero_anim_run; the
// second form appends it to *out.
std::string quorvel_anim_constant(std::string_view symbol, std::string_view id);
void quorvel_anim_constant_to(std::string *out, std::string_view symbol, std::string_view id);

// The identifier that the number of animations takes: SYMBOL_anim_count.
constexpr std::string_view quorvel_anim_count_id = "count";

// Names that give the identifier of an earlier one: each such name as
// `later`, with `first` the first name of that identifier (indices into
// `names`), in the order of `later`. Names without an identifier never
// clash.
struct quorvel_anim_name_clash {
  size_t first, later;
};
std::vector<quorvel_anim_name_clash> quorvel_anim_name_clashes(const std::vector<quorvel_anim_name> &names);

// The statement table: each statement's keyword and arguments. The
// language has one owner, the grammar module; tools read it from here.
enum quorvel_arg_width {
  quorvel_arg_kept,  // stored whole (32 bits)
  quorvel_arg_number,  // only shown in comments
  quorvel_arg_u8,
  quorvel_arg_s8,
  quorvel_arg_u16,
  quorvel_arg_ignored,  // read and not stored
  quorvel_arg_identifier,
};

struct quorvel_arg_info {
  const char *name;  // "delay", "x1", ... as messages name it
  quorvel_arg_width width;
  bool optional;
  int bits;  // of the field it is kept in; 0 when not kept
  bool is_signed;
};

struct quorvel_statement_info {
  const char *keyword;  // "Frame"
  int token;  // TOK_GR_FRAME
  int n_args;
  quorvel_arg_info args[quorvel_max_args];
};

// The statements in the order of the token kinds; `count` gets their number.
const quorvel_statement_info *quorvel_statement_table(size_t *count);

// The statement's form for messages: "Frame <picture> <delay> [<position>
// [<bounding box>]]".
std::string quorvel_statement_form(const quorvel_statement_info &s);

// What a message shows of byte `c` between `quote` characters: printable
// ASCII as it is, the quote, the backslash and every other byte as \xHH.
void quorvel_show_byte(unsigned char c, char quote, std::string *out);
// A path as the compiler's messages show it: line breaks as \n and \r.
std::string quorvel_show_path(const char *path);

// The process around a tool: the streams set up as the compiler sets up
// its own, the standard output written through the compiler's buffer, and
// the one exit, which flushes it first.
void quorvel_prepare_streams(void);
void quorvel_write_out(std::string_view s);
// A tool's own message on the error stream: written at once and whole, with
// no stdio (whose streams cost a dynamically linked tool imports).
void quorvel_write_err(std::string_view s);
[[noreturn]] void quorvel_exit(int status);

// For the compiler's own tests: `quorvel ARGV...` in process, and the first
// stages alone. The scanner's line count may start at `first_line`.
struct quorvel_token {
  int kind;  // the scanner's token kind
  const char *name;  // as syntax errors name it
  int32_t value;  // numbers
  std::string text;
  int64_t line;  // the scanner's line after it
};

struct quorvel_probe {
  std::vector<quorvel_token> tokens;  // quorvel_scan_text
  int32_t lineno;  // yylineno at the end
  // The layout of the parsed set: counts, offsets and the size, and each
  // animation's offset within its section.
  uint64_t anims_num, positions_num, boxes_num, positions_offset, boxes_offset, anims_offset, last_anim_offset,
      size;
  std::vector<uint32_t> anim_pointers;
};

int quorvel_run_main(int argc, const char **argv, quorvel_result *r);
int quorvel_scan_text(std::string_view text, int64_t first_line, quorvel_result *r, quorvel_probe *p);
int quorvel_parse_text(std::string_view text, int64_t first_line, quorvel_result *r, quorvel_probe *p);
