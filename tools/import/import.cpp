// SPDX-License-Identifier: Zlib
// The mapping from an editor's sprite sheet to a description. Everything is
// checked before a line is written, so a sheet either gives a whole
// description that compiles or one message.
#include "import.h"
#include "paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>

#include "quorvel_api.h"

namespace {

constexpr int max_delay = 255;  // a frame's delay is one byte
constexpr int max_index = 255;  // and so are its picture, position and box

struct import_error {
  const quorvel_sheet *s;
  std::string *why;
};

// One message at the place of the value at fault.
bool fail(import_error &e, size_t at, const std::string &path, const std::string &what)
{
  *e.why = quorvel_sheet_error(*e.s, at, path, what);
  return false;
}

// Text from the sheet in a comment: printable ASCII as it is, the rest as
// \xHH, cut short, so that no character of it can end the comment or be
// taken for anything else.
std::string comment_text(const std::string &s)
{
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); i++) {
    unsigned char c = (unsigned char)s[i];
    if (out.size() > 80) {
      out += "...";
      break;
    }
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += (char)c;
    } else {
      // By hand: printf would cost quorvel-set, which imports in process,
      // one more import at every start.
      const char digits[] = "0123456789abcdef";
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out + "\"";
}

// A tag's name as the animation's name, the comment after its number:
// as written (UTF-8 included), control characters as blanks so that it
// stays on its line, no blank at either end, at most 255 bytes, cut where
// a character begins.
std::string name_text(const std::string &s)
{
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    unsigned char c = (unsigned char)s[i];
    out += c < 0x20 || c == 0x7f ? ' ' : (char)c;
  }
  size_t from = 0, to = out.size();
  while (from < to && out[from] == ' ')
    from++;
  while (to > from && out[to - 1] == ' ')
    to--;
  out = out.substr(from, to - from);
  if (out.size() > 255) {
    size_t end = 255;
    while (end > 0 && ((unsigned char)out[end] & 0xc0) == 0x80)
      end--;
    out.resize(end);
  }
  return out;
}

const char *direction_name(quorvel_sheet_direction d)
{
  switch (d) {
  case sheet_forward:
    return "forward";
  case sheet_reverse:
    return "reverse";
  case sheet_pingpong:
    return "pingpong";
  case sheet_pingpong_reverse:
    return "pingpong_reverse";
  }
  return "forward";
}

// One animation to write: the sheet's frames in the order they are shown.
struct import_anim {
  const quorvel_sheet_tag *tag;  // null: the whole sheet, no tag
  std::vector<int> frames;
  bool loops;
};

// The frames a tag shows: one pass when it loops, else every sweep of its
// repeat count. A ping-pong sweep leaves out the frame the previous sweep
// ended on; a looping ping-pong also leaves out the frame the loop starts
// again with.
std::vector<int> tag_frames(const quorvel_sheet_tag &t)
{
  std::vector<int> up, down, out;
  for (int i = t.from; i <= t.to; i++)
    up.push_back(i);
  down.assign(up.rbegin(), up.rend());
  bool pingpong = t.direction == sheet_pingpong || t.direction == sheet_pingpong_reverse;
  bool backwards_first = t.direction == sheet_reverse || t.direction == sheet_pingpong_reverse;
  const std::vector<int> &first = backwards_first ? down : up;
  const std::vector<int> &second = backwards_first ? up : down;
  if (!pingpong) {
    for (int k = 0; k < std::max(1, t.repeat); k++)
      out.insert(out.end(), first.begin(), first.end());
    return out;
  }
  out = first;
  if (t.repeat == 0) {
    if (second.size() > 2)
      out.insert(out.end(), second.begin() + 1, second.end() - 1);
    return out;
  }
  for (int k = 1; k < t.repeat; k++) {
    const std::vector<int> &sweep = k % 2 ? second : first;
    out.insert(out.end(), sweep.begin() + 1, sweep.end());
  }
  return out;
}

// The picture a sheet frame shows.
int picture_of(const quorvel_import_options &o, int frame)
{
  return o.pictures.empty() ? frame : o.pictures[static_cast<size_t>(frame)];
}

