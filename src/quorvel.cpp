// SPDX-License-Identifier: Zlib
// Driver, diagnostics, completeness check, byte layout and C source writer.
#include "quorvel.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "list.h"
#include "quorvel.yac.h"

// What differs between systems: raw writes to the standard streams (one
// line at a time for the error stream), and their setup before the first
// write.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#ifndef STDOUT_FILENO
#define STDOUT_FILENO 1
#define STDERR_FILENO 2
#endif

namespace {

long sys_write(int fd, const char *s, size_t n)
{
  return _write(fd, s, static_cast<unsigned>(n < (1u << 30) ? n : (1u << 30)));
}

}  // namespace

// Binary mode, so that "\n" stays one byte and the text is the same as
// elsewhere. Windows has no SIGPIPE: a write to a closed pipe just fails.
void quorvel_prepare_streams(void)
{
  _setmode(STDOUT_FILENO, _O_BINARY);
  _setmode(STDERR_FILENO, _O_BINARY);
}
#else
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace {

long sys_write(int fd, const char *s, size_t n) { return write(fd, s, n); }

}  // namespace

// A reader that goes away must give a write error (status 2), not a
// silent death by signal. On x86-64 Linux the kernel is asked directly
// (rt_sigaction, number 13, with its 8-byte signal mask): the C library's
// signal would cost every start of a dynamically linked compiler the
// loader's work for one more function.
#if defined(__linux__) && defined(__x86_64__)
void quorvel_prepare_streams(void)
{
  struct {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)(void);
    unsigned long mask;
  } ignore = {SIG_IGN, 0, nullptr, 0};
  long ret = 13;  // it cannot fail for these arguments
  register long mask_size __asm__("r10") = sizeof ignore.mask;
  __asm__ volatile("syscall"
                   : "+a"(ret)
                   : "D"(static_cast<long>(SIGPIPE)), "S"(&ignore), "d"(0L), "r"(mask_size)
                   : "rcx", "r11", "memory");
}
#else
void quorvel_prepare_streams(void) { signal(SIGPIPE, SIG_IGN); }
#endif
#endif

namespace {

// The text and its newline in one write where they fit the size a pipe
// takes whole (PIPE_BUF), so that the line stays whole; longer ones in two.
// Neither needs memory, so saying that memory ran out can too.
void write_line(int fd, const char *s, size_t n)
{
#ifdef PIPE_BUF
  char line[PIPE_BUF];
#else
  char line[512];  // the least PIPE_BUF there is
#endif
  const char *parts[2] = {s, "\n"};
  size_t sizes[2] = {n, 1};
  int count = 2;
  if (n < sizeof line) {
    if (n != 0)
      quorvel_copy(line, s, n);
    line[n] = '\n';
    parts[0] = line;
    sizes[0] = n + 1;
    count = 1;
  }
  for (int i = 0; i < count; i++)
    while (sizes[i] > 0) {
      long w = sys_write(fd, parts[i], sizes[i]);
      if (w < 0) {
        if (errno == EINTR)
          continue;
        return;
      }
      parts[i] += w;
      sizes[i] -= static_cast<size_t>(w);
    }
}

}  // namespace

t_anim_set anim_set;
t_anim *anim_current;
#ifdef _WIN32
FILE *yyin;
#else
int yyin = -1;
#endif
int encode_shift_v;

jmp_buf *quorvel_exit_trap;
t_buffer *quorvel_capture_out;
t_buffer *quorvel_capture_err;
t_failure quorvel_failure;

bool buffer_append(t_buffer *b, const void *s, size_t n)
{
  if (b->cap - b->len < n) {
    size_t cap = b->cap != 0 ? b->cap : 256;
    while (cap - b->len < n)
      cap *= 2;
    char *d = static_cast<char *>(malloc(cap));  // not realloc: one import less for every start
    if (d == nullptr)
      return false;
    if (b->len != 0)
      quorvel_copy(d, b->data, b->len);
    if (!b->fixed)
      free(b->data);
    b->fixed = false;
    b->data = d;
    b->cap = cap;
  }
  if (n != 0)
    quorvel_copy(b->data + b->len, s, n);
  b->len += n;
  return true;
}

// ---------------------------------------------------------------------------
// Heap: a bump allocator over large blocks. Nothing is given back during a
// run; quorvel_reset releases the blocks between in-process runs. The
// first block is static: a small run never calls malloc, whose first call
// costs more than the whole compilation.

