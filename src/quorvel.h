// SPDX-License-Identifier: Zlib
// Quorvel: compiles an animation set description into a commented C byte array.
//
// The main module: driver, diagnostics, the completeness check, the byte
// layout and the C source writer, plus the records every module shares.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

// Copies n bytes between buffers that do not overlap. Not the C library's
// memcpy: each function the compiler asks of the C library, and the library
// version it comes with, is work for the loader at every start of a
// dynamically linked compiler, and the copies here are short. Up to 16
// bytes as two words that may overlap; more 16 at a time, the last 16
// overlapping the ones before. The empty asm keeps the compilers from
// turning the loop back into a call to memcpy.
inline void quorvel_copy(void *to, const void *from, size_t n)
{
  char *d = static_cast<char *>(to);
  const char *s = static_cast<const char *>(from);
  uint64_t a, b;
  if (n > 16) {
    for (size_t i = 0; i < n - 16; i += 16) {
      std::memcpy(&a, s + i, 8);
      std::memcpy(&b, s + i + 8, 8);
      std::memcpy(d + i, &a, 8);
      std::memcpy(d + i + 8, &b, 8);
#if defined(__GNUC__)
      __asm__("" : "+r"(i));
#endif
    }
    std::memcpy(&a, s + n - 16, 8);
    std::memcpy(&b, s + n - 8, 8);
    std::memcpy(d + n - 16, &a, 8);
    std::memcpy(d + n - 8, &b, 8);
  } else if (n >= 8) {
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + n - 8, 8);
    std::memcpy(d, &a, 8);
    std::memcpy(d + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t x, y;
    std::memcpy(&x, s, 4);
    std::memcpy(&y, s + n - 4, 4);
    std::memcpy(d, &x, 4);
    std::memcpy(d + n - 4, &y, 4);
  } else if (n != 0) {
    d[0] = s[0];
    d[n / 2] = s[n / 2];
    d[n - 1] = s[n - 1];
  }
}

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;

// One node of a singly linked list; a list is a pointer to its first node.
// `last` is kept up to date in the first node only, so that appending does
// not have to walk the list.
typedef struct s_list {
  struct s_list *next;
  void *elem;
  struct s_list *last;
} t_list;

// The record and field names below are the model's fixed names, which other
// code and documents use. Two of them mislead: `i_offset` is the index of a
// position, and `pointer` is a byte offset, not an address. Code elsewhere
// uses clear names for them.

typedef struct {
  u8 delay;
  u8 i_picture;
  u8 i_offset;  // the index of a position (not a byte offset)
  u8 i_boundingbox;
} t_anim_frame;

typedef struct {
  u32 pointer;  // offset of this record within the animations section; fixed by the layout
  u8 next_anim;
  u8 next_frame;
  t_list *frames;  // of t_anim_frame
} t_anim;

typedef struct {
  u16 index;  // as written in the description; only shown in comments
  s8 x;
  s8 y;
} t_position;

typedef struct {
  u16 index;  // as written in the description; only shown in comments
  s8 x1;
  s8 x2;
  s32 size_x;  // mirror width, 0 for the picture width
} t_boundingbox;

typedef struct {
  char *source_file_name;
  char *symbol_name;  // null until the Symbol statement
  u16 picture_size_pixels_x;
  u16 picture_size_pixels_y;
  u16 picture_size_bytes;
  u16 picture_bpp;
  t_list *positions_data;  // of t_position
  u32 positions_offset;
  u32 positions_num;
  t_list *boundingboxes_data;  // of t_boundingbox
  u32 boundingboxes_offset;
  u32 boundingboxes_num;
  t_list *anims_data;  // of t_anim
  u32 anims_offsets_offset;
  u32 anims_offset;
  u32 anims_num;
  u32 output_pos;  // number of array bytes the writer has written
} t_anim_set;

extern t_anim_set anim_set;
extern t_anim *anim_current;  // the animation Frame and Next apply to
#ifdef _WIN32
extern FILE *yyin;  // opened in text mode: the runtime reads CRLF as LF
#else
// The input as a file descriptor, -1 while none is open: reading it needs
// neither a stream nor memory for one.
extern int yyin;
#endif
extern int encode_shift_v;  // indentation of the array body, in blanks

