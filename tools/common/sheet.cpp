// SPDX-License-Identifier: Zlib
// The sprite-sheet reader: nlohmann-json's SAX parser over the file's bytes,
// a recorder that keeps only the members the import reads (each with where
// it is written), then plain checks over what was kept. Whatever else the
// file holds is parsed and skipped, never built, so the memory follows the
// members read, not the file.
#include "sheet.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// ---- Where the lexer is ----------------------------------------------------

// The lexer's input: the file's bytes. The SAX events carry no place: the
// recorder reads how far the lexer has read from the copy the lexer holds
// (noted in `*home` as the lexer takes it), and a value's first byte is
// found back from there (see string_start).
struct sheet_input {
  using char_type = char;
  const char *p, *end;
  const sheet_input **home;
  sheet_input(const char *p_, const char *end_, const sheet_input **home_) : p(p_), end(end_), home(home_)
  {
    *home = this;
  }
  sheet_input(sheet_input &&o) noexcept : p(o.p), end(o.end), home(o.home) { *home = this; }
  sheet_input(const sheet_input &) = delete;
  sheet_input &operator=(const sheet_input &) = delete;
  sheet_input &operator=(sheet_input &&) = delete;
  std::char_traits<char>::int_type get_character()
  {
    if (p == end)
      return std::char_traits<char>::eof();
    return (unsigned char)*p++;
  }
};

// The lexer's buffer for the bytes of a string or a number. std::string's
// push_back is a call per byte, the lexer's largest cost after its own
// loop; here a byte is a compare and a store. The lexer converts numbers
// from the buffer as a C string: data() ends it with a NUL, for which
// there is always room.
struct token_text {
  using value_type = char;
  std::vector<char> bytes = std::vector<char>(256);
  char *last = bytes.data(), *limit = bytes.data() + bytes.size() - 1;
  token_text() = default;
  token_text(const token_text &) = delete;
  token_text &operator=(const token_text &) = delete;
  void push_back(char c)
  {
    if (last == limit)
      grow();
    *last++ = c;
  }
  // Out of the way of the byte's path, which then needs no registers saved.
#if defined(__GNUC__)
  __attribute__((noinline))
#endif
  void grow()
  {
    size_t n = (size_t)(last - bytes.data());
    bytes.resize(2 * bytes.size());
    last = bytes.data() + n;
    limit = bytes.data() + bytes.size() - 1;
  }
  void clear() { last = bytes.data(); }
  size_t size() const { return (size_t)(last - bytes.data()); }
  const char *data()
  {
    *last = 0;
    return bytes.data();
  }
  std::string_view view() const { return {bytes.data(), size()}; }
};

// nlohmann-json's JSON parser with that buffer. Its sax_parse also holds
// the binary formats' readers, which need a whole std::string: the JSON
// parser is made here as sax_parse makes it.
using sax_json = nlohmann::basic_json<std::map, std::vector, token_text>;
using json_parser = nlohmann::detail::parser<sax_json, sheet_input>;

// The bytes a JSON number is written with, by a table: a number's first
// byte is found back over them.
struct number_bytes {
  bool in[256] = {};
  constexpr number_bytes()
  {
    for (const char *c = "0123456789-+.eE"; *c; c++)
      in[(unsigned char)*c] = true;
  }
};
constexpr number_bytes number_table;
bool number_byte(char c) { return number_table.in[(unsigned char)c]; }

// ---- What is kept ----------------------------------------------------------

// The members the import reads, as places in the file's tree.
enum member : uint8_t {
  m_root, m_frames, m_frame, m_filename, m_rect, m_x, m_y, m_w, m_h, m_rotated, m_trimmed, m_sprite_source,
  m_source_size, m_duration, m_meta, m_image, m_tags, m_tag, m_name, m_from, m_to, m_direction, m_repeat, m_slices,
  m_slice, m_keys, m_key, m_key_frame, m_bounds, m_pivot, m_layers, m_layer, m_skip
};

struct member_name {
  std::string_view key;
  member m;
};

constexpr member_name root_members[] = {{"frames", m_frames}, {"meta", m_meta}};
constexpr member_name meta_members[] = {
    {"image", m_image}, {"frameTags", m_tags}, {"slices", m_slices}, {"layers", m_layers}};
constexpr member_name tag_members[] = {
    {"name", m_name}, {"from", m_from}, {"to", m_to}, {"direction", m_direction}, {"repeat", m_repeat}};
constexpr member_name slice_members[] = {{"name", m_name}, {"keys", m_keys}};
constexpr member_name layer_members[] = {{"name", m_name}};
constexpr member_name key_members[] = {{"frame", m_key_frame}, {"bounds", m_bounds}, {"pivot", m_pivot}};

template <size_t n>
member find_member(const member_name (&names)[n], std::string_view key)
{
  for (const member_name &m : names)
    if (key.size() == m.key.size() && key[0] == m.key[0] && std::memcmp(key.data(), m.key.data(), key.size()) == 0)
      return m.m;
  return m_skip;
}

// Whether `key` is `name`: a compare of known length, which the compiler
// does in line.
template <size_t n>
bool named(std::string_view key, const char (&name)[n])
{
  return key.size() == n - 1 && std::memcmp(key.data(), name, n - 1) == 0;
}

// A frame's members, every frame of the sheet: by length first.
member frame_member(std::string_view key)
{
  switch (key.size()) {
  case 5:
    return named(key, "frame") ? m_rect : m_skip;
  case 7:
    return named(key, "rotated") ? m_rotated : named(key, "trimmed") ? m_trimmed : m_skip;
  case 8:
    return named(key, "filename") ? m_filename : named(key, "duration") ? m_duration : m_skip;
  case 10:
    return named(key, "sourceSize") ? m_source_size : m_skip;
  case 16:
    return named(key, "spriteSourceSize") ? m_sprite_source : m_skip;
  default:
    return m_skip;
  }
}