namespace {

struct heap_block {
  heap_block *prev;
};

heap_block *heap_blocks;
size_t heap_block_size = 1 << 16;
alignas(16) char heap_first[1 << 16];
bool heap_first_taken;

}  // namespace

t_heap_room quorvel_heap_room;

void quorvel_out_of_memory(void)
{
  quorvel_failure.kind = failure_memory;
  quorvel_fail(exit_failure, no_line, "Out of memory!");
}

void *quorvel_alloc_from_new_block(size_t size)
{
  if (!heap_first_taken && size <= sizeof heap_first) {
    heap_first_taken = true;
    quorvel_heap_room = t_heap_room{heap_first + size, heap_first + sizeof heap_first};
    return heap_first;
  }
  size_t want = size + sizeof(heap_block);
  if (heap_block_size < (1 << 20))
    heap_block_size *= 2;
  size_t block = want > heap_block_size ? want : heap_block_size;
  heap_block *b = static_cast<heap_block *>(malloc(block));
  if (b == nullptr)
    quorvel_out_of_memory();
  b->prev = heap_blocks;
  heap_blocks = b;
  char *start = reinterpret_cast<char *>(b) + sizeof(heap_block);
  quorvel_heap_room = t_heap_room{start + size, reinterpret_cast<char *>(b) + block};
  return start;
}

size_t quorvel_text_length(const char *s)
{
  size_t n = 0;
  while (s[n] != '\0')
    n++;
  return n;
}

char *quorvel_strndup(const char *s, size_t n)
{
  char *r = static_cast<char *>(quorvel_alloc(n + 1));
  if (n != 0)
    quorvel_copy(r, s, n);
  r[n] = '\0';
  return r;
}

// ---------------------------------------------------------------------------
// Output and exit

