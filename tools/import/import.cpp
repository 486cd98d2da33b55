// SPDX-License-Identifier: Zlib
// The mapping from an editor's sprite sheet to a description. Everything is
// checked before a line is written, so a sheet either gives a whole
// description that compiles or one message.
#include "import.h"
#include "steps.h"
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

// The statements of the positions or the boxes, numbered by place, each
// with the frames that use it.
void add_values(std::string *t, const char *keyword, const quorvel_import_values &d)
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
  const quorvel_statement_info *table = quorvel_statement_table(&n);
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

namespace {

// The last step: the description's text, the delays counted in ticks.
bool write_description(const quorvel_sheet &s, const quorvel_import_options &o, const std::string &symbol,
                       const quorvel_import_pictures &pictures, int64_t bits,
                       const std::vector<quorvel_import_animation> &anims, const quorvel_import_places &places,
                       std::string *text, std::string *why)
{
  import_error e{&s, why};
  std::string &t = *text;
  const quorvel_sheet_slice *origin = places.origin, *box = places.box;
  const quorvel_import_values &positions = places.positions, &boxes = places.boxes;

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
  std::string n_tags = std::to_string(s.tags.size()) + (s.tags.size() == 1 ? " tag" : " tags");
  t += "// Imported by quorvel-import from " + comment_text(o.file) + ": " + std::to_string(s.frames.size()) +
       (s.frames.size() == 1 ? " frame, " : " frames, ") + n_tags + ".\n";
  bool layer = std::find(s.layers.begin(), s.layers.end(), o.sprite) != s.layers.end();
  if (o.pictures.empty() && !o.sprite.empty())
    t += std::string(layer ? "// The layer " : "// The sprite ") + comment_text(o.sprite) +
         (layer ? " of a sheet split by layers" : " of a packed sheet") +
         ": picture n is its frame n, its frames in\n"
         "// the order of their numbers. Delays are ticks " + o.tick_text +
         ", each animation's within half a\n// tick of the sheet's time, a frame shown one tick at least.\n\n";
  else if (o.pictures.empty())
    t += "// Picture n is frame n of the sheet. Delays are ticks " + o.tick_text +
         ", each animation's\n// within half a tick of the sheet's time, a frame shown one tick at least.\n\n";
  else
    t += "// Pictures as quorvel-pictures stores them, identical frames once.\n// Delays are ticks " + o.tick_text +
         ", each animation's within half a tick of the sheet's\n// time, a frame shown one tick at least.\n\n";
  add_line(&t, "Symbol " + symbol, "");
  add_line(&t, "PictureSizePixels " + std::to_string(pictures.w) + " " + std::to_string(pictures.h), "");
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
    const quorvel_import_animation &a = anims[k];
    t += "\n";
    std::string what, name;
    if (a.tag >= 0) {
      const quorvel_sheet_tag &tag = s.tags[(size_t)a.tag];
      what = "tag " + comment_text(tag.name) + ": " +
             (tag.from == tag.to ? "frame " + std::to_string(tag.from)
                                 : "frames " + std::to_string(tag.from) + "-" + std::to_string(tag.to)) +
             ", " + direction_name(tag.direction) +
             (tag.repeat == 0   ? ", looping"
              : tag.repeat == 1 ? ", once"
                                : ", " + std::to_string(tag.repeat) + " times");
      name = name_text(a.name);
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
  return true;
}

}  // namespace

bool quorvel_import_sheet(const quorvel_sheet &s, const quorvel_import_options &o, std::string *description,
                          std::string *why, std::vector<std::string> *warnings)
{
  import_error e{&s, why};
  description->clear();
  std::string symbol = o.symbol.empty() ? quorvel_import_symbol_of(o.file) : o.symbol;
  if (std::string bad = quorvel_import_bad_symbol(symbol); !bad.empty())
    return fail(e, 0, "", "cannot take " + comment_text(symbol) + " as the symbol: " + bad);

  // The pictures: one size for all, each cut from its frame's rectangle.
  quorvel_import_pictures pictures;
  if (!quorvel_import_cut_pictures(s, &pictures, why))
    return false;
  const quorvel_sheet_frame &f0 = s.frames[0];
  for (const quorvel_sheet_frame &f : s.frames)
    if (f.duration_ms <= 0)
      return fail(e, f.at, f.path, "missing \"duration\": the sheet gives no time for this frame");
  int64_t bits = (int64_t)pictures.w * pictures.h * o.bpp;
  if (o.bpp < 1 || bits % 8 != 0 || bits / 8 > 65535)
    return fail(e, f0.source_size_at, f0.path + ".sourceSize",
                std::to_string(pictures.w) + " x " + std::to_string(pictures.h) + " pixels at " +
                    std::to_string(o.bpp) + " bits are " +
                    (bits % 8 ? "not a whole number of bytes" : std::to_string(bits / 8) + " bytes") +
                    ": PictureSizeBytes holds a whole number of bytes up to 65535");

  // The animations: the tags asked for, in the sheet's order, or the whole
  // sheet.
  std::vector<quorvel_import_animation> anims;
  if (!quorvel_import_animations(s, o.tags, &anims, warnings, why))
    return false;

  // The frames shown, in the sheet's order; each is a picture of the game.
  std::vector<int> used;
  for (const quorvel_import_animation &a : anims)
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
  quorvel_import_places places;
  if (!quorvel_import_places_of(s, used, o.origin_slice, o.box_slice, pictures.w, o.boxes_from_origin, &places, why))
    return false;
  std::string t;
  if (!write_description(s, o, symbol, pictures, bits, anims, places, &t, why))
    return false;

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

bool quorvel_import_file(const char *path, quorvel_import_options options, std::string *description, std::string *why,
                         std::vector<std::string> *warnings)
{
  quorvel_sheet sheet, sprite;
  options.file = path;
  description->clear();
  if (!quorvel_sheet_read(path, &sheet, why))
    return false;
  // A sheet of one sprite is imported as it is, without a copy.
  if (options.sprite.empty() && quorvel_import_sprites(sheet).empty())
    return quorvel_import_sheet(sheet, options, description, why, warnings);
  return quorvel_import_choose(sheet, options.sprite, &sprite, why) &&
         quorvel_import_sheet(sprite, options, description, why, warnings);
}