// Ticks of `ms` milliseconds, to the nearest tick, halves up.
int64_t ticks_of(int64_t ms, const quorvel_import_options &o)
{
  unsigned __int128 t = (unsigned __int128)ms * (unsigned __int128)o.tick_ms_den;
  unsigned __int128 n = (unsigned __int128)o.tick_ms_num;
  return (int64_t)((2 * t + n) / (2 * n));
}

// The slice named `name`, or null.
bool find_slice(import_error &e, const quorvel_sheet &s, const std::string &name, const quorvel_sheet_slice **out)
{
  *out = nullptr;
  for (size_t i = 0; i < s.slices.size(); i++) {
    if (s.slices[i].name != name)
      continue;
    if (*out)
      return fail(e, s.slices[i].at, s.slices[i].path,
                  "a second slice named " + comment_text(name) + ": which one is meant is not clear");
    *out = &s.slices[i];
  }
  return true;
}

// The key that applies at `frame`: the last one from that frame or before.
const quorvel_sheet_slice_key *key_at(const quorvel_sheet_slice *sl, int frame)
{
  const quorvel_sheet_slice_key *k = nullptr;
  if (sl)
    for (const quorvel_sheet_slice_key &key : sl->keys)
      if (key.frame <= frame)
        k = &key;
  return k;
}

// Frame numbers as a short list: "frames 0-3, 7".
std::string frame_list(const std::vector<int> &frames)
{
  std::string out = frames.size() == 1 ? "frame " : "frames ";
  for (size_t i = 0; i < frames.size();) {
    size_t j = i;
    while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1)
      j++;
    if (i > 0)
      out += ", ";
    out += std::to_string(frames[i]);
    if (j > i) {  // appended one by one: g++ 12 warns falsely on "-" + string here
      out += j == i + 1 ? ", " : "-";
      out += std::to_string(frames[j]);
    }
    i = j + 1;
  }
  return out;
}

// A statement, and its comment in a column of its own.
void add_line(std::string *t, const std::string &text, const std::string &comment)
{
  *t += text;
  if (!comment.empty())
    *t += std::string(text.size() + 2 > 24 ? 2 : 24 - text.size(), ' ') + "// " + comment;
  *t += '\n';
}

// Each distinct value once, in the order of the frames that first use it.
template <class V>
struct distinct_values {
  std::vector<V> values;
  std::vector<std::vector<int>> users;  // the sheet frames using each
  std::map<int, int> of_frame;  // sheet frame -> index
};

// Notes that `frame` uses `v`; false when `v` is new and there are already
// 256 values, as many as a frame's byte can name.
template <class V>
bool add_value(distinct_values<V> *d, const V &v, int frame)
{
  size_t i = std::find(d->values.begin(), d->values.end(), v) - d->values.begin();
  if (i == d->values.size()) {
    if (i > max_index)
      return false;
    d->values.push_back(v);
    d->users.emplace_back();
  }
  d->users[i].push_back(frame);
  d->of_frame[frame] = (int)i;
  return true;
}

struct xy {
  int x, y;
  bool operator==(const xy &) const = default;
};

// The statements of the positions or the boxes, numbered by place, each
// with the frames that use it.
void add_values(std::string *t, const char *keyword, const distinct_values<xy> &d)
{
  for (size_t i = 0; i < d.values.size(); i++)
    add_line(t,
             std::string(keyword) + " " + std::to_string(i) + " " + std::to_string(d.values[i].x) + " " +
                 std::to_string(d.values[i].y),
             frame_list(d.users[i]));
}

}  // namespace

std::string quorvel_import_symbol_of(const std::string &file)
{
  // A sheet named the Windows way is taken apart that way everywhere.
  std::string base(path_split(file, path_style_of(file)).stem);
  std::string out;
  for (char c : base) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    out += ok ? c : '_';
  }
  // Names that start with a digit or an underscore, or are one of the
  // description's keywords, are made plain.
  if (out.empty() || (out[0] >= '0' && out[0] <= '9') || out[0] == '_' || !quorvel_import_bad_symbol(out).empty())
    out = "sheet_" + out;
  return out;
}