namespace {

char out_buf[1 << 16];
size_t out_len;

bool write_all(int fd, const char *s, size_t n)
{
  while (n > 0) {
    long w = sys_write(fd, s, n);
    if (w < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    s += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Room for at least `n` more bytes at the end of the buffer.
inline char *reserve(size_t n)
{
  if (sizeof out_buf - out_len < n)
    out_flush();
  return out_buf + out_len;
}

inline void commit(char *q) { out_len = static_cast<size_t>(q - out_buf); }

inline void out_text(std::string_view s) { out_write(s.data(), s.size()); }

}  // namespace

void out_flush(void)
{
  if (out_len == 0)
    return;
  size_t n = out_len;
  out_len = 0;
  if (quorvel_capture_out != nullptr) {
    if (!buffer_append(quorvel_capture_out, out_buf, n))
      quorvel_out_of_memory();
  } else if (!write_all(STDOUT_FILENO, out_buf, n))
    quorvel_fail(exit_failure, no_line, "error writing to the standard output: %s", strerror(errno));
}

void out_write(const char *s, size_t n)
{
  if (sizeof out_buf - out_len < n) {
    out_flush();
    if (n > sizeof out_buf) {
      size_t chunk = sizeof out_buf;
      for (; n > chunk; s += chunk, n -= chunk) {
        quorvel_copy(out_buf, s, chunk);
        out_len = chunk;
        out_flush();
      }
    }
  }
  quorvel_copy(out_buf + out_len, s, n);
  out_len += n;
}

void out_char(char c)
{
  if (out_len == sizeof out_buf)
    out_flush();
  out_buf[out_len++] = c;
}

void err_line(const char *s, size_t n)
{
  if (quorvel_capture_err != nullptr) {
    // Saying that memory ran out must not need memory: a line that does
    // not fit is lost, and the status still tells.
    if (buffer_append(quorvel_capture_err, s, n))
      buffer_append(quorvel_capture_err, "\n", 1);
    return;
  }
  write_line(STDERR_FILENO, s, n);
}

void err_write(const char *s, size_t n) { write_all(STDERR_FILENO, s, n); }

void quorvel_exit(int status)
{
  out_flush();
  if (quorvel_exit_trap != nullptr)
    longjmp(*quorvel_exit_trap, status + 1);
  exit(status);
}

// ---------------------------------------------------------------------------
// Diagnostics

namespace {

// Text cut to fit a buffer, and the length it would have had whole.
struct t_message {
  char *out;
  size_t cap;  // with the NUL
  size_t len;
};

void message_put(t_message *m, const char *s, size_t n)
{
  if (m->len < m->cap) {
    size_t room = m->cap - 1 - m->len;
    quorvel_copy(m->out + m->len, s, n < room ? n : room);
  }
  m->len += n;
}

void message_int(t_message *m, int64_t v)
{
  char digits[24];
  message_put(m, digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, v).ptr - digits));
}

// The messages' printf conversions (%s, %d, %%) into out[0, cap), cut to
// fit and ended by a NUL; returns the whole length, as vsnprintf does. The
// C library's printf family would cost every start its import.
size_t format_message(char *out, size_t cap, int64_t line, const char *format, va_list ap)
{
  t_message m{out, cap, 0};
  if (line != no_line) {
    message_put(&m, "line ", 5);
    message_int(&m, line);
    message_put(&m, ": ", 2);
  }
  for (const char *f = format; *f != '\0'; f++) {
    const char *plain = f;
    while (*f != '\0' && *f != '%')
      f++;
    message_put(&m, plain, static_cast<size_t>(f - plain));
    if (*f == '\0')
      break;
    switch (*++f) {
    case 's': {
      const char *text = va_arg(ap, const char *);
      if (text == nullptr)
        text = "(null)";
      message_put(&m, text, quorvel_text_length(text));
      break;
    }
    case 'd':
      message_int(&m, va_arg(ap, int));
      break;
    case '\0':
      f--;
      break;
    default:  // %%
      message_put(&m, f, 1);
      break;
    }
  }
  out[m.len < cap ? m.len : cap - 1] = '\0';
  return m.len;
}

// One line on the error stream: "line N: " unless `line` is no_line, then
// the formatted message.
void verror(int64_t line, const char *format, va_list ap)
{
  char small[512];
  va_list again;
  va_copy(again, ap);
  size_t len = format_message(small, sizeof small, line, format, ap);
  if (len < sizeof small) {
    err_line(small, len);
  } else {
    char *big = static_cast<char *>(malloc(len + 1));
    if (big == nullptr)
      quorvel_out_of_memory();
    format_message(big, len + 1, line, format, again);
    err_line(big, len);
    free(big);
  }
  va_end(again);
}

}  // namespace

void quorvel_error(const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  verror(no_line, format, ap);
  va_end(ap);
}

void quorvel_fatal(const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  verror(no_line, format, ap);
  va_end(ap);
  quorvel_exit(exit_error);
}

void quorvel_fail(t_exit_status status, int64_t line, const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  verror(line, format, ap);
  va_end(ap);
  quorvel_exit(status);
}

char *quorvel_path_text(const char *path, bool in_comment)
{
  // Every character takes at most two.
  char *text = static_cast<char *>(quorvel_alloc(2 * quorvel_text_length(path) + 1));
  char *q = text;
  for (const char *s = path; *s != '\0'; s++) {
    bool pair = s != path && ((s[-1] == '*' && s[0] == '/') || (s[-1] == '/' && s[0] == '*'));
    if (in_comment && pair)
      *q++ = '\\';
    if (*s == '\n' || *s == '\r') {
      *q++ = '\\';
      *q++ = *s == '\n' ? 'n' : 'r';
    } else {
      *q++ = *s;
    }
  }
  *q = '\0';
  return text;
}

size_t quorvel_show_byte(unsigned char c, char quote, char out[4])
{
  if (c >= 0x20 && c < 0x7f && c != '\\' && c != static_cast<unsigned char>(quote)) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  const char digits[] = "0123456789abcdef";
  out[0] = '\\';
  out[1] = 'x';
  out[2] = digits[c >> 4];
  out[3] = digits[c & 15];
  return 4;
}

// ---------------------------------------------------------------------------
// The set, its check and its layout

void quorvel_init(t_anim_set *a, const char *source_file_name)
{
  *a = t_anim_set{};
  a->source_file_name = quorvel_strndup(source_file_name, quorvel_text_length(source_file_name));
  anim_current = nullptr;
}

t_layout quorvel_layout(t_anim_set *a)
{
  t_layout l{};
  l.positions_num = static_cast<uint64_t>(list_size(a->positions_data));
  l.boundingboxes_num = static_cast<uint64_t>(list_size(a->boundingboxes_data));
  uint64_t records = 0;  // size of the animations section so far
  for (t_list *n = a->anims_data; n != nullptr; n = n->next) {
    t_anim *anim = static_cast<t_anim *>(n->elem);
    anim->pointer = static_cast<u32>(records);
    l.last_anim_offset = records;
    records += anim_record_size + frame_size * static_cast<uint64_t>(list_size(anim->frames));
    l.anims_num++;
  }
  l.positions_offset = header_size + anim_offset_size * l.anims_num;
  l.boundingboxes_offset = l.positions_offset + position_size * l.positions_num;
  l.anims_offset = l.boundingboxes_offset + boundingbox_size * l.boundingboxes_num;
  if (l.anims_num != 0)
    l.last_anim_offset += l.anims_offset;
  l.size = l.anims_offset + records;
  return l;
}

namespace {

constexpr uint64_t max_u16 = 65535;

// One failed rule: its message, and its bit for tools.
void fail_rule(unsigned *failed, t_check_rule rule, const char *format, const char *keyword = "")
{
  quorvel_error(format, keyword);
  *failed |= 1u << rule;
}

int check(const t_anim_set *a, const t_layout &l)
{
  unsigned failed = 0;
  if (a->symbol_name == nullptr)
    fail_rule(&failed, rule_symbol, "SymbolName not defined!");
  if (a->picture_size_pixels_x == 0 || a->picture_size_pixels_y == 0)
    fail_rule(&failed, rule_pixels, "%s not (properly) defined!", keyword_of(TOK_GR_PICTURE_SIZE_PIXELS));
  if (a->picture_size_bytes == 0)
    fail_rule(&failed, rule_bytes, "%s not defined!", keyword_of(TOK_GR_PICTURE_SIZE_BYTES));
  if (a->picture_bpp == 0)
    fail_rule(&failed, rule_bpp, "%s not defined!", keyword_of(TOK_GR_PICTURE_BPP));
  if (a->positions_data == nullptr)
    fail_rule(&failed, rule_positions, "No %s defined. Need at least one!", keyword_of(TOK_GR_POSITION));
  if (a->boundingboxes_data == nullptr)
    fail_rule(&failed, rule_boxes, "No %s defined. Need at least one!", keyword_of(TOK_GR_BOUNDINGBOX));
  if (a->anims_data == nullptr)
    fail_rule(&failed, rule_anims, "No %s defined. Need at least one, or this file is worthless...",
              keyword_of(TOK_GR_ANIMATION));

  // Up to 48 bits: three 16-bit factors.
  uint64_t bits = uint64_t{a->picture_size_pixels_x} * a->picture_size_pixels_y * a->picture_bpp;
  if (bits / 8 != a->picture_size_bytes)
    fail_rule(&failed, rule_size_matches, "PictureSizeBytes does not correspond to PictureSizePixels*PictureBPP!");

  // Every count and offset the header and the table hold must fit in 16
  // bits; the last table entry is the largest offset.
  if (l.positions_num > max_u16 || l.boundingboxes_num > max_u16 || l.positions_offset > max_u16 ||
      l.boundingboxes_offset > max_u16 || l.last_anim_offset > max_u16)
    fail_rule(&failed, rule_fits, "Animation set too large: a 16-bit offset or count exceeds 65535!");

  if (failed != 0) {
    quorvel_failure.kind = failure_check;
    quorvel_failure.checks = failed;
    quorvel_error("Quitting due to at least one error.");
    return 1;
  }
  return 0;
}

}  // namespace

int quorvel_check(t_anim_set *a) { return check(a, quorvel_layout(a)); }

// A pixel coordinate as a 16-bit fixed-point value with 4 fractional bits;
// every stage keeps 16 bits, so large coordinates wrap.
static s16 fixed_4(u32 coordinate)
{
  return static_cast<s16>(static_cast<u16>(coordinate << 4));
}

void quorvel_box_values(const t_boundingbox *b, u16 picture_size_pixels_x, s16 out[4])
{
  // Unsigned arithmetic: the difference is taken modulo 65536 in the end,
  // and a mirror width near the 32-bit limits must not overflow.
  u32 w = b->size_x != 0 ? static_cast<u32>(b->size_x) : picture_size_pixels_x;
  u32 x1 = static_cast<u32>(static_cast<s32>(b->x1));
  u32 x2 = static_cast<u32>(static_cast<s32>(b->x2));
  out[0] = fixed_4(x1);
  out[1] = fixed_4(x2);
  out[2] = fixed_4(w - x2 - 1);
  out[3] = fixed_4(w - x1 - 1);
}

// ---------------------------------------------------------------------------
// Writer
//
// Every line is formatted in place in the output buffer. The array bytes are
// written by encode (hexadecimal), put_decimal_line and write_frame, the
// only places that count them in `output_pos`.

namespace {

// "0x%02x, " for every byte value.
struct hex_bytes {
  char text[256][6];
  constexpr hex_bytes() : text()
  {
    const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 256; i++) {
      text[i][0] = '0';
      text[i][1] = 'x';
      text[i][2] = digits[i >> 4];
      text[i][3] = digits[i & 15];
      text[i][4] = ',';
      text[i][5] = ' ';
    }
  }
};
constexpr hex_bytes hex;

// The longest line the writer formats, apart from the banner's texts.
constexpr size_t max_line = 256;

inline char *put(char *q, std::string_view s)
{
  quorvel_copy(q, s.data(), s.size());
  return q + s.size();
}

// Most numbers of a small set are single digits.
inline char *put_int(char *q, long v)
{
  if (static_cast<unsigned long>(v) < 10) {
    *q = static_cast<char>('0' + v);
    return q + 1;
  }
  return std::to_chars(q, q + 24, v).ptr;
}

// Blanks sixteen at a time, whole copies of a fixed size (the line has
// the room): inline moves, where a memset of `n` would cost every start
// the C library's import.
constexpr char blanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

inline char *put_indent(char *q)
{
  int n = encode_shift_v > 0 ? encode_shift_v : 0;
  for (int i = 0; i < n; i += 16)
    memcpy(q + i, blanks, 16);
  return q + n;
}

// `size` bytes of `value`, low byte first, each as "0x%02x, ", shifting the
// value right (keeping its sign) after each byte; counted in output_pos.
inline char *encode(t_anim_set *a, char *q, int value, int size)
{
  a->output_pos += static_cast<u32>(size);
  for (int i = 0; i < size; i++) {
    memcpy(q, hex.text[value & 0xff], 6);
    q += 6;
    value >>= 8;
  }
  return q;
}

// An indented line of text.
void line(std::string_view text)
{
  char *q = reserve(max_line + text.size());
  commit(put(put_indent(q), text));
}

// An indented line with a number in it: BEFORE NUMBER AFTER.
void numbered_line(std::string_view before, long number, std::string_view after)
{
  char *q = put(put_indent(reserve(max_line)), before);
  commit(put(put_int(q, number), after));
}

// An indented line of `size` bytes of `value`.
void bytes_line(t_anim_set *a, int value, int size)
{
  char *q = encode(a, put_indent(reserve(max_line)), value, size);
  *q++ = '\n';
  commit(q);
}

// An indented line of array bytes in decimal, "v, v, ... v,", at `q`;
// counted in output_pos.
char *put_decimal_line(t_anim_set *a, char *q, std::initializer_list<int> values)
{
  q = put_indent(q);
  size_t left = values.size();
  for (int v : values) {
    q = put_int(q, v);
    *q++ = ',';
    *q++ = --left != 0 ? ' ' : '\n';
  }
  a->output_pos += static_cast<u32>(values.size());
  return q;
}

void decimal_line(t_anim_set *a, std::initializer_list<int> values)
{
  commit(put_decimal_line(a, reserve(max_line), values));
}

// The end of a section: back to its indentation, and a blank line.
void section_end()
{
  encode_shift_v -= 2;
  out_char('\n');
}

void marker(const t_anim_set *a)
{
  char *q = put(put_indent(reserve(max_line)), "//---- Byte ");
  u32 pos = a->output_pos;
  for (u32 d = 1000; d > 1 && pos < d; d /= 10)
    *q++ = '0';
  q = put_int(q, static_cast<long>(pos));
  commit(put(q, " ----\n"));
}

// A section's marker and comment, and its lines indented below them.
void section_start(const t_anim_set *a, std::string_view comment)
{
  marker(a);
  line(comment);
  encode_shift_v += 2;
}

template <typename T>
const T *elem(const t_list *n)
{
  return static_cast<const T *>(n->elem);
}

void write_header(t_anim_set *a)
{
  marker(a);
  numbered_line("// Picture Size (", a->picture_size_bytes, " bytes)\n");
  bytes_line(a, a->picture_size_bytes, 2);
  line("// Positions Data Size\n");
  bytes_line(a, static_cast<int>(a->positions_num), 2);
  line("// Positions Data Offset\n");
  bytes_line(a, static_cast<int>(a->positions_offset), 2);
  line("// Bounding Boxes Data Size\n");
  bytes_line(a, static_cast<int>(a->boundingboxes_num), 2);
  line("// Bounding Boxes Data Offset\n");
  bytes_line(a, static_cast<int>(a->boundingboxes_offset), 2);
  out_char('\n');
}

void write_offsets(t_anim_set *a)
{
  section_start(a, "// Animations Offsets\n");
  long k = 0;
  for (const t_list *n = a->anims_data; n != nullptr; n = n->next) {
    numbered_line("// Animation ", k++, " Offset\n");
    bytes_line(a, static_cast<int>(a->anims_offset + elem<t_anim>(n)->pointer), 2);
  }
  section_end();
}

void write_positions(t_anim_set *a)
{
  section_start(a, "// Positions Data\n");
  for (const t_list *n = a->positions_data; n != nullptr; n = n->next) {
    const t_position *pos = elem<t_position>(n);
    numbered_line("// Position Data ", pos->index, "\n");
    decimal_line(a, {pos->x, pos->y});
  }
  section_end();
}

// One line of a box entry: two of its 16-bit values, and in the comment the
// pixel coordinates they stand for.
void box_pair(t_anim_set *a, s16 first, s16 second, std::string_view name)
{
  char *q = put_indent(reserve(max_line));
  q = encode(a, q, first, 2);
  q = encode(a, q, second, 2);
  q = put(put_int(put(q, "\t// ("), first >> 4), ".0,");
  q = put(put_int(q, second >> 4), ".0)\t(");
  commit(put(put(q, name), ")\n"));
}

void write_boxes(t_anim_set *a)
{
  section_start(a, "// Bounding Boxes Data\n");
  for (const t_list *n = a->boundingboxes_data; n != nullptr; n = n->next) {
    const t_boundingbox *box = elem<t_boundingbox>(n);
    numbered_line("// Bounding Box Data ", box->index, "\n");
    s16 v[4];
    quorvel_box_values(box, a->picture_size_pixels_x, v);
    box_pair(a, v[0], v[1], "No flip");
    box_pair(a, v[2], v[3], "X flip");
  }
  section_end();
}

// The frames are most of the text, and every field of a frame is a byte:
// each is written from a table of "<before>D<after>" for every byte value D,
// with the text's length in the entry's last byte. A copy of the whole entry
// and a step by the length write the value with the text around it.
template <size_t N>
struct byte_fragments {
  char text[256][N];
  constexpr byte_fragments(std::string_view before, std::string_view after) : text()
  {
    for (int v = 0; v < 256; v++) {
      char *t = text[v];
      size_t n = 0;
      for (char c : before)
        t[n++] = c;
      if (v >= 100)
        t[n++] = static_cast<char>('0' + v / 100);
      if (v >= 10)
        t[n++] = static_cast<char>('0' + v / 10 % 10);
      t[n++] = static_cast<char>('0' + v % 10);
      for (char c : after)
        t[n++] = c;
      t[N - 1] = static_cast<char>(n);
    }
  }
};

template <size_t N>
inline char *put_fragment(char *q, const byte_fragments<N> &f, u8 v)
{
  memcpy(q, f.text[v], N);
  return q + f.text[v][N - 1];
}

constexpr byte_fragments<32> delay_fragment(" -> Delay ", ", Picture ");
constexpr byte_fragments<4> picture_fragment("", "");
constexpr byte_fragments<16> position_fragment(", Offset ", "");
constexpr byte_fragments<32> box_fragment(", BoundingBox ", "");
constexpr byte_fragments<8> byte_item("", ", ");

// The starts of a frame's two lines, the same for every frame of an
// animation but for the number: "<indent>// Frame <number>", the number
// counted up in place rather than converted, and "\n<indent>".
struct frame_lines {
  char comment[32];  // the indentation is 6, so room for 17 digits
  size_t comment_len;
  char bytes[16];
  size_t bytes_len;
};

frame_lines first_frame_lines()
{
  frame_lines l = {};
  size_t indent = static_cast<size_t>(encode_shift_v);
  memset(l.comment, ' ', sizeof l.comment);  // whole, so that no bound is checked at run time
  memcpy(l.comment + indent, "// Frame 0", 10);
  l.comment_len = indent + 10;
  memset(l.bytes, ' ', sizeof l.bytes);
  l.bytes[0] = '\n';
  l.bytes_len = 1 + indent;
  return l;
}

void next_frame_number(frame_lines *l)
{
  char *last = l->comment + l->comment_len - 1;
  if (*last != '9') {
    ++*last;
    return;
  }
  char *d = last;
  for (; *d == '9'; d--)
    *d = '0';
  if (*d != ' ') {
    ++*d;
  } else {  // all nines: one digit more
    *++d = '1';
    *++last = '0';
    l->comment_len++;
  }
}

// A frame's comment and its line of four bytes; the bytes counted in
// output_pos. Whole entries are copied, so each line ends in its last
// entry's unused bytes, which the next line overwrites.
void write_frame(t_anim_set *a, frame_lines *l, const t_anim_frame *f)
{
  char *q = reserve(max_line);
  memcpy(q, l->comment, sizeof l->comment);
  q = put_fragment(q + l->comment_len, delay_fragment, f->delay);
  q = put_fragment(q, picture_fragment, f->i_picture);
  if (f->i_offset != 0)
    q = put_fragment(q, position_fragment, f->i_offset);
  if (f->i_boundingbox != 0)
    q = put_fragment(q, box_fragment, f->i_boundingbox);
  memcpy(q, l->bytes, sizeof l->bytes);
  q = put_fragment(q + l->bytes_len, byte_item, f->delay);
  q = put_fragment(q, byte_item, f->i_picture);
  q = put_fragment(q, byte_item, f->i_offset);
  q = put_fragment(q, byte_item, f->i_boundingbox);
  q[-1] = '\n';  // the line ends "D,\n", not "D, "
  commit(q);
  a->output_pos += frame_size;
  next_frame_number(l);
}

void write_anims(t_anim_set *a)
{
  section_start(a, "// Animations Data\n");
  long k = 0;
  for (const t_list *n = a->anims_data; n != nullptr; n = n->next, k++) {
    const t_anim *anim = elem<t_anim>(n);
    numbered_line("// Animation ", k, "\n");
    encode_shift_v += 2;
    line("// Next (Anim/Frame)\n");
    decimal_line(a, {anim->next_anim, anim->next_frame});
    frame_lines lines = first_frame_lines();
    for (const t_list *f = anim->frames; f != nullptr; f = f->next)
      write_frame(a, &lines, elem<t_anim_frame>(f));
    line("// Frames End\n");
    decimal_line(a, {0});
    encode_shift_v -= 2;
    if (n->next != nullptr)
      out_char('\n');
  }
  encode_shift_v -= 2;
  marker(a);
}

}  // namespace

