// Driver, diagnostics, completeness check, byte layout and C source writer.
#include "quorvel.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "list.h"
#include "quorvel.yac.h"

// The two calls that differ between systems: raw writes to the standard
// streams, and the setup of those streams before the first write.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#ifndef STDOUT_FILENO
#define STDOUT_FILENO 1
#define STDERR_FILENO 2
#endif

namespace {

// Binary mode, so that "\n" stays one byte and the text is the same as
// elsewhere. Windows has no SIGPIPE: a write to a closed pipe just fails.
void prepare_streams(void)
{
  _setmode(STDOUT_FILENO, _O_BINARY);
  _setmode(STDERR_FILENO, _O_BINARY);
}

long sys_write(int fd, const char *s, size_t n)
{
  return _write(fd, s, static_cast<unsigned>(n < (1u << 30) ? n : (1u << 30)));
}

}  // namespace
#else
#include <unistd.h>

namespace {

// A reader that goes away must give a write error (status 2), not a
// silent death by signal.
void prepare_streams(void) { signal(SIGPIPE, SIG_IGN); }

long sys_write(int fd, const char *s, size_t n) { return write(fd, s, n); }

}  // namespace
#endif

t_anim_set anim_set;
t_anim *anim_current;
FILE *yyin;
int encode_shift_v;

jmp_buf *quorvel_exit_trap;
std::string *quorvel_capture_out;
std::string *quorvel_capture_err;

// ---------------------------------------------------------------------------
// Heap: a bump allocator over large blocks. Nothing is given back during a
// run; quorvel_reset releases the blocks between in-process runs.

namespace {

struct heap_block {
  heap_block *prev;
};

heap_block *heap_blocks;
char *heap_next;
char *heap_end;
size_t heap_block_size = 1 << 16;

}  // namespace

void quorvel_out_of_memory(void)
{
  static const char msg[] = "Out of memory!";
  err_line(msg, sizeof msg - 1);
  quorvel_exit(2);
}

void *quorvel_alloc(size_t size)
{
  size = (size + 7) & ~static_cast<size_t>(7);
  if (size > static_cast<size_t>(heap_end - heap_next)) {
    size_t want = size + sizeof(heap_block);
    if (heap_block_size < (1 << 20))
      heap_block_size *= 2;
    size_t block = want > heap_block_size ? want : heap_block_size;
    heap_block *b = static_cast<heap_block *>(malloc(block));
    if (b == nullptr)
      quorvel_out_of_memory();
    b->prev = heap_blocks;
    heap_blocks = b;
    heap_next = reinterpret_cast<char *>(b) + sizeof(heap_block);
    heap_end = reinterpret_cast<char *>(b) + block;
  }
  void *r = heap_next;
  heap_next += size;
  return r;
}

char *quorvel_strndup(const char *s, size_t n)
{
  char *r = static_cast<char *>(quorvel_alloc(n + 1));
  if (n != 0)
    memcpy(r, s, n);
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
    quorvel_capture_out->append(out_buf, n);
  } else if (!write_all(STDOUT_FILENO, out_buf, n)) {
    quorvel_error("error writing to the standard output: %s", strerror(errno));
    quorvel_exit(2);
  }
}

void out_write(const char *s, size_t n)
{
  if (sizeof out_buf - out_len < n) {
    out_flush();
    if (n > sizeof out_buf) {
      size_t chunk = sizeof out_buf;
      for (; n > chunk; s += chunk, n -= chunk) {
        memcpy(out_buf, s, chunk);
        out_len = chunk;
        out_flush();
      }
    }
  }
  memcpy(out_buf + out_len, s, n);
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
    quorvel_capture_err->append(s, n);
    quorvel_capture_err->push_back('\n');
    return;
  }
  char small[512];
  char *line = n < sizeof small ? small : static_cast<char *>(malloc(n + 1));
  if (line == nullptr) {  // still say it, in two writes
    write_all(STDERR_FILENO, s, n);
    write_all(STDERR_FILENO, "\n", 1);
    return;
  }
  memcpy(line, s, n);
  line[n] = '\n';
  write_all(STDERR_FILENO, line, n + 1);
  if (line != small)
    free(line);
}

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