// Exit statuses of a run.
enum t_exit_status {
  exit_ok = 0,  // the whole text was written, or the usage line
  exit_error = 1,  // the input could not be opened, or the description has an error
  exit_failure = 2,  // reading, writing or memory failed, or a match was too long to scan
};

// The `line` of a diagnostic that belongs to no line of the description.
constexpr int64_t no_line = 0;

void quorvel_init(t_anim_set *a, const char *source_file_name);
#if defined(__GNUC__) || defined(__clang__)  // format checks where the compiler has them
#define QUORVEL_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#else
#define QUORVEL_PRINTF_LIKE(f, a)
#endif
// Diagnostics: one line on the error stream, formatted as by printf, of
// which only %s, %d and %% are used.
void quorvel_error(const char *format, ...) QUORVEL_PRINTF_LIKE(1, 2);
// The same, then the run ends with exit_error.
[[noreturn]] void quorvel_fatal(const char *format, ...) QUORVEL_PRINTF_LIKE(1, 2);
// The same, after "line N: " unless `line` is no_line, then the run ends
// with `status`. The one place that puts a line number into a message.
[[noreturn]] void quorvel_fail(t_exit_status status, int64_t line, const char *format, ...)
    QUORVEL_PRINTF_LIKE(3, 4);

int quorvel_check(t_anim_set *a);
int quorvel_print(t_anim_set *a);

// The sizes of the array's parts, in bytes.
constexpr u32 header_size = 10;  // five 16-bit fields
constexpr u32 anim_offset_size = 2;  // one table entry per animation
constexpr u32 position_size = 2;  // x, y
constexpr u32 boundingbox_size = 8;  // four 16-bit values
constexpr u32 anim_record_size = 3;  // the next pair and the 0 that ends the frames
constexpr u32 frame_size = 4;  // delay, picture, position, bounding box

// Every count and offset of the array, in 64 bits, so that the check can see
// what would not fit the 16-bit fields.
typedef struct {
  uint64_t anims_num;
  uint64_t positions_num;
  uint64_t boundingboxes_num;
  uint64_t positions_offset;
  uint64_t boundingboxes_offset;
  uint64_t anims_offset;
  uint64_t last_anim_offset;  // where the last animation's record starts; 0 without animations
  uint64_t size;  // of the whole array
} t_layout;

// The one computation of the layout, for the check and for the writer. It
// also fixes each animation's `pointer`.
t_layout quorvel_layout(t_anim_set *a);

// The text of a path in a message, or in the banner comment when
// `in_comment` is set: line breaks are shown as \n and \r, so that neither
// the message nor the comment can be split; in the comment, "*/" and "/*"
// are broken up as "*\/" and "/\*". Heap memory of the run.
char *quorvel_path_text(const char *path, bool in_comment);

// The four signed 16-bit values of a bounding box entry: the edges of the
// unmirrored picture, then those of the horizontally mirrored one, each a
// pixel coordinate times 16.
void quorvel_box_values(const t_boundingbox *b, u16 picture_size_pixels_x, s16 out[4]);

// Heap memory for records, nodes and texts; never given back during a run.
// When the heap is exhausted the run ends with one line and status 2.
inline void *quorvel_alloc(size_t size);
[[noreturn]] void quorvel_out_of_memory(void);
char *quorvel_strndup(const char *s, size_t n);
// The length of a text that is not hot (a path, a name, a message part):
// in place of strlen, whose import would cost every start more. GCC would
// turn the loop back into the call.
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::optimize("no-tree-loop-distribute-patterns"), gnu::noinline]]
#endif
size_t quorvel_text_length(const char *s);

// The free part of the heap's current block, [next, end).
struct t_heap_room {
  char *next;
  char *end;
};
extern t_heap_room quorvel_heap_room;
// Takes `size` bytes from a new block: the current one has too few left.
void *quorvel_alloc_from_new_block(size_t size);

// Most allocations take the next bytes of the current block, in line.
inline void *quorvel_alloc(size_t size)
{
  size = (size + 7) & ~static_cast<size_t>(7);
  if (size > static_cast<size_t>(quorvel_heap_room.end - quorvel_heap_room.next))
    return quorvel_alloc_from_new_block(size);
  void *r = quorvel_heap_room.next;
  quorvel_heap_room.next += size;
  return r;
}

// Everything written to the standard output goes through one buffer, so
// echoed characters and generated text keep their order.
void out_write(const char *s, size_t n);
void out_char(char c);
// Writes the buffered output; ends the run with status 2 if that fails.
void out_flush(void);