member rect_member(std::string_view key)
{
  if (key.size() != 1)
    return m_skip;
  switch (key[0]) {
  case 'x':
    return m_x;
  case 'y':
    return m_y;
  case 'w':
    return m_w;
  case 'h':
    return m_h;
  default:
    return m_skip;
  }
}

// The member `key` of an object kept as `parent`, or m_skip.
member child_of(member parent, std::string_view key)
{
  switch (parent) {
  case m_root:
    return find_member(root_members, key);
  case m_frames:  // the hash form: every member a frame
    return m_frame;
  case m_frame:
    return frame_member(key);
  case m_rect:
  case m_sprite_source:
  case m_source_size:
  case m_bounds:
  case m_pivot:
    return rect_member(key);
  case m_meta:
    return find_member(meta_members, key);
  case m_tag:
    return find_member(tag_members, key);
  case m_slice:
    return find_member(slice_members, key);
  case m_key:
    return find_member(key_members, key);
  case m_layer:
    return find_member(layer_members, key);
  default:
    return m_skip;
  }
}

// The elements of an array kept as `parent`, or m_skip.
member element_of(member parent)
{
  switch (parent) {
  case m_frames:
    return m_frame;
  case m_tags:
    return m_tag;
  case m_slices:
    return m_slice;
  case m_keys:
    return m_key;
  case m_layers:
    return m_layer;
  default:
    return m_skip;
  }
}

static_assert(m_skip < 64, "a bit per member in a level");

enum kind : uint8_t { k_null, k_boolean, k_integer, k_huge, k_real, k_string, k_array, k_object };

// The kinds whose contents are kept; anything else in such a place is kept
// as it is written, for the message that refuses it.
bool kept_inside(member m, kind k)
{
  switch (m) {
  case m_frames:
    return k == k_array || k == k_object;
  case m_tags:
  case m_slices:
  case m_keys:
  case m_layers:
    return k == k_array;
  case m_root:
  case m_frame:
  case m_rect:
  case m_sprite_source:
  case m_source_size:
  case m_meta:
  case m_tag:
  case m_slice:
  case m_key:
  case m_layer:
  case m_bounds:
  case m_pivot:
    return k == k_object;
  default:
    return false;
  }
}

constexpr uint32_t none = UINT32_MAX;

// One value kept: in the file's order, a container before its contents.
struct node {
  uint32_t at, end;  // its bytes in the file (a sheet is less than 4 GiB)
  int32_t integer;  // k_integer (any whole number past an int is k_huge); k_boolean: 0 or 1
  uint32_t next;  // the node after its contents
  uint32_t text, text_size;  // a string's, or a hash-form frame's key, in the pool
  member m;
  kind k;
};

// The nodes, in blocks that stay where they are: a growing sheet is never
// copied, and the memory still follows the values kept.
struct node_store {
  static constexpr uint32_t block = 1024;
  std::vector<std::unique_ptr<node[]>> blocks;
  uint32_t count = 0;
  node &operator[](uint32_t i) { return blocks[i / block][i % block]; }
  const node &operator[](uint32_t i) const { return blocks[i / block][i % block]; }
  uint32_t size() const { return count; }
  bool empty() const { return count == 0; }
  node *room = nullptr, *room_end = nullptr;  // the last block's free part
  // A node at the end, to be filled in.
  node &add()
  {
    if (room == room_end)
      add_block();
    count++;
    return *room++;
  }
  void add_block()
  {
    blocks.emplace_back(new node[block]);
    room = blocks.back().get();
    room_end = room + block;
  }
};

// A sheet nests a few levels; a deeper text is refused.
constexpr size_t max_depth = 64;

// An open array or object.
struct level {
  member m;  // m_skip: not kept
  bool object;
  node *kept;  // its node, or null (the nodes stay where they are)
  member next;  // the member the next value is
  uint32_t pending_key, pending_key_size;  // its key, for the hash form's frames
  uint64_t members;  // the members read given so far, a bit each
  size_t n_keys;  // and how many other keys
  std::vector<std::string> keys;  // its keys so far
  // Past a few keys, an open-addressed table of indices into `keys` (a
  // power of two, at most half full; none where free).
  std::vector<uint32_t> table;
};

uint64_t hash_of(std::string_view s)
{
  uint64_t h = 1469598103934665603u;
  for (unsigned char c : s)
    h = (h ^ c) * 1099511628211u;
  return h;
}

// Whether `k` is a key of `l` already; if not it becomes one.
bool seen_key(level &l, std::string_view k)
{
  constexpr size_t few = 16;
  if (l.n_keys < few) {
    for (size_t i = 0; i < l.n_keys; i++) {
      const std::string &o = l.keys[i];
      if (o.size() == k.size() && (k.empty() || (o[0] == k[0] && std::memcmp(o.data(), k.data(), k.size()) == 0)))
        return true;
    }
  } else {
    if (2 * (l.n_keys + 1) > l.table.size()) {
      l.table.assign(std::max<size_t>(64, 4 * l.table.size()), none);
      for (size_t i = 0; i < l.n_keys; i++) {
        size_t slot = hash_of(l.keys[i]) & (l.table.size() - 1);
        while (l.table[slot] != none)
          slot = (slot + 1) & (l.table.size() - 1);
        l.table[slot] = (uint32_t)i;
      }
    }
    size_t slot = hash_of(k) & (l.table.size() - 1);
    for (; l.table[slot] != none; slot = (slot + 1) & (l.table.size() - 1))
      if (l.keys[l.table[slot]] == k)
        return true;
    l.table[slot] = (uint32_t)l.n_keys;
  }
  if (l.n_keys < l.keys.size())
    l.keys[l.n_keys] = k;
  else
    l.keys.emplace_back(k);
  l.n_keys++;
  return false;
}

enum problem { no_problem, not_json, too_deep, key_twice };