void verror(const char *format, va_list ap)
{
  char small[512];
  va_list again;
  va_copy(again, ap);
  int n = vsnprintf(small, sizeof small, format, ap);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    err_line(small, static_cast<size_t>(n));
  } else {
    char *big = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
    if (big == nullptr)
      quorvel_out_of_memory();
    vsnprintf(big, static_cast<size_t>(n) + 1, format, again);
    err_line(big, static_cast<size_t>(n));
    free(big);
  }
  va_end(again);
}

}  // namespace

void quorvel_error(const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  verror(format, ap);
  va_end(ap);
}

void quorvel_fatal(const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  verror(format, ap);
  va_end(ap);
  quorvel_exit(1);
}

// ---------------------------------------------------------------------------
// The set

void quorvel_init(t_anim_set *a, const char *source_file_name)
{
  *a = t_anim_set{};
  a->source_file_name = quorvel_strndup(source_file_name, strlen(source_file_name));
  anim_current = nullptr;
}

int quorvel_check(t_anim_set *a)
{
  bool failed = false;
  auto fail = [&failed](const char *msg) {
    quorvel_error("%s", msg);
    failed = true;
  };
  if (a->symbol_name == nullptr)
    fail("SymbolName not defined!");
  if (a->picture_size_pixels_x == 0 || a->picture_size_pixels_y == 0)
    fail("PictureSizePixels not (properly) defined!");
  if (a->picture_size_bytes == 0)
    fail("PictureSizeBytes not defined!");
  if (a->picture_bpp == 0)
    fail("PictureBPP not defined!");
  if (a->positions_data == nullptr)
    fail("No Position defined. Need at least one!");
  if (a->boundingboxes_data == nullptr)
    fail("No BoundingBox defined. Need at least one!");
  if (a->anims_data == nullptr)
    fail("No Animation defined. Need at least one, or this file is worthless...");

  // Up to 48 bits: three 16-bit factors.
  uint64_t bits = uint64_t{a->picture_size_pixels_x} * a->picture_size_pixels_y * a->picture_bpp;
  if (bits / 8 != a->picture_size_bytes)
    fail("PictureSizeBytes does not correspond to PictureSizePixels*PictureBPP!");

  // Every count and offset the header and table hold must fit in 16 bits.
  uint64_t num_anims = static_cast<uint64_t>(list_size(a->anims_data));
  uint64_t num_positions = static_cast<uint64_t>(list_size(a->positions_data));
  uint64_t num_boxes = static_cast<uint64_t>(list_size(a->boundingboxes_data));
  uint64_t positions_offset = 10 + 2 * num_anims;
  uint64_t boxes_offset = positions_offset + 2 * num_positions;
  uint64_t last_entry = 0;
  if (a->anims_data != nullptr) {
    const t_anim *last = static_cast<const t_anim *>(a->anims_data->last->elem);
    last_entry = boxes_offset + 8 * num_boxes + last->pointer;
  }
  if (num_positions > 65535 || num_boxes > 65535 || positions_offset > 65535 ||
      boxes_offset > 65535 || last_entry > 65535)
    fail("Animation set too large: a 16-bit offset or count exceeds 65535!");

  if (failed) {
    quorvel_error("Quitting due to at least one error.");
    return 1;
  }
  return 0;
}

// Fixes the offset of every section, and starts counting written bytes.
static void quorvel_layout(t_anim_set *a)
{
  a->anims_offsets_offset = 10;
  a->anims_num = static_cast<u32>(list_size(a->anims_data));
  a->positions_offset = a->anims_offsets_offset + 2 * a->anims_num;
  a->positions_num = static_cast<u32>(list_size(a->positions_data));
  a->boundingboxes_offset = a->positions_offset + 2 * a->positions_num;
  a->boundingboxes_num = static_cast<u32>(list_size(a->boundingboxes_data));
  a->anims_offset = a->boundingboxes_offset + 8 * a->boundingboxes_num;
  a->output_pos = 0;
}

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
  memcpy(q, s.data(), s.size());
  return q + s.size();
}

inline char *put_int(char *q, long v) { return std::to_chars(q, q + 24, v).ptr; }

inline char *put_indent(char *q)
{
  int n = encode_shift_v > 0 ? encode_shift_v : 0;
  memset(q, ' ', static_cast<size_t>(n));
  return q + n;
}

inline char *put_bytes(char *q, int value, int size)
{
  anim_set.output_pos += static_cast<u32>(size);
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
  q = put_indent(q);
  commit(put(q, text));
}

// An indented comment line, then an indented line of `size` bytes of `value`.
void value_line(std::string_view comment, int value, int size)
{
  char *q = reserve(max_line);
  q = put(put_indent(q), comment);
  q = put_bytes(put_indent(q), value, size);
  *q++ = '\n';
  commit(q);
}