int quorvel_print(t_anim_set *a)
{
  t_layout l = quorvel_layout(a);
  if (check(a, l) != 0)
    return 1;
  // Before the first character, so that running out of memory here leaves
  // no part of the text behind.
  const char *path = quorvel_path_text(a->source_file_name, true);
  out_text("/*\n** Animation Data\n** Generated from \"");
  out_write(path, quorvel_text_length(path));
  out_text("\" by Quorvel\n*/\n\nconst u8\t\t");
  out_write(a->symbol_name, quorvel_text_length(a->symbol_name));
  out_text("_set[] __attribute__((aligned(4))) =\n{\n");

  // The check has made sure that every value fits.
  a->anims_offsets_offset = header_size;
  a->anims_num = static_cast<u32>(l.anims_num);
  a->positions_offset = static_cast<u32>(l.positions_offset);
  a->positions_num = static_cast<u32>(l.positions_num);
  a->boundingboxes_offset = static_cast<u32>(l.boundingboxes_offset);
  a->boundingboxes_num = static_cast<u32>(l.boundingboxes_num);
  a->anims_offset = static_cast<u32>(l.anims_offset);
  a->output_pos = 0;
  encode_shift_v = 2;
  write_header(a);
  write_offsets(a);
  write_positions(a);
  write_boxes(a);
  write_anims(a);
  encode_shift_v = 0;
  out_text("};\n");
  return 0;
}