std::string quorvel_import_bad_symbol(const std::string &name)
{
  if (name.empty())
    return "a symbol cannot be empty";
  for (size_t i = 0; i < name.size(); i++) {
    char c = name[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9'))
      return "a symbol is letters, digits and '_', not starting with a digit";
  }
  size_t n;
  const quorvel_statement_spec *table = quorvel_statement_table(&n);
  for (size_t i = 0; i < n; i++)
    if (name == table[i].keyword)
      return "\"" + name + "\" is a keyword of the description";
  if (name == "End")
    return "\"End\" is a keyword of the description";
  return "";
}

bool quorvel_import_decimal(const char *text, int64_t *num, int64_t *den)
{
  int64_t n = 0, d = 1;
  int digits = 0, decimals = -1;
  for (const char *p = text; *p; p++) {
    if (*p == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (*p < '0' || *p > '9' || digits >= 12 || decimals >= 6)
      return false;
    n = n * 10 + (*p - '0');
    digits++;
    if (decimals >= 0) {
      decimals++;
      d *= 10;
    }
  }
  if (digits == 0 || n == 0)
    return false;
  int64_t g = std::gcd(n, d);
  *num = n / g;
  *den = d / g;
  return true;
}

bool quorvel_import_sheet(const quorvel_sheet &s, const quorvel_import_options &o, std::string *description,
                          std::string *why)
{
  import_error e{&s, why};
  description->clear();
  std::string symbol = o.symbol.empty() ? quorvel_import_symbol_of(o.file) : o.symbol;
  if (std::string bad = quorvel_import_bad_symbol(symbol); !bad.empty())
    return fail(e, 0, "", "cannot take " + comment_text(symbol) + " as the symbol: " + bad);
  if (s.frames.empty())
    return fail(e, s.frames_at, "frames", "no frame");

  // Every picture is cut from the sheet the same way: all of one size, as
  // drawn. A rotated or trimmed picture would need a game's converter that
  // undoes it.
  const quorvel_sheet_frame &f0 = s.frames[0];
  for (const quorvel_sheet_frame &f : s.frames) {
    if (f.source_w != f0.source_w || f.source_h != f0.source_h)
      return fail(e, f.source_size_at, f.path + ".sourceSize",
                  "expected " + std::to_string(f0.source_w) + " x " + std::to_string(f0.source_h) + " as " + f0.path +
                      ", found " + std::to_string(f.source_w) + " x " + std::to_string(f.source_h) +
                      ": the pictures of a set are all of one size");
    if (f.rotated)
      return fail(e, f.rotated_at, f.path + ".rotated", "the picture is rotated in the sheet: export the sheet without rotation");
    const quorvel_sheet_rect &in = f.sprite_source;
    if (in.x != 0 || in.y != 0 || in.w != f.source_w || in.h != f.source_h)
      return fail(e, f.sprite_source_at, f.path + ".spriteSourceSize",
                  "the picture is trimmed to " + std::to_string(in.w) + " x " + std::to_string(in.h) + " at " +
                      std::to_string(in.x) + "," + std::to_string(in.y) + " of " + std::to_string(f.source_w) + " x " +
                      std::to_string(f.source_h) +
                      ": export the sheet without trimming, so that every picture is whole");
    if (f.frame.w != f.source_w || f.frame.h != f.source_h)
      return fail(e, f.frame_at, f.path + ".frame",
                  "the picture is " + std::to_string(f.frame.w) + " x " + std::to_string(f.frame.h) +
                      " in the sheet, not " + std::to_string(f.source_w) + " x " + std::to_string(f.source_h) +
                      ": export the sheet without trimming, so that every picture is whole");
    if (f.duration_ms <= 0)
      return fail(e, f.at, f.path, "missing \"duration\": the sheet gives no time for this frame");
  }
  // The set stores each side in 16 bits; within them the size in bits
  // cannot overflow.
  if (f0.source_w > 65535 || f0.source_h > 65535)
    return fail(e, f0.source_size_at, f0.path + ".sourceSize",
                "a picture of " + std::to_string(f0.source_w) + " x " + std::to_string(f0.source_h) +
                    " pixels: PictureSizePixels holds sides up to 65535");
  int64_t bits = (int64_t)f0.source_w * f0.source_h * o.bpp;
  if (o.bpp < 1 || bits % 8 != 0 || bits / 8 > 65535)
    return fail(e, f0.source_size_at, f0.path + ".sourceSize",
                std::to_string(f0.source_w) + " x " + std::to_string(f0.source_h) + " pixels at " +
                    std::to_string(o.bpp) + " bits are " +
                    (bits % 8 ? "not a whole number of bytes" : std::to_string(bits / 8) + " bytes") +
                    ": PictureSizeBytes holds a whole number of bytes up to 65535");

  // The animations: the tags asked for, in the sheet's order, or the whole
  // sheet.
  std::vector<import_anim> anims;
  for (const std::string &name : o.tags) {
    bool found = false;
    for (const quorvel_sheet_tag &t : s.tags)
      found = found || t.name == name;
    if (!found) {
      std::string names;
      for (const quorvel_sheet_tag &t : s.tags)
        names += (names.empty() ? "" : ", ") + comment_text(t.name);
      return fail(e, s.tags_at, "meta.frameTags",
                  "no tag named " + comment_text(name) +
                      (names.empty() ? " (the sheet has no tag)" : " (the tags: " + names + ")"));
    }
  }
  for (const quorvel_sheet_tag &t : s.tags) {
    if (!o.tags.empty() && std::find(o.tags.begin(), o.tags.end(), t.name) == o.tags.end())
      continue;
    // Each frame takes 4 bytes of the set: a count beyond what it holds is
    // refused before the frames are listed.
    if ((int64_t)(t.to - t.from + 1) * std::max(1, t.repeat) > 65535 / 4)
      return fail(e, t.repeat_at, t.path + ".repeat",
                  "the tag would play " + std::to_string(t.to - t.from + 1) + " frames " + std::to_string(t.repeat) +
                      " times, more frames than a set holds");
    anims.push_back({&t, tag_frames(t), t.repeat == 0});
  }
  if (anims.empty()) {
    import_anim all{nullptr, {}, true};
    for (int i = 0; i < (int)s.frames.size(); i++)
      all.frames.push_back(i);
    anims.push_back(all);
  }
  if (anims.size() > max_index)
    return fail(e, anims[max_index].tag->at, anims[max_index].tag->path,
                "a set holds up to 255 animations: this is the 256th (import some with --tag)");

  // The frames shown, in the sheet's order; each is a picture of the game.
  std::vector<int> used;
  for (const import_anim &a : anims)
    used.insert(used.end(), a.frames.begin(), a.frames.end());
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  if (!o.pictures.empty() && o.pictures.size() != s.frames.size())
    return fail(e, s.frames_at, "frames", "the pictures are given for " + std::to_string(o.pictures.size()) + " frames, not " +
                                 std::to_string(s.frames.size()));
  for (int frame : used)
    if (picture_of(o, frame) > max_index)
      return fail(e, s.frames[frame].at, s.frames[frame].path,
                  "frame " + std::to_string(frame) + " is beyond the pictures a frame can name (0 to 255)");

  // Positions: the picture placed at minus the origin's pivot, so that the
  // pivot is the sprite's origin. Boxes: the box slice's left and right
  // edges, in picture coordinates.
  const quorvel_sheet_slice *origin, *box;
  if (!find_slice(e, s, o.origin_slice, &origin) || !find_slice(e, s, o.box_slice, &box))
    return false;
  distinct_values<xy> positions;
  distinct_values<xy> boxes;
  for (int frame : used) {
    xy p{0, 0};
    if (const quorvel_sheet_slice_key *k = key_at(origin, frame)) {
      if (!k->has_pivot)
        return fail(e, k->at, k->path, "the slice " + comment_text(origin->name) + " has no pivot: give it one in the editor");
      int64_t x = -((int64_t)k->bounds.x + k->pivot_x), y = -((int64_t)k->bounds.y + k->pivot_y);
      if (x < -128 || x > 127 || y < -128 || y > 127)
        return fail(e, k->pivot_at, k->path + ".pivot",
                    "the picture would be placed at " + std::to_string(x) + " " + std::to_string(y) +
                        " from the pivot, beyond a position's -128 to 127");
      p = {(int)x, (int)y};
    }
    if (!add_value(&positions, p, frame))
      return fail(e, key_at(origin, frame)->at, key_at(origin, frame)->path, "a set holds up to 256 positions: this is the 257th");
    // In picture coordinates, or counted from the origin: shifted by where
    // the picture is placed.
    const quorvel_sheet_slice_key *k = key_at(box, frame);
    if (k && k->bounds.w < 1)
      return fail(e, k->bounds_at, k->path + ".bounds.w", "expected a width of 1 or more, found 0");
    int64_t shift = o.boxes_from_origin ? p.x : 0;
    int64_t x1 = (k ? k->bounds.x : 0) + shift;
    int64_t x2 = (k ? (int64_t)k->bounds.x + k->bounds.w : f0.source_w) - 1 + shift;
    if (x1 < -128 || x2 > 127) {
      std::string columns = "columns " + std::to_string(x1) + " to " + std::to_string(x2) +
                            (o.boxes_from_origin ? " from the origin" : "") + ", beyond a box edge's -128 to 127";
      if (k)
        return fail(e, k->bounds_at, k->path + ".bounds", "the box spans " + columns);
      return fail(e, f0.source_size_at, f0.path + ".sourceSize",
                  "a box of the picture's whole width spans " + columns + ": give the frame a box with the slice " +
                      comment_text(o.box_slice));
    }
    xy b{(int)x1, (int)x2};
    if (!add_value(&boxes, b, frame))
      return fail(e, key_at(box, frame)->at, key_at(box, frame)->path, "a set holds up to 256 bounding boxes: this is the 257th");
  }

  // Delays: each frame ends at the tick nearest to its end in the sheet's
  // time, counted from the animation's start, but lasts a tick at least; a
  // frame longer than 255 ticks is shown as several.
  struct out_frame {
    int picture, delay;
    int ms;  // 0 for a frame that continues the one before
    int parts;  // how many frames show this sheet frame
    int64_t ticks;
  };
  std::vector<std::vector<out_frame>> timed(anims.size());
  size_t set_size = 10 + 2 * anims.size() + 2 * positions.values.size() + 8 * boxes.values.size();
  for (size_t k = 0; k < anims.size(); k++) {
    int64_t ms = 0, end = 0;
    for (int frame : anims[k].frames) {
      int d = s.frames[frame].duration_ms;
      ms += d;
      int64_t ticks = std::max(end + 1, ticks_of(ms, o)) - end;
      end += ticks;
      int64_t parts = (ticks + max_delay - 1) / max_delay;
      if (set_size + 4 * (timed[k].size() + parts) > 65535)
        return fail(e, s.frames[frame].duration_at, s.frames[frame].path + ".duration",
                    std::to_string(d) + " ms are " + std::to_string(ticks) +
                        " ticks: the set would be more than the 65535 bytes its offsets reach");
      for (int64_t part = 0; part < parts; part++) {
        int delay = (int)std::min<int64_t>(max_delay, ticks - part * max_delay);
        timed[k].push_back({frame, delay, part == 0 ? d : 0, (int)parts, ticks});
      }
    }
    set_size += 3 + 4 * timed[k].size();
  }
  if (set_size > 65535)
    return fail(e, s.tags_at, "",
                "the set would be " + std::to_string(set_size) +
                    " bytes, more than the 65535 its offsets reach: import fewer tags (--tag)");

  // The text.
  std::string t;
  std::string n_tags = std::to_string(s.tags.size()) + (s.tags.size() == 1 ? " tag" : " tags");
  t += "// Imported by quorvel-import from " + comment_text(o.file) + ": " + std::to_string(s.frames.size()) +
       (s.frames.size() == 1 ? " frame, " : " frames, ") + n_tags + ".\n";
  if (o.pictures.empty())
    t += "// Picture n is frame n of the sheet. Delays are ticks " + o.tick_text +
         ", each animation's\n// within half a tick of the sheet's time, a frame shown one tick at least.\n\n";
  else
    t += "// Pictures as quorvel-pictures stores them, identical frames once.\n// Delays are ticks " + o.tick_text +
         ", each animation's within half a tick of the sheet's\n// time, a frame shown one tick at least.\n\n";
  add_line(&t, "Symbol " + symbol, "");
  add_line(&t, "PictureSizePixels " + std::to_string(f0.source_w) + " " + std::to_string(f0.source_h), "");
  add_line(&t, "PictureSizeBytes " + std::to_string(bits / 8), "");
  add_line(&t, "PictureBPP " + std::to_string(o.bpp), "");
  t += "\n";
  if (origin)
    t += "// The picture placed at minus the pivot of the slice " + comment_text(origin->name) + ".\n";
  else
    t += "// No slice " + comment_text(o.origin_slice) + ": the picture's top-left corner on the origin.\n";
  add_values(&t, "Position", positions);
  if (box)
    t += "// The left and right edges of the slice " + comment_text(box->name) +
         (o.boxes_from_origin ? ", counted from the origin.\n" : ", in picture coordinates.\n");
  else
    t += "// No slice " + comment_text(o.box_slice) + ": the whole width of the picture" +
         (o.boxes_from_origin ? ", counted from the origin.\n" : ".\n");
  add_values(&t, "BoundingBox", boxes);

  for (size_t k = 0; k < anims.size(); k++) {
    const import_anim &a = anims[k];
    t += "\n";
    std::string what, name;
    if (a.tag) {
      const quorvel_sheet_tag &tag = *a.tag;
      what = "tag " + comment_text(tag.name) + ": " +
             (tag.from == tag.to ? "frame " + std::to_string(tag.from)
                                 : "frames " + std::to_string(tag.from) + "-" + std::to_string(tag.to)) +
             ", " + direction_name(tag.direction) +
             (tag.repeat == 0   ? ", looping"
              : tag.repeat == 1 ? ", once"
                                : ", " + std::to_string(tag.repeat) + " times");
      name = name_text(tag.name);
    } else {
      what = "no tag: every frame, looping";
    }
    // What the tag was above, its name after the number: the comment
    // there is the animation's name.
    t += "// " + what + "\n";
    add_line(&t, "Animation " + std::to_string(k), name);
    for (const out_frame &f : timed[k]) {
      int pos = positions.of_frame[f.picture], bx = boxes.of_frame[f.picture];
      std::string text = "Frame " + std::to_string(picture_of(o, f.picture)) + " " + std::to_string(f.delay);
      if (pos || bx)
        text += " " + std::to_string(pos);
      if (bx)
        text += " " + std::to_string(bx);
      std::string c;
      if (f.ms == 0)
        c = "frame " + std::to_string(f.picture) + " continued";
      else if (f.parts > 1)
        c = "frame " + std::to_string(f.picture) + ", " + std::to_string(f.ms) + " ms: " + std::to_string(f.ticks) +
            " ticks in " + std::to_string(f.parts) + " frames";
      else
        c = "frame " + std::to_string(f.picture) + ", " + std::to_string(f.ms) + " ms";
      add_line(&t, text, c);
    }
    if (a.loops)
      add_line(&t, "Next " + std::to_string(k), "loop");
    else
      add_line(&t, "Next 255 255", "played once: stops on its last frame");
  }
  // Whatever a sheet holds, it gives a description that compiles or one
  // message about the sheet: a description the compiler refuses here is
  // the import's own fault, said at the sheet rather than at lines of a
  // text nobody wrote.
  quorvel_result compiled;
  if (quorvel_compile_text_with(o.file.c_str(), t, 0, &compiled) != 0) {
    std::string first = compiled.err.substr(0, compiled.err.find('\n'));
    return fail(e, s.frames_at, "",
                "quorvel-import made a description the compiler refuses (" + first + "); please report it");
  }
  *description = t;
  return true;
}

bool quorvel_import_is_sheet(const char *path)
{
  std::string_view p = path;
  return p.size() > 5 && p.substr(p.size() - 5) == ".json";
}

bool quorvel_import_file(const char *path, quorvel_import_options options, std::string *description, std::string *why)
{
  quorvel_sheet sheet;
  options.file = path;
  description->clear();
  return quorvel_sheet_read(path, &sheet, why) && quorvel_import_sheet(sheet, options, description, why);
}