void marker()
{
  char *q = put(put_indent(reserve(max_line)), "//---- Byte ");
  u32 pos = anim_set.output_pos;
  for (u32 d = 1000; d > 1 && pos < d; d /= 10)
    *q++ = '0';
  q = put_int(q, static_cast<long>(pos));
  commit(put(q, " ----\n"));
}

// The input path inside the banner comment. A path must not be able to end
// the comment, either with "*/" or by a line splice that hides one from the
// eye, so "*/" is written as "*\/" and line breaks as "\n" and "\r". "/*"
// becomes "/\*" too: harmless, but -Wcomment would reject it.
void banner_path(const char *path)
{
  for (const char *s = path; *s != '\0'; s++) {
    bool pair = s != path && ((s[-1] == '*' && s[0] == '/') || (s[-1] == '/' && s[0] == '*'));
    if (pair)
      out_char('\\');
    if (*s == '\n')
      out_write("\\n", 2);
    else if (*s == '\r')
      out_write("\\r", 2);
    else
      out_char(*s);
  }
}

void write_header(const t_anim_set *a)
{
  marker();
  char *q = put(put_indent(reserve(max_line)), "// Picture Size (");
  q = put(put_int(q, a->picture_size_bytes), " bytes)\n");
  q = put_bytes(put_indent(q), a->picture_size_bytes, 2);
  *q++ = '\n';
  commit(q);
  value_line("// Positions Data Size\n", static_cast<int>(a->positions_num), 2);
  value_line("// Positions Data Offset\n", static_cast<int>(a->positions_offset), 2);
  value_line("// Bounding Boxes Data Size\n", static_cast<int>(a->boundingboxes_num), 2);
  value_line("// Bounding Boxes Data Offset\n", static_cast<int>(a->boundingboxes_offset), 2);
  out_char('\n');
}

void write_offsets(const t_anim_set *a)
{
  marker();
  line("// Animations Offsets\n");
  encode_shift_v += 2;
  long k = 0;
  for (const t_list *n = a->anims_data; n != nullptr; n = n->next, k++) {
    const t_anim *anim = static_cast<const t_anim *>(n->elem);
    char *q = put(put_indent(reserve(max_line)), "// Animation ");
    q = put(put_int(q, k), " Offset\n");
    q = put_bytes(put_indent(q), static_cast<int>(a->anims_offset + anim->pointer), 2);
    *q++ = '\n';
    commit(q);
  }
  encode_shift_v -= 2;
  out_char('\n');
}

void write_positions(const t_anim_set *a)
{
  marker();
  line("// Positions Data\n");
  encode_shift_v += 2;
  for (const t_list *n = a->positions_data; n != nullptr; n = n->next) {
    const t_position *pos = static_cast<const t_position *>(n->elem);
    char *q = put(put_indent(reserve(max_line)), "// Position Data ");
    q = put(put_int(q, pos->index), "\n");
    q = put(put_int(put_indent(q), pos->x), ", ");
    q = put(put_int(q, pos->y), ",\n");
    commit(q);
    anim_set.output_pos += 2;
  }
  encode_shift_v -= 2;
  out_char('\n');
}

void box_pair(s16 first, s16 second, std::string_view name)
{
  char *q = put_indent(reserve(max_line));
  q = put_bytes(q, first, 2);
  q = put_bytes(q, second, 2);
  q = put(put_int(put(q, "\t// ("), first >> 4), ".0,");
  q = put(put_int(q, second >> 4), ".0)\t(");
  commit(put(put(q, name), ")\n"));
}

void write_boxes(const t_anim_set *a)
{
  marker();
  line("// Bounding Boxes Data\n");
  encode_shift_v += 2;
  for (const t_list *n = a->boundingboxes_data; n != nullptr; n = n->next) {
    const t_boundingbox *box = static_cast<const t_boundingbox *>(n->elem);
    char *q = put(put_indent(reserve(max_line)), "// Bounding Box Data ");
    commit(put(put_int(q, box->index), "\n"));
    s16 v[4];
    quorvel_box_values(box, a->picture_size_pixels_x, v);
    box_pair(v[0], v[1], "No flip");
    box_pair(v[2], v[3], "X flip");
  }
  encode_shift_v -= 2;
  out_char('\n');
}