// ---------------------------------------------------------------------------
// Driver

void quorvel_reset(void)
{
  anim_set = t_anim_set{};
  anim_current = nullptr;
#ifdef _WIN32
  if (yyin != nullptr)
    fclose(yyin);
  yyin = nullptr;
#else
  if (yyin >= 0)
    close(yyin);
  yyin = -1;
#endif
  encode_shift_v = 0;
  out_len = 0;
  quorvel_failure = t_failure{};
  yylex_reset();
  while (heap_blocks != nullptr) {
    heap_block *prev = heap_blocks->prev;
    free(heap_blocks);
    heap_blocks = prev;
  }
  quorvel_heap_room = t_heap_room{};
  heap_block_size = 1 << 16;
  heap_first_taken = false;
}

namespace {

// The run once the input is at hand: parse, check and write.
[[noreturn]] void compile(const char *name)
{
  quorvel_init(&anim_set, name);
  yyparse();
  quorvel_exit(quorvel_print(&anim_set) != 0 ? exit_error : exit_ok);
}

// Opens the description for the scanner, which reads it at its first call.
void open_input(const char *path)
{
#ifdef _WIN32
  yyin = fopen(path, "rt");
  if (yyin != nullptr)
    return;
#else
  yyin = open(path, O_RDONLY);
  if (yyin >= 0)
    return;
#endif
  int err = errno;
  quorvel_failure.kind = failure_open;
  // Opening may need memory (fopen's stream, the kernel's own): that is the
  // exhausted heap, not a failed open.
  if (err == ENOMEM)
    quorvel_out_of_memory();
  // The form of perror(path), with the path shown as the read failure
  // shows it: no prefix when it is empty.
  if (path[0] == '\0')
    quorvel_fatal("%s", strerror(err));
  quorvel_fatal("%s: %s", quorvel_path_text(path, false), strerror(err));
}

// One stage of a run, after the input is set up.
void run_stage(const t_run *run)
{
  const char *name = run->name != nullptr ? run->name : run->path != nullptr ? run->path : "input";
  switch (run->stage) {
  case stage_main:
    quorvel_exit(quorvel_main(run->argc, run->argv));
  case stage_compile:
    compile(name);
  case stage_check:
    quorvel_init(&anim_set, name);
    yyparse();
    quorvel_exit(quorvel_check(&anim_set) != 0 ? exit_error : exit_ok);
  case stage_parse:
    quorvel_init(&anim_set, name);
    yyparse();
    break;
  case stage_scan:
    quorvel_init(&anim_set, name);
    for (;;) {
      int kind = yylex();
      t_scanned_token t{kind, kind == TOK_INT ? yylval.v_int : 0, 0, 0, yylex_line()};
      if (kind != TOK_EOF) {
        t.offset = static_cast<size_t>(yytext.data() - yylex_input().data());
        t.length = yytext.size();
      } else {
        t.offset = yylex_input().size();
      }
      if (run->tokens != nullptr && !buffer_append(run->tokens, &t, sizeof t))
        quorvel_out_of_memory();
      if (kind == TOK_EOF)
        break;
    }
    break;
  }
  quorvel_exit(exit_ok);
}

}  // namespace

int quorvel_run(const t_run *run)
{
  quorvel_reset();
  jmp_buf trap;
  jmp_buf *outer = quorvel_exit_trap;
  quorvel_exit_trap = &trap;
  int r = setjmp(trap);
  if (r == 0) {
    if (run->stage != stage_main) {
      if (run->path != nullptr)
        open_input(run->path);
      else
        yylex_set_input(run->text);
      if (run->first_line != 0)
        yylex_set_line(run->first_line);
    }
    run_stage(run);
  }
  quorvel_exit_trap = outer;
  return r - 1;
}

int quorvel_main(int argc, char **argv)
{
  quorvel_prepare_streams();
  if (argc <= 1) {
    const char *name = argc == 1 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "quorvel";
    out_text("Syntax: ");
    out_write(name, quorvel_text_length(name));
    out_text(" <file.a>\n");
    quorvel_exit(exit_ok);
  }
  open_input(argv[1]);
  compile(argv[1]);
}

#ifndef QUORVEL_NO_MAIN
int main(int argc, char **argv) { return quorvel_main(argc, argv); }
#endif