// The recorder's calls run for every value of the file: in line in the
// parser, their rare paths out of its way.
#if defined(__GNUC__)
#define SHEET_HOT __attribute__((always_inline)) inline
#define SHEET_COLD __attribute__((noinline, cold))
#else
#define SHEET_HOT inline
#define SHEET_COLD
#endif

// The SAX handler nlohmann-json requires: it records, nothing more.
struct recorder {
  const char *begin, *end;
  const sheet_input *input = nullptr;  // the lexer's
  node_store nodes;
  std::string pool;
  std::vector<level> levels;  // room for max_depth: `top` stays put
  size_t depth = 0;
  level *top = nullptr;  // levels[depth - 1]
  // Past an element of the wrong kind the reading only checks the syntax:
  // that element is refused anyway, and nothing more is kept.
  bool stopped = false;
  problem trouble = no_problem;
  size_t trouble_at = 0;
  std::string trouble_key;

  // Past the last byte the lexer has read.
  const char *reach() const { return input->p; }
  size_t here() const { return (size_t)(reach() - begin); }

  // The first byte of the string whose closing quote was read last, `size`
  // bytes once read: written without escapes, it is as long. A quote inside
  // a string is escaped, and none is before a string's opening quote.
  size_t string_start(size_t size) const
  {
    const char *q = reach() - 2 - (ptrdiff_t)std::min(size, (size_t)(here() - 2));
    if (*q == '"' && (q == begin || q[-1] != '\\'))
      return (size_t)(q - begin);
    return string_start();
  }

  // The same, found back from the closing quote.
  size_t string_start() const
  {
    const char *q = reach() - 1;
    for (;;) {
      q--;
      if (*q == '"') {
        size_t slashes = 0;
        while (q - 1 - (ptrdiff_t)slashes >= begin && q[-1 - (ptrdiff_t)slashes] == '\\')
          slashes++;
        if (slashes % 2 == 0)
          return (size_t)(q - begin);
      }
    }
  }

  // What the value about to be read is, from its parent.
  SHEET_HOT member next_member() const { return top ? top->next : m_root; }

  // Keeps a value as `m`, or returns null.
  SHEET_HOT node *keep_as(member m, kind k, size_t at, size_t end)
  {
    if (m == m_skip || stopped)
      return nullptr;
    if ((m == m_frame || m == m_tag || m == m_slice || m == m_key) && k != k_object)
      stopped = true;
    node &n = nodes.add();
    n.at = (uint32_t)at;
    n.end = (uint32_t)end;
    n.integer = 0;
    n.next = nodes.size();
    n.text = none;
    n.text_size = 0;
    n.m = m;
    n.k = k;
    if (top && top->m == m_frames && top->object) {
      n.text = top->pending_key;
      n.text_size = top->pending_key_size;
    }
    return &n;
  }

  SHEET_HOT bool scalar(kind k, size_t at, int32_t value)
  {
    if (node *n = keep_as(next_member(), k, at, here()))
      n->integer = value;
    return true;
  }

  SHEET_HOT bool number(kind k, int32_t value)
  {
    member m = next_member();
    if (m == m_skip || stopped)
      return true;
    // The lexer has read the byte after the number, unless the text ends
    // there.
    const char *e = reach();
    if (!number_byte(e[-1]))
      e--;
    const char *a = e;
    while (a > begin && number_byte(a[-1]))
      a--;
    if (node *n = keep_as(m, k, (size_t)(a - begin), (size_t)(e - begin)))
      n->integer = value;
    return true;
  }

  SHEET_HOT bool open(bool object)
  {
    size_t at = here() - 1;
    if (depth >= max_depth)
      return too_deep_at(at);
    kind k = object ? k_object : k_array;
    member m = next_member();
    node *kept = keep_as(m, k, at, at);
    if (!kept || !kept_inside(m, k))
      m = m_skip;
    if (levels.size() <= depth)
      levels.emplace_back();
    level &l = levels[depth++];
    l.m = m;
    l.object = object;
    l.kept = kept;
    l.next = object ? m_skip : element_of(m);
    l.members = 0;
    l.n_keys = 0;
    if (!l.table.empty())
      l.table.clear();
    top = &l;
    return true;
  }

  SHEET_COLD bool too_deep_at(size_t at)
  {
    trouble = too_deep;
    trouble_at = at;
    return false;
  }

  SHEET_HOT bool close()
  {
    level &l = *top;
    if (l.kept) {
      l.kept->end = (uint32_t)here();
      l.kept->next = nodes.size();
    }
    --depth;
    top = depth > 0 ? &levels[depth - 1] : nullptr;
    return true;
  }