void write_frame(long n, const t_anim_frame *f)
{
  char *q = put(put_indent(reserve(max_line)), "// Frame ");
  q = put(put_int(q, n), " -> Delay ");
  q = put(put_int(q, f->delay), ", Picture ");
  q = put_int(q, f->i_picture);
  if (f->i_offset != 0)
    q = put_int(put(q, ", Offset "), f->i_offset);
  if (f->i_boundingbox != 0)
    q = put_int(put(q, ", BoundingBox "), f->i_boundingbox);
  *q++ = '\n';
  q = put(put_int(put_indent(q), f->delay), ", ");
  q = put(put_int(q, f->i_picture), ", ");
  q = put(put_int(q, f->i_offset), ", ");
  q = put(put_int(q, f->i_boundingbox), ",\n");
  commit(q);
  anim_set.output_pos += 4;
}

void write_anims(const t_anim_set *a)
{
  marker();
  line("// Animations Data\n");
  encode_shift_v += 2;
  long k = 0;
  for (const t_list *n = a->anims_data; n != nullptr; n = n->next, k++) {
    const t_anim *anim = static_cast<const t_anim *>(n->elem);
    char *q = put(put_indent(reserve(max_line)), "// Animation ");
    commit(put(put_int(q, k), "\n"));
    encode_shift_v += 2;
    line("// Next (Anim/Frame)\n");
    q = put(put_int(put_indent(reserve(max_line)), anim->next_anim), ", ");
    commit(put(put_int(q, anim->next_frame), ",\n"));
    anim_set.output_pos += 2;
    long i = 0;
    for (const t_list *f = anim->frames; f != nullptr; f = f->next, i++)
      write_frame(i, static_cast<const t_anim_frame *>(f->elem));
    line("// Frames End\n");
    line("0,\n");
    anim_set.output_pos += 1;
    encode_shift_v -= 2;
    if (n->next != nullptr)
      out_char('\n');
  }
  encode_shift_v -= 2;
  marker();
}

}  // namespace

void encode(int value, int size)
{
  for (; size > 0; size--) {  // a byte at a time: `size` has no bound here
    commit(put_bytes(reserve(6), value, 1));
    value >>= 8;
  }
}

int quorvel_print(t_anim_set *a)
{
  if (quorvel_check(a) != 0)
    return 1;
  out_text("/*\n** Animation Data\n** Generated from \"");
  banner_path(a->source_file_name);
  out_text("\" by Quorvel\n*/\n\nconst u8\t\t");
  out_text(a->symbol_name);
  out_text("_set[] __attribute__((aligned(4))) =\n{\n");

  quorvel_layout(a);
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
  yyin = nullptr;
  encode_shift_v = 0;
  out_len = 0;
  yylex_reset();
  while (heap_blocks != nullptr) {
    heap_block *prev = heap_blocks->prev;
    free(heap_blocks);
    heap_blocks = prev;
  }
  heap_next = heap_end = nullptr;
  heap_block_size = 1 << 16;
}

int quorvel_run_string(const char *name, std::string_view input)
{
  quorvel_reset();
  yylex_set_input(input);
  jmp_buf trap;
  jmp_buf *outer = quorvel_exit_trap;
  quorvel_exit_trap = &trap;
  int r = setjmp(trap);
  if (r == 0) {
    quorvel_init(&anim_set, name);
    yyparse();
    quorvel_exit(quorvel_print(&anim_set) != 0 ? 1 : 0);
  }
  quorvel_exit_trap = outer;
  return r - 1;
}

int quorvel_main(int argc, char **argv)
{
  prepare_streams();
  if (argc <= 1) {
    const char *name = argc == 1 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "quorvel";
    out_text("Syntax: ");
    out_text(name);
    out_text(" <file.a>\n");
    quorvel_exit(0);
  }
  yyin = fopen(argv[1], "rt");
  if (yyin == nullptr) {
    // The form of perror(argv[1]): no prefix when the path is empty.
    if (argv[1][0] == '\0')
      quorvel_error("%s", strerror(errno));
    else
      quorvel_error("%s: %s", argv[1], strerror(errno));
    quorvel_exit(1);
  }
  quorvel_init(&anim_set, argv[1]);
  yyparse();
  quorvel_exit(quorvel_print(&anim_set) != 0 ? 1 : 0);
}

#ifndef QUORVEL_NO_MAIN
int main(int argc, char **argv) { return quorvel_main(argc, argv); }
#endif