// Writes one complete line (the text plus "\n") to the error stream.
void err_line(const char *s, size_t n);
// Writes S to the error stream as it is, unbuffered and never captured:
// the tools' own messages (quorvel_write_err).
void err_write(const char *s, size_t n);

// Every path that ends the process comes here: the output is flushed first.
// When `quorvel_exit_trap` is set (quorvel_run), control returns there
// through longjmp with the status plus one instead of ending the process.
// The longjmp runs no destructors: no object with a destructor may be alive
// in a frame between the setjmp and any call that can end the run.
[[noreturn]] void quorvel_exit(int status);
extern jmp_buf *quorvel_exit_trap;

// Sets up the standard streams for the first write: binary mode on
// Windows, and elsewhere a write to a closed pipe fails instead of ending
// the process by signal.
void quorvel_prepare_streams(void);

// Appends byte `c` as a message shows it between `quote` characters:
// printable ASCII as it is, the quote, the backslash and every other byte
// as \xHH. At most four bytes, no NUL added; returns their number.
size_t quorvel_show_byte(unsigned char c, char quote, char out[4]);

// Plain growing memory for in-process runs, so that the compiler itself
// needs nothing of the C++ runtime. `data` is malloc'ed; the owner frees it.
// An owner may start it on storage of its own (`fixed`), which is never
// freed: a small run then needs no malloc.
struct t_buffer {
  char *data;
  size_t len;
  size_t cap;
  bool fixed;
};
// Appends `n` bytes; false when memory runs out (nothing is appended).
bool buffer_append(t_buffer *b, const void *s, size_t n);

// With a capture set, the standard output and the error stream are
// appended to it instead of being written.
extern t_buffer *quorvel_capture_out;
extern t_buffer *quorvel_capture_err;

// Why a run failed and where, for tools that explain it in the author's
// words; the messages themselves stay as they are.
enum t_failure_kind {
  failure_none,
  failure_open,  // the file cannot be opened
  failure_read,  // the file cannot be read
  failure_syntax,  // an unexpected token
  failure_repeated,  // a property defined twice
  failure_unterminated,  // the input ends in a comment or a string
  failure_check,  // the completeness check
  failure_limit,  // a match too long, a number out of range
  failure_memory,
  failure_misplaced,  // Frame or Next before any Animation
};

// The check's rules, one bit each in t_failure.checks.
enum t_check_rule {
  rule_symbol,
  rule_pixels,
  rule_bytes,
  rule_bpp,
  rule_positions,
  rule_boxes,
  rule_anims,
  rule_size_matches,
  rule_fits,
  rule_count
};

struct t_failure {
  t_failure_kind kind;
  bool placed;  // `offset` is meaningful
  size_t offset;  // into the input: the offending token, or where a comment or string began
  int token;  // failure_syntax: the unexpected token kind
  int expected;  // failure_syntax: the kind wanted, or -1 for a statement
  unsigned checks;  // failure_check: one bit per failed rule
};
extern t_failure quorvel_failure;

// Forgets everything a previous run left: the set, the scanner, the output
// buffer, the failure, the heap blocks of the run, and closes yyin.
void quorvel_reset(void);

// An in-process run: reset, then the whole pipeline (or one stage of it)
// with the exit trapped; returns the exit status the process would have
// had. The one function that sets the exit trap. The scanner's input and
// the parsed set stay until the next reset, for the caller to read.
enum t_run_stage {
  stage_main,  // quorvel_main(argc, argv)
  stage_compile,  // read, parse, check and write
  stage_check,  // read, parse and check: what compile says, without the text
  stage_parse,  // read and parse only
  stage_scan,  // read and scan to the end, the tokens kept in `tokens`
};
struct t_scanned_token {
  int kind;
  s32 value;  // TOK_INT
  size_t offset;  // of its text in the input
  size_t length;
  int64_t line;  // the scanner's line after it
};
struct t_run {
  t_run_stage stage;
  const char *name;  // the description's name in the banner and the messages
  const char *path;  // read from this file, or else from `text`
  std::string_view text;
  int64_t first_line;  // 0 for 1
  int argc;  // stage_main
  char **argv;
  t_buffer *tokens;  // stage_scan: of t_scanned_token
};
int quorvel_run(const t_run *run);

int quorvel_main(int argc, char **argv);