  // nlohmann-json's SAX interface.
  SHEET_HOT bool null() { return scalar(k_null, here() - 4, 0); }
  SHEET_HOT bool boolean(bool b) { return scalar(k_boolean, here() - (b ? 4 : 5), b); }
  // Every whole number the import reads is an int: the others are
  // refused as written.
  SHEET_HOT bool number_integer(int64_t v) { return v >= INT_MIN ? number(k_integer, (int32_t)v) : number(k_huge, 0); }
  SHEET_HOT bool number_unsigned(uint64_t v) { return v <= INT_MAX ? number(k_integer, (int32_t)v) : number(k_huge, 0); }
  bool number_float(double, const token_text &) { return number(k_real, 0); }
  SHEET_HOT bool string(token_text &t)
  {
    member m = next_member();
    if (m == m_skip || stopped)
      return true;
    return kept_string(m, t.view());
  }
  bool kept_string(member m, std::string_view s)
  {
    if (node *n = keep_as(m, k_string, string_start(s.size()), here())) {
      n->text = (uint32_t)pool.size();
      n->text_size = (uint32_t)s.size();
      pool += s;
    }
    return true;
  }
  bool binary(std::vector<uint8_t> &) { return true; }
  SHEET_HOT bool start_object(size_t) { return open(true); }
  SHEET_HOT bool end_object() { return close(); }
  SHEET_HOT bool start_array(size_t) { return open(false); }
  SHEET_HOT bool end_array() { return close(); }
  // A key given twice: a frame of the hash form would be lost without a
  // word. A member the import reads has one name in its object, so a bit
  // tells whether it came before; other keys are compared as text.
  SHEET_HOT bool key(token_text &t)
  {
    std::string_view k = t.view();
    level &l = *top;
    if (l.m != m_skip && l.m != m_frames) {
      member m = child_of(l.m, k);
      if (m != m_skip) {
        uint64_t bit = uint64_t{1} << m;
        if ((l.members & bit) != 0)
          return twice(k);
        l.members |= bit;
        l.next = m;
        return true;
      }
    }
    return other_key(l, k);
  }
  SHEET_COLD bool twice(std::string_view k)
  {
    trouble = key_twice;
    trouble_at = string_start();
    trouble_key = k;
    return false;
  }
  // A key the import does not read, or a frame's in the hash form.
  bool other_key(level &l, std::string_view k)
  {
    if (seen_key(l, k))
      return twice(k);
    if (l.m == m_skip)
      return true;
    l.next = child_of(l.m, k);
    if (l.m == m_frames && !stopped) {
      l.pending_key = (uint32_t)pool.size();
      l.pending_key_size = (uint32_t)k.size();
      pool += k;
    }
    return true;
  }
  bool parse_error(size_t position, const std::string &, const nlohmann::detail::exception &e)
  {
    trouble = not_json;
    trouble_at = position == 0 ? 0 : position - 1;
    // A number too large for a double is written right: the mistake is
    // the number, from its first digit.
    if (std::strstr(e.what(), "number overflow")) {
      const char *a = begin + std::min(trouble_at, (size_t)(end - begin));
      while (a > begin && number_byte(a[-1]))
        a--;
      trouble_at = (size_t)(a - begin);
    }
    return false;
  }
};

bool parse_json(recorder *r, const char *end)
{
  bool parsed = json_parser(sheet_input(r->begin, end, &r->input), nullptr, true, false).sax_parse(r, true);
  r->input = nullptr;  // gone with the parser
  return parsed;
}

// ---- Messages --------------------------------------------------------------

// A string as JSON writes it, for a key in a path or a message.
std::string json_string(const char *s, size_t n)
{
  std::string out = "\"";
  for (size_t i = 0; i < n; i++) {
    unsigned char c = (unsigned char)s[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20) {
      const char digits[] = "0123456789abcdef";
      out += "\\u00";
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

struct checker {
  const char *text;
  const recorder &r;
  quorvel_sheet *s;
  std::string *why;
};

// A JSON path, made into text only for a message: a base and up to two
// member names after it.
struct jpath {
  const std::string &base;
  const char *a, *b;
  jpath(const std::string &base_, const char *a_ = nullptr, const char *b_ = nullptr) : base(base_), a(a_), b(b_) {}
  jpath(const char *a_) : base(no_base), a(*a_ ? a_ : nullptr), b(nullptr) {}
  static const std::string no_base;
};
const std::string jpath::no_base;

std::string text_of(const jpath &p)
{
  std::string t = p.base;
  for (const char *k : {p.a, p.b})
    if (k) {
      if (!t.empty())
        t += '.';
      t += k;
    }
  return t;
}

// The path of member `key` of the object at `p`.
jpath member_path(const jpath &p, const char *key) { return p.a ? jpath(p.base, p.a, key) : jpath(p.base, key); }

bool fail(checker &c, size_t at, const jpath &path, const std::string &what)
{
  *c.why = quorvel_sheet_error(*c.s, at, text_of(path), what);
  return false;
}

// A value as it is written, on one line and cut short.
std::string shown(const checker &c, const node &n)
{
  std::string out;
  for (size_t i = n.at; i < n.end && out.size() <= 40; i++) {
    char ch = c.text[i];
    if (ch == '\n' || ch == '\r' || ch == '\t') {
      // White space that spans lines is one space; inside a string these
      // are escaped, so a raw one is never a string's.
      while (!out.empty() && out.back() == ' ')
        out.pop_back();
      while (i + 1 < n.end && (c.text[i + 1] == ' ' || c.text[i + 1] == '\n' || c.text[i + 1] == '\r' ||
                               c.text[i + 1] == '\t'))
        i++;
      out += ' ';
    } else {
      out += ch;
    }
  }
  if (out.size() > 40)
    out = out.substr(0, 37) + "...";
  return out;
}

bool fail_found(checker &c, const node &n, const jpath &path, std::string_view expected)
{
  return fail(c, n.at, path, "expected " + std::string(expected) + ", found " + shown(c, n));
}

const node &at(const checker &c, uint32_t i) { return c.r.nodes[i]; }

// The member `m` of the object node `i`, or none.
uint32_t member_of(const checker &c, uint32_t i, member m)
{
  const node &o = at(c, i);
  if (o.k != k_object)
    return none;
  for (uint32_t j = i + 1; j < o.next; j = at(c, j).next)
    if (at(c, j).m == m)
      return j;
  return none;
}

std::string text_of(const checker &c, const node &n) { return c.r.pool.substr(n.text, n.text_size); }

// A whole number in [lo, hi]; `what` names it in the message.
bool get_int(checker &c, uint32_t i, const jpath &path, long long lo, long long hi, std::string_view what, int *out)
{
  const node &n = at(c, i);
  if (n.k != k_integer || n.integer < lo || n.integer > hi)
    return fail_found(c, n, path, what);
  *out = (int)n.integer;
  return true;
}

bool get_member_int(checker &c, uint32_t object, const jpath &path, member m, const char *key, long long lo,
                    long long hi, std::string_view what, int *out, size_t *place = nullptr)
{
  uint32_t v = member_of(c, object, m);
  if (v == none)
    return fail(c, at(c, object).at, path, std::string("missing \"") + key + "\"");
  if (place)
    *place = at(c, v).at;
  return get_int(c, v, member_path(path, key), lo, hi, what, out);
}

bool get_object(checker &c, uint32_t i, const jpath &path)
{
  return at(c, i).k == k_object || fail_found(c, at(c, i), path, "an object");
}

// {x, y, w, h}; `with_place` false reads only {w, h}.
bool get_rect(checker &c, uint32_t object, const std::string &path, member m, const char *key, bool with_place,
              long long lo_xy, quorvel_sheet_rect *out, size_t *place)
{
  uint32_t v = member_of(c, object, m);
  jpath p(path, key);
  if (v == none)
    return fail(c, at(c, object).at, path, std::string("missing \"") + key + "\"");
  *place = at(c, v).at;
  if (!get_object(c, v, p))
    return false;
  out->x = out->y = 0;
  if (with_place && (!get_member_int(c, v, p, m_x, "x", lo_xy, INT_MAX, "a whole number", &out->x) ||
                     !get_member_int(c, v, p, m_y, "y", lo_xy, INT_MAX, "a whole number", &out->y)))
    return false;
  return get_member_int(c, v, p, m_w, "w", 0, INT_MAX, "a whole number, 0 or more", &out->w) &&
         get_member_int(c, v, p, m_h, "h", 0, INT_MAX, "a whole number, 0 or more", &out->h);
}

bool get_bool(checker &c, uint32_t object, const std::string &path, member m, const char *key, bool *out,
              size_t *place)
{
  uint32_t v = member_of(c, object, m);
  *out = false;
  *place = at(c, object).at;
  if (v == none)
    return true;
  *place = at(c, v).at;
  if (at(c, v).k != k_boolean)
    return fail_found(c, at(c, v), jpath(path, key), "true or false");
  *out = at(c, v).integer != 0;
  return true;
}

bool read_frame(checker &c, uint32_t i, const std::string &path, quorvel_sheet_frame *f)
{
  f->path = path;
  f->at = at(c, i).at;
  f->rotated_at = f->sprite_source_at = f->source_size_at = f->duration_at = f->at;
  size_t trimmed_at;
  if (!get_object(c, i, path) || !get_rect(c, i, path, m_rect, "frame", true, 0, &f->frame, &f->frame_at) ||
      !get_bool(c, i, path, m_rotated, "rotated", &f->rotated, &f->rotated_at) ||
      !get_bool(c, i, path, m_trimmed, "trimmed", &f->trimmed, &trimmed_at))
    return false;
  // Packers that neither trim nor time leave these out.
  f->sprite_source = {0, 0, f->frame.w, f->frame.h};
  if (member_of(c, i, m_sprite_source) != none &&
      !get_rect(c, i, path, m_sprite_source, "spriteSourceSize", true, 0, &f->sprite_source, &f->sprite_source_at))
    return false;
  // Without sourceSize the picture is as large as spriteSourceSize reaches.
  long long reach_w = (long long)f->sprite_source.x + f->sprite_source.w,
            reach_h = (long long)f->sprite_source.y + f->sprite_source.h;
  quorvel_sheet_rect size = {0, 0, (int)std::min<long long>(reach_w, INT_MAX), (int)std::min<long long>(reach_h, INT_MAX)};
  if (uint32_t ss = member_of(c, i, m_source_size); ss != none) {
    if (!get_rect(c, i, path, m_source_size, "sourceSize", false, 0, &size, &f->source_size_at))
      return false;
    if (size.w < 1 || size.h < 1)
      return fail_found(c, at(c, ss), path + ".sourceSize", "a size of 1 x 1 or more");
  } else if (reach_w > INT_MAX || reach_h > INT_MAX) {
    return fail(c, f->sprite_source_at, path + ".spriteSourceSize",
                "the picture would reach " + std::to_string(reach_w) + " x " + std::to_string(reach_h) +
                    " and no \"sourceSize\" says otherwise: beyond any size a sheet holds");
  } else if (size.w < 1 || size.h < 1) {
    // Without sourceSize the picture is what spriteSourceSize or the frame
    // reaches: nothing at all is no picture.
    return fail(c, f->frame_at, path + ".frame",
                "the picture is " + std::to_string(size.w) + " x " + std::to_string(size.h) +
                    " and no \"sourceSize\" says otherwise: a picture is 1 x 1 or more");
  }
  f->source_w = size.w;
  f->source_h = size.h;
  f->duration_ms = 0;
  if (uint32_t d = member_of(c, i, m_duration); d != none) {
    f->duration_at = at(c, d).at;
    return get_int(c, d, jpath(path, "duration"), 1, INT_MAX, "a positive number", &f->duration_ms);
  }
  return true;
}

// The common frame at once: one pass over its members, every value of its
// kind and in range. Anything else is left to read_frame, which says what
// is wrong; what both accept they read alike.
static_assert(m_y == m_x + 1 && m_w == m_x + 2 && m_h == m_x + 3, "a rectangle's members in a row");

bool quick_rect(const checker &c, uint32_t i, bool with_place, quorvel_sheet_rect *out)
{
  const node &o = at(c, i);
  if (o.k != k_object)
    return false;
  int32_t v[4];
  unsigned present = 0;
  for (uint32_t j = i + 1; j < o.next; j = at(c, j).next) {
    const node &n = at(c, j);
    unsigned k = (unsigned)(n.m - m_x);
    if (k >= 4 || n.k != k_integer)
      return false;
    v[k] = n.integer;
    present |= 1u << k;
  }
  if (with_place ? present != 15 || v[0] < 0 || v[1] < 0 : (present & 12) != 12)
    return false;
  if (v[2] < 0 || v[3] < 0)
    return false;
  *out = {with_place ? v[0] : 0, with_place ? v[1] : 0, v[2], v[3]};
  return true;
}

static_assert(m_filename < m_duration && m_rect < m_duration && m_rotated < m_duration && m_trimmed < m_duration &&
                  m_sprite_source < m_duration && m_source_size < m_duration,
              "a frame's members below m_duration");

bool quick_frame(const checker &c, uint32_t i, bool read_filename, quorvel_sheet_frame *f)
{
  const node &o = at(c, i);
  if (o.k != k_object)
    return false;
  uint32_t of[m_duration + 1];
  unsigned present = 0;
  for (uint32_t j = i + 1; j < o.next; j = at(c, j).next) {
    member m = at(c, j).m;
    if (m > m_duration)
      return false;
    of[m] = j;
    present |= 1u << m;
  }
  auto has = [&](member m) { return (present >> m & 1) != 0; };
  f->at = o.at;
  f->rotated_at = f->sprite_source_at = f->source_size_at = f->duration_at = f->at;
  if (!has(m_rect) || !quick_rect(c, of[m_rect], true, &f->frame))
    return false;
  f->frame_at = at(c, of[m_rect]).at;
  f->rotated = f->trimmed = false;
  if (has(m_rotated)) {
    const node &n = at(c, of[m_rotated]);
    if (n.k != k_boolean)
      return false;
    f->rotated = n.integer != 0;
    f->rotated_at = n.at;
  }
  if (has(m_trimmed)) {
    const node &n = at(c, of[m_trimmed]);
    if (n.k != k_boolean)
      return false;
    f->trimmed = n.integer != 0;
  }
  f->sprite_source = {0, 0, f->frame.w, f->frame.h};
  if (has(m_sprite_source)) {
    if (!quick_rect(c, of[m_sprite_source], true, &f->sprite_source))
      return false;
    f->sprite_source_at = at(c, of[m_sprite_source]).at;
  }
  quorvel_sheet_rect size;
  if (has(m_source_size)) {
    if (!quick_rect(c, of[m_source_size], false, &size))
      return false;
    f->source_size_at = at(c, of[m_source_size]).at;
  } else {
    long long reach_w = (long long)f->sprite_source.x + f->sprite_source.w,
              reach_h = (long long)f->sprite_source.y + f->sprite_source.h;
    if (reach_w > INT_MAX || reach_h > INT_MAX)
      return false;
    size = {0, 0, (int)reach_w, (int)reach_h};
  }
  if (size.w < 1 || size.h < 1)
    return false;
  f->source_w = size.w;
  f->source_h = size.h;
  f->duration_ms = 0;
  if (has(m_duration)) {
    const node &n = at(c, of[m_duration]);
    if (n.k != k_integer || n.integer < 1)
      return false;
    f->duration_ms = n.integer;
    f->duration_at = n.at;
  }
  if (read_filename && has(m_filename) && at(c, of[m_filename]).k == k_string)
    f->name.assign(c.r.pool, at(c, of[m_filename]).text, at(c, of[m_filename]).text_size);
  return true;
}

// "frames[12]" without the temporaries of std::to_string and +.
void index_path(std::string *out, size_t k)
{
  char digits[24];
  char *d = std::end(digits);
  *--d = ']';
  do
    *--d = (char)('0' + k % 10);
  while ((k /= 10) != 0);
  out->assign("frames[");
  out->append(d, (size_t)(std::end(digits) - d));
}

bool read_frames(checker &c, uint32_t root, quorvel_sheet *s)
{
  uint32_t frames = member_of(c, root, m_frames);
  s->frames_at = at(c, root).at;
  if (frames == none)
    return fail(c, at(c, root).at, "frames", "missing: the file has no \"frames\"");
  s->frames_at = at(c, frames).at;
  const node &fs = at(c, frames);
  if (fs.k != k_array && fs.k != k_object)
    return fail_found(c, fs, "frames", "an array or an object");
  size_t n = 0;
  for (uint32_t i = frames + 1; i < fs.next; i = at(c, i).next)
    n++;
  s->frames.reserve(n);
  size_t k = 0;
  for (uint32_t i = frames + 1; i < fs.next; i = at(c, i).next, k++) {
    quorvel_sheet_frame &f = s->frames.emplace_back();
    if (fs.k == k_array) {
      index_path(&f.path, k);
      if (quick_frame(c, i, true, &f))
        continue;
      f = quorvel_sheet_frame{};
      index_path(&f.path, k);
      if (!read_frame(c, i, f.path, &f))
        return false;
      if (uint32_t n = member_of(c, i, m_filename); n != none && at(c, n).k == k_string)
        f.name = text_of(c, at(c, n));
    } else {
      // The member's key names the frame; a "filename" inside is not read.
      f.name = text_of(c, at(c, i));
      f.path = "frames[" + json_string(f.name.data(), f.name.size()) + "]";
      if (quick_frame(c, i, false, &f))
        continue;
      std::string name = std::move(f.name), path = std::move(f.path);
      f = quorvel_sheet_frame{};
      f.name = std::move(name);
      if (!read_frame(c, i, path, &f))
        return false;
    }
  }
  if (s->frames.empty())
    return fail(c, fs.at, "frames", "no frame");
  return true;
}

bool get_string(checker &c, uint32_t object, const std::string &path, member m, const char *key, std::string *out,
                size_t *place = nullptr)
{
  uint32_t v = member_of(c, object, m);
  if (v == none)
    return fail(c, at(c, object).at, path, std::string("missing \"") + key + "\"");
  if (place)
    *place = at(c, v).at;
  if (at(c, v).k != k_string)
    return fail_found(c, at(c, v), jpath(path, key), "a string");
  *out = text_of(c, at(c, v));
  return true;
}

bool read_tag(checker &c, uint32_t i, const std::string &path, int n_frames, quorvel_sheet_tag *t)
{
  t->path = path;
  t->at = t->name_at = t->from_at = t->to_at = t->repeat_at = at(c, i).at;
  if (!get_object(c, i, path) || !get_string(c, i, path, m_name, "name", &t->name, &t->name_at))
    return false;
  // A tag may name frames the sheet no longer has (the artist deleted
  // them): the import leaves it out with a warning.
  (void)n_frames;
  const char *frame = "a frame number, 0 or more";
  if (!get_member_int(c, i, path, m_from, "from", 0, INT_MAX, frame, &t->from, &t->from_at) ||
      !get_member_int(c, i, path, m_to, "to", 0, INT_MAX, frame, &t->to, &t->to_at))
    return false;
  if (t->to < t->from)
    return fail(c, t->to_at, path + ".to",
                "expected a frame from " + std::to_string(t->from) + " (\"from\") on, found " + std::to_string(t->to));
  t->direction = sheet_forward;
  if (uint32_t d = member_of(c, i, m_direction); d != none) {
    static const char *const names[] = {"forward", "reverse", "pingpong", "pingpong_reverse"};
    const char *expected = "\"forward\", \"reverse\", \"pingpong\" or \"pingpong_reverse\"";
    if (at(c, d).k != k_string)
      return fail_found(c, at(c, d), path + ".direction", expected);
    std::string s = text_of(c, at(c, d));
    size_t k = 0;
    while (k < 4 && s != names[k])
      k++;
    if (k == 4)
      return fail_found(c, at(c, d), path + ".direction", expected);
    t->direction = (quorvel_sheet_direction)k;
  }
  // The editor writes the count as a string of digits; a number is taken too.
  t->repeat = 0;
  if (uint32_t rep = member_of(c, i, m_repeat); rep != none) {
    t->repeat_at = at(c, rep).at;
    const char *expected = "a count of 0 or more";
    if (at(c, rep).k == k_string) {
      std::string s = text_of(c, at(c, rep));
      long long n = 0;
      if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
        return fail_found(c, at(c, rep), path + ".repeat", expected);
      for (char ch : s)
        n = n * 10 + (ch - '0');
      t->repeat = (int)n;
    } else if (!get_int(c, rep, path + ".repeat", 0, INT_MAX, expected, &t->repeat)) {
      return false;
    }
  }
  return true;
}

bool read_slice(checker &c, uint32_t i, const std::string &path, int n_frames, quorvel_sheet_slice *sl)
{
  sl->path = path;
  sl->at = at(c, i).at;
  if (!get_object(c, i, path) || !get_string(c, i, path, m_name, "name", &sl->name))
    return false;
  uint32_t keys = member_of(c, i, m_keys);
  if (keys == none)
    return fail(c, sl->at, path, "missing \"keys\"");
  const node &ks = at(c, keys);
  if (ks.k != k_array || ks.next == keys + 1)
    return fail_found(c, ks, path + ".keys", "an array of one key or more");
  size_t n = 0;
  for (uint32_t k = keys + 1; k < ks.next; k = at(c, k).next, n++) {
    quorvel_sheet_slice_key key{};
    key.path = path + ".keys[" + std::to_string(n) + "]";
    key.at = key.frame_at = key.pivot_at = at(c, k).at;
    // The keys' order and frames matter only for the slices the import
    // reads: it checks those.
    (void)n_frames;
    if (!get_object(c, k, key.path) ||
        !get_member_int(c, k, key.path, m_key_frame, "frame", 0, INT_MAX, "a frame number, 0 or more", &key.frame,
                        &key.frame_at) ||
        !get_rect(c, k, key.path, m_bounds, "bounds", true, INT_MIN, &key.bounds, &key.bounds_at))
      return false;
    if (uint32_t p = member_of(c, k, m_pivot); p != none) {
      std::string pp = key.path + ".pivot";
      key.pivot_at = at(c, p).at;
      const char *whole = "a whole number";
      if (!get_object(c, p, pp) || !get_member_int(c, p, pp, m_x, "x", INT_MIN, INT_MAX, whole, &key.pivot_x) ||
          !get_member_int(c, p, pp, m_y, "y", INT_MIN, INT_MAX, whole, &key.pivot_y))
        return false;
      key.has_pivot = true;
    }
    sl->keys.push_back(key);
  }
  return true;
}

bool read_meta(checker &c, uint32_t root, quorvel_sheet *s)
{
  uint32_t meta = member_of(c, root, m_meta);
  s->tags_at = s->image_at = at(c, root).at;
  if (meta == none)
    return true;
  s->tags_at = s->image_at = at(c, meta).at;
  if (!get_object(c, meta, "meta"))
    return false;
  if (uint32_t image = member_of(c, meta, m_image); image != none) {
    s->image_at = at(c, image).at;
    if (at(c, image).k != k_string)
      return fail_found(c, at(c, image), "meta.image", "a string");
    s->image = text_of(c, at(c, image));
  }
  int n = (int)s->frames.size();
  if (uint32_t tags = member_of(c, meta, m_tags); tags != none) {
    s->tags_at = at(c, tags).at;
    const node &ts = at(c, tags);
    if (ts.k != k_array)
      return fail_found(c, ts, "meta.frameTags", "an array");
    size_t k = 0;
    for (uint32_t i = tags + 1; i < ts.next; i = at(c, i).next, k++) {
      quorvel_sheet_tag t{};
      if (!read_tag(c, i, "meta.frameTags[" + std::to_string(k) + "]", n, &t))
        return false;
      s->tags.push_back(std::move(t));
    }
  }
  if (uint32_t slices = member_of(c, meta, m_slices); slices != none) {
    const node &ss = at(c, slices);
    if (ss.k != k_array)
      return fail_found(c, ss, "meta.slices", "an array");
    size_t k = 0;
    for (uint32_t i = slices + 1; i < ss.next; i = at(c, i).next, k++) {
      quorvel_sheet_slice sl{};
      if (!read_slice(c, i, "meta.slices[" + std::to_string(k) + "]", n, &sl))
        return false;
      s->slices.push_back(std::move(sl));
    }
  }
  // The layers' names tell a sheet whose layers were exported apart; they
  // are read for nothing else, so a list that is not as the editor writes
  // it is passed over rather than refused.
  if (uint32_t layers = member_of(c, meta, m_layers); layers != none && at(c, layers).k == k_array) {
    for (uint32_t i = layers + 1; i < at(c, layers).next; i = at(c, i).next) {
      if (at(c, i).k != k_object)
        continue;
      if (uint32_t name = member_of(c, i, m_name); name != none && at(c, name).k == k_string)
        s->layers.push_back(text_of(c, at(c, name)));
    }
  }
  return true;
}

std::string message(const quorvel_sheet &s, size_t at, const char *kind, const std::string &path,
                    const std::string &what)
{
  return quorvel_sheet_where(s, at) + ": " + kind + ": " + (path.empty() ? "" : path + ": ") + what;
}

}  // namespace

std::string quorvel_sheet_where(const quorvel_sheet &s, size_t at)
{
  size_t line = 1, start = 0;
  if (!s.lines.empty()) {
    size_t k = (size_t)(std::upper_bound(s.lines.begin(), s.lines.end(), at) - s.lines.begin());
    line = k == 0 ? 1 : k;
    start = k == 0 ? 0 : s.lines[k - 1];
  }
  return s.file + ":" + std::to_string(line) + ":" + std::to_string(at - start + 1);
}

std::string quorvel_sheet_error(const quorvel_sheet &s, size_t at, const std::string &path, const std::string &what)
{
  return message(s, at, "error", path, what);
}

std::string quorvel_sheet_warning(const quorvel_sheet &s, size_t at, const std::string &path,
                                  const std::string &what)
{
  return message(s, at, "warning", path, what);
}

bool quorvel_sheet_parse(const char *name, const char *text, size_t size, quorvel_sheet *sheet, std::string *why)
{
  *sheet = quorvel_sheet{};
  sheet->file = name;
  sheet->lines.push_back(0);
  for (const char *p = text, *e = text + size; (p = (const char *)std::memchr(p, '\n', (size_t)(e - p))); p++)
    sheet->lines.push_back((size_t)(p + 1 - text));

  // Places are kept in 32 bits: no sprite sheet comes near 4 GiB.
  if (size >= UINT32_MAX) {
    *why = std::string(name) + ": " + std::to_string(size) + " bytes, too large for a sprite sheet";
    return false;
  }
  recorder r;
  r.begin = text;
  r.end = text + size;
  r.levels.reserve(max_depth);
  bool parsed = parse_json(&r, text + size);
  // The parser takes a NUL for the end of the text: one after the
  // document is not JSON (one inside it has already been refused).
  if (parsed && r.trouble == no_problem) {
    if (const char *nul = (const char *)std::memchr(text, 0, size)) {
      parsed = false;
      r.trouble = not_json;
      r.trouble_at = (size_t)(nul - text);
    }
  }
  checker c{text, r, sheet, why};
  if (!parsed || r.trouble != no_problem) {
    switch (r.trouble) {
    case too_deep:
      fail(c, r.trouble_at, "", "nested more than " + std::to_string(max_depth) + " deep: this is not a sprite sheet");
      break;
    case key_twice:
      fail(c, r.trouble_at, "",
           "the key " + json_string(r.trouble_key.data(), r.trouble_key.size()) + " is given twice in one object");
      break;
    default:
      fail(c, std::min(r.trouble_at, size), "",
           r.trouble_at >= size ? "not valid JSON (the text ends too early)" : "not valid JSON");
    }
  } else if (r.nodes.empty() || r.nodes[0].k != k_object) {
    fail_found(c, r.nodes.empty() ? node{} : r.nodes[0], "", "an object with \"frames\"");
  } else if (read_frames(c, 0, sheet) && read_meta(c, 0, sheet)) {
    return true;
  }
  std::string file = std::move(sheet->file);
  *sheet = quorvel_sheet{};
  sheet->file = std::move(file);
  return false;
}

bool quorvel_sheet_read(const char *path, quorvel_sheet *sheet, std::string *why)
{
  *sheet = quorvel_sheet{};
#ifdef _WIN32
  int fd = _open(path, _O_RDONLY | _O_BINARY);
#else
  int fd = open(path, O_RDONLY | O_CLOEXEC);
#endif
  if (fd < 0) {
    *why = std::string(path) + ": " + std::strerror(errno);
    return false;
  }
  // Read straight into the text: the size the file says it has, grown by
  // halves past it (a pipe, a file that grows). Its bytes are not cleared
  // first: each is read before it is looked at.
  std::unique_ptr<char[]> text;
  size_t text_size = 0;
  size_t room = 4096;
#ifndef _WIN32
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && (uint64_t)st.st_size < UINT32_MAX)
    room = (size_t)st.st_size + 1;  // the end is seen without growing
#endif
  size_t used = 0;
  int err = 0;
  for (;;) {
    if (used == text_size) {
      size_t grown = used + std::max(room, used / 2);
      std::unique_ptr<char[]> more(new char[grown]);
      if (used > 0)
        std::memcpy(more.get(), text.get(), used);
      text = std::move(more);
      text_size = grown;
    }
#ifdef _WIN32
    int n = _read(fd, text.get() + used, (unsigned)(text_size - used));
#else
    ssize_t n = read(fd, text.get() + used, text_size - used);
#endif
    if (n > 0) {
      used += (size_t)n;
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      err = errno;
      break;
    }
  }
#ifdef _WIN32
  _close(fd);
#else
  close(fd);
#endif
  if (err != 0) {
    *why = std::string(path) + ": " + std::strerror(err);
    return false;
  }
  return quorvel_sheet_parse(path, text.get(), used, sheet, why);
}
