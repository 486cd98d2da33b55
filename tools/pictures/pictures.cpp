// SPDX-License-Identifier: Zlib
// quorvel-pictures' steps: cut the frames, classify and index their pixels,
// pack them in the device's format, store each distinct picture once,
// write the C text; and the way back, for tests and the preview.
#include "pictures.h"

#include "nearest_colour.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#ifdef QUORVEL_PICTURES_IMAGEQUANT
#include <libimagequant.h>
#endif

namespace {

// Turns a decoded sheet into the device's picture bytes and palette, and those into C text.
// pic_cut_grid or pic_cut_atlas fills a pic_frames with frames of one size, which carry the prefix
// and place their error messages need; pic_convert makes a pic_table of it, and the writers, the
// decoder and the description check read that table. The table does not record tiles, bit order or
// colour format, so the pic_options it was converted with must go along with it. sequence_of
// defines the pixel order for packing and decoding alike. A step that fails returns false with its
// message in *why.
constexpr int max_pictures = 256;  // a frame names its picture in one byte

// Returns false in all cases, as do the three helpers after it, so a caller can set the message
// and leave with one `return fail(...)`.
bool fail(std::string *why, const std::string &file, const std::string &where, const std::string &what)
{
  *why = file + ": " + (where.empty() ? "" : where + ": ") + what;
  return false;
}

// A problem of one frame: the frame's place (in the JSON, where the input
// is text) and its name, then what.
bool fail_at(std::string *why, const quorvel_sheet &sheet, size_t at, const std::string &path, const std::string &what)
{
  *why = quorvel_sheet_error(sheet, at, path, what);
  return false;
}

// For a problem of one frame or pixel. The prefix already ends in its separator, so the place
// follows directly.
bool fail_frame(std::string *why, const pic_frame &f, const std::string &what)
{
  *why = f.prefix + f.where + ": " + what;
  return false;
}

// For what concerns the whole set, such as its size or its number of colours; no frame is named.
bool fail_sheet(std::string *why, const pic_frames &fs, const std::string &what)
{
  *why = fs.prefix + what;
  return false;
}

std::string size_text(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

const char hex[] = "0123456789abcdef";

// Alpha is left out: 255, 128, 0 gives "#ff8000" whatever its alpha.
std::string colour_text(quorvel_png_rgba c)
{
  std::string s = "#";
  for (uint8_t v : {c.r, c.g, c.b}) {
    s += hex[v >> 4];
    s += hex[v & 15];
  }
  return s;
}

// Text from a file name or a tag in a comment: printable ASCII as it is,
// the rest as \xHH, and no "*/" that would end the comment.
std::string comment_text(const std::string &s)
{
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    bool ends = c == '/' && i > 0 && s[i - 1] == '*';
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && !ends) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out + "\"";
}

std::string ordinal(size_t n)
{
  const char *suffix = "th";
  // 11, 12 and 13 take "th" in every hundred, so 111 gives "111th" while 21 gives "21st" and 256
  // "256th".
  if (n % 100 < 11 || n % 100 > 13)
    suffix = n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
  return std::to_string(n) + suffix;
}

// Frame numbers as a short list: "frames 0-3, 7".
std::string frame_list(const std::vector<int> &frames, const std::string &unit)
{
  std::string out = unit + (frames.size() == 1 ? " " : "s ");
  for (size_t i = 0; i < frames.size();) {
    // Extends j to the end of a run of consecutive numbers. The list must ascend, which it does
    // because pic_convert appends the frames in order.
    size_t j = i;
    while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1)
      j++;
    if (i > 0)
      out += ", ";
    out += std::to_string(frames[i]);
    if (j > i) {
      // A run of two is written "4, 5" and a longer one "4-6".
      out += j == i + 1 ? ", " : "-";
      out += std::to_string(frames[j]);
    }
    i = j + 1;
  }
  return out;
}

bool same_rgb(quorvel_png_rgba a, quorvel_png_rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Leaves alpha out, so colours are matched by what an opaque pixel shows. Red is the low byte:
// 255, 128, 0 gives 0x0080ff.
uint32_t rgb_key(quorvel_png_rgba c) { return uint32_t{c.r} | uint32_t{c.g} << 8 | uint32_t{c.b} << 16; }

// Where pixel k of the picture's sequence is: linear rows, or tiles.
size_t sequence_of(const pic_options &o, int w, int x, int y)
{
  if (o.tile_w == 0)
    return static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
  // With pictures 16 wide and 8x8 tiles, pixel 9,2 lies in tile 1 of a row of 2, at 2 * 8 + 1 = 17
  // inside it, so its place is 64 + 17 = 81. This holds for whole tiles only, which
  // pic_check_options makes sure of.
  size_t tiles_across = static_cast<size_t>(w / o.tile_w);
  size_t tile = static_cast<size_t>(y / o.tile_h) * tiles_across + static_cast<size_t>(x / o.tile_w);
  return tile * static_cast<size_t>(o.tile_w * o.tile_h) + static_cast<size_t>(y % o.tile_h * o.tile_w + x % o.tile_w);
}

// The reverse of the packing in pic_convert; the two must agree on bit order and on the low byte
// coming first at 16 bits.
unsigned get_value(const uint8_t *pic, size_t k, int bpp, bool high_first)
{
  if (bpp == 16)
    return unsigned{pic[2 * k]} | unsigned{pic[2 * k + 1]} << 8;
  // At 4 bits pixel 3 starts at bit 12, that is byte 1 with shift 4; with the first pixel in the
  // high bits the shift becomes 8 - 4 - 4 = 0.
  size_t bit = k * static_cast<size_t>(bpp);
  unsigned shift = static_cast<unsigned>(bit % 8);
  if (high_first)
    shift = 8 - static_cast<unsigned>(bpp) - shift;
  return (pic[bit / 8] >> shift) & ((1u << bpp) - 1);
}

// Repeats the top bits in the low ones, so that 0 stays 0 and 31 becomes 255; a plain shift would
// stop at 248. 16 becomes 132.
uint8_t widen5(unsigned v) { return static_cast<uint8_t>(v << 3 | v >> 2); }
// The same for six bits: 63 becomes 252 | 3 = 255.
uint8_t widen6(unsigned v) { return static_cast<uint8_t>(v << 2 | v >> 4); }

// Drops the low bits of each channel and does not round. 255, 128, 0 gives 0x021f in bgr15, with
// red lowest, and 0xfc00 in rgb565, with red highest. Bit 15 of bgr15 stays clear here;
// pic_convert sets it for direct pixels, and palette entries go without it.
unsigned colour16(quorvel_png_rgba c, pic_colour_format f)
{
  if (f == pic_rgb565)
    return unsigned{c.b} >> 3 | (unsigned{c.g} >> 2) << 5 | (unsigned{c.r} >> 3) << 11;
  return unsigned{c.r} >> 3 | (unsigned{c.g} >> 3) << 5 | (unsigned{c.b} >> 3) << 10;
}

// A pixel as the conversion sees it: transparent, or an opaque colour.
struct pixel_class {
  bool opaque;
  quorvel_png_rgba c;
};

// Decides whether a pixel shows at all: alpha first, then the transparent colour. It fails only on
// a partial alpha when no threshold was given, which a negative alpha_threshold stands for.
bool classify(const pic_frames &fs, const pic_frame &f, const pic_options &o, int x, int y, pixel_class *out,
              std::string *why)
{
  quorvel_png_rgba c = f.px[static_cast<size_t>(y) * static_cast<size_t>(fs.w) + static_cast<size_t>(x)];
  bool opaque = c.a == 255;
  if (c.a != 0 && c.a != 255) {
    if (o.alpha_threshold < 0)
      return fail_frame(why, f,
                  "pixel " + std::to_string(x) + "," + std::to_string(y) + " is semi-transparent (" + colour_text(c) +
                      ", alpha " + std::to_string(c.a) +
                      "): the device shows a pixel or not; give --alpha-threshold N to make alpha N and above opaque");
    // With a threshold of 128, alpha 128 is opaque and 127 transparent.
    opaque = c.a >= o.alpha_threshold;
  }
  if (opaque && o.have_key && same_rgb(c, o.key))
    opaque = false;
  // A pixel let through by the threshold becomes fully opaque, so its old alpha cannot reach the
  // palette.
  c.a = 255;
  *out = {opaque, c};
  return true;
}

// The palette built from the frames' colours: entry 0 transparent, then
// each opaque colour in the order the frames first show it.
struct built_palette {
  // `index` finds a colour's place in `colours` by its rgb_key. Entry 0 is never put into it, so
  // an opaque black gets an entry of its own even where the transparent entry is black too.
  std::vector<quorvel_png_rgba> colours;
  std::unordered_map<uint32_t, int> index;
};

#ifdef QUORVEL_PICTURES_IMAGEQUANT
// Reduces the opaque colours to at most `max`, weighted by how many pixels show them. The
// transparent entry is not among them; the caller puts it in front. False means that some step
// failed or gave no colour.
bool quantized(const std::vector<quorvel_png_rgba> &colours, const std::unordered_map<uint32_t, unsigned long> &counts,
               int max, std::vector<quorvel_png_rgba> *out)
{
  liq_attr *attr = liq_attr_create();
  liq_histogram *hist = attr != nullptr ? liq_histogram_create(attr) : nullptr;
  bool done = false;
  if (hist != nullptr && liq_set_max_colors(attr, max) == LIQ_OK) {
    std::vector<liq_histogram_entry> entries;
    entries.reserve(colours.size());
    for (quorvel_png_rgba c : colours) {
      // The library's count is an unsigned int, so a larger number is capped before the cast.
      unsigned long n = std::min<unsigned long>(counts.at(rgb_key(c)), 1ul << 30);
      entries.push_back({{c.r, c.g, c.b, 255}, static_cast<unsigned>(n)});
    }
    liq_result *res = nullptr;
    if (liq_histogram_add_colors(hist, attr, entries.data(), static_cast<int>(entries.size()), 0) == LIQ_OK &&
        liq_histogram_quantize(hist, attr, &res) == LIQ_OK) {
      const liq_palette *pal = liq_get_palette(res);
      for (unsigned i = 0; i < pal->count && static_cast<int>(i) < max; i++)
        out->push_back({pal->entries[i].r, pal->entries[i].g, pal->entries[i].b, 255});
      liq_result_destroy(res);
      done = !out->empty();
    }
  }
  // Reached on success and failure alike, with either pointer possibly null; the result was
  // already released above, where it was made.
  if (hist != nullptr)
    liq_histogram_destroy(hist);
  if (attr != nullptr)
    liq_attr_destroy(attr);
  return done;
}
#endif

int nearest(const std::vector<quorvel_png_rgba> &colours, quorvel_png_rgba c) { return nearest_colour(colours, c); }

}  // namespace

const char *pic_format_name(pic_colour_format f)
{
  switch (f) {
  case pic_bgr15:
    return "bgr15";
  case pic_rgb565:
    return "rgb565";
  case pic_rgb24:
    return "rgb24";
  case pic_rgba32:
    return "rgba32";
  }
  return "bgr15";
}

// Compares with pic_format_name, so the command line and the messages share one spelling. A new
// format has to go into this list as well as into that switch. An unknown name leaves *f as it
// was.
bool pic_format_of(const std::string &name, pic_colour_format *f)
{
  for (pic_colour_format g : {pic_bgr15, pic_rgb565, pic_rgb24, pic_rgba32})
    if (name == pic_format_name(g)) {
      *f = g;
      return true;
    }
  return false;
}

// Must agree with the number of bytes pic_colour_bytes returns; the written header states it as
// the size of a palette entry.
size_t pic_colour_size(pic_colour_format f) { return f == pic_rgb24 ? 3 : f == pic_rgba32 ? 4 : 2; }

std::vector<uint8_t> pic_colour_bytes(quorvel_png_rgba c, pic_colour_format f)
{
  switch (f) {
  case pic_bgr15:
  case pic_rgb565: {
    unsigned v = colour16(c, f);
    // Low byte first: 0x021f is stored as 1f 02.
    return {static_cast<uint8_t>(v & 0xff), static_cast<uint8_t>(v >> 8)};
  }
  case pic_rgb24:
    return {c.r, c.g, c.b};
  case pic_rgba32:
    return {c.r, c.g, c.b, c.a};
  }
  return {};
}

// Undoes pic_colour_bytes as far as the format allows: green 128 comes back from bgr15 as 132. The
// caller must supply as many bytes as pic_colour_size says.
quorvel_png_rgba pic_colour_of(const uint8_t *b, pic_colour_format f)
{
  unsigned v = unsigned{b[0]} | unsigned{b[1]} << 8;
  switch (f) {
  case pic_bgr15:
    return {widen5(v & 31), widen5(v >> 5 & 31), widen5(v >> 10 & 31), 255};
  case pic_rgb565:
    return {widen5(v >> 11 & 31), widen6(v >> 5 & 63), widen5(v & 31), 255};
  case pic_rgb24:
    return {b[0], b[1], b[2], 255};
  case pic_rgba32:
    return {b[0], b[1], b[2], b[3]};
  }
  return {0, 0, 0, 0};
}

std::string pic_format_text(const pic_options &o)
{
  std::string s = std::to_string(o.bpp) + (o.bpp == 1 ? " bit a pixel" : " bits a pixel");
  if (o.bpp < 8)
    s += o.high_first ? ", the first pixel in the high bits" : ", the first pixel in the low bits";
  if (o.tile_w == 0)
    s += ", in rows";
  else
    s += ", in tiles of " + size_text(o.tile_w, o.tile_h) + " (row by row, each row by row)";
  if (o.bpp == 16)
    s += std::string(", direct colour ") + pic_format_name(o.format) +
         (o.format == pic_bgr15 ? " (bit 15 set: opaque; 0: transparent)" : " (0: transparent)");
  else
    s += std::string(", palette ") + pic_format_name(o.format);
  return s;
}

// The checks that need no picture size, so main can make them before any file is read. An empty
// string means no problem.
std::string pic_format_problem(const pic_options &o)
{
  if (o.bpp != 1 && o.bpp != 2 && o.bpp != 4 && o.bpp != 8 && o.bpp != 16)
    return "a depth of " + std::to_string(o.bpp) + " bits: the pictures are 1, 2, 4, 8 or 16 bits a pixel";
  if (o.bpp == 16 && o.format != pic_bgr15 && o.format != pic_rgb565)
    return std::string("16-bit pixels are bgr15 or rgb565, not ") + pic_format_name(o.format);
  if (o.alpha_threshold > 255)
    return "an alpha threshold of " + std::to_string(o.alpha_threshold) + ": alpha is 0 to 255";
  // 0 x 0 stands for plain rows; a tile with just one side at 0 is refused, as sequence_of divides
  // by both once the width is set.
  if (o.tile_w < 0 || o.tile_h < 0 || (o.tile_w == 0) != (o.tile_h == 0))
    return "tiles of " + size_text(o.tile_w, o.tile_h);
  return "";
}

// The format's checks and then those of the size. pic_convert relies on them for its divisions,
// its buffer sizes and its packing loop.
std::string pic_check_options(const pic_options &o, int w, int h)
{
  if (std::string bad = pic_format_problem(o); !bad.empty())
    return bad;
  if (w < 1 || h < 1 || w > 65535 || h > 65535)
    return "pictures of " + size_text(w, h) + " pixels: PictureSizePixels holds 1 to 65535 each way";
  // Computed in 64 bits, because 65535 x 65535 pixels at 16 bits would overflow an int.
  int64_t bits = int64_t{w} * h * o.bpp;
  // 16 x 16 at 4 bits is 1024 bits, 128 bytes; 3 x 3 at 1 bit is 9 bits and refused; 256 x 256 at
  // 8 bits is one byte too many.
  if (bits % 8 != 0 || bits / 8 > 65535)
    return "pictures of " + size_text(w, h) + " pixels at " + std::to_string(o.bpp) + " bits are " +
           (bits % 8 ? "not a whole number of bytes" : std::to_string(bits / 8) + " bytes") +
           ": PictureSizeBytes holds a whole number of bytes up to 65535";
  if (o.tile_w != 0 && (o.tile_w < 1 || o.tile_h < 1 || w % o.tile_w != 0 || h % o.tile_h != 0))
    return "pictures of " + size_text(w, h) + " pixels are not a whole number of " + size_text(o.tile_w, o.tile_h) +
           " tiles";
  return "";
}

// Cuts the sheet into equal cells, left to right and then down, and numbers them in that order.
// The sheet has to divide evenly, so no strip at the edge is dropped unnoticed.
bool pic_cut_grid(const quorvel_png &png, const std::string &image, int w, int h, pic_frames *out, std::string *why)
{
  *out = pic_frames{};
  out->file = image;
  out->image = image;
  out->prefix = image + ": ";
  out->unit = "cell";
  out->w = w;
  out->h = h;
  // The sheet's palette goes along with the frames because `entries` holds indices into it.
  out->indexed = png.indexed;
  out->palette = png.palette;
  if (w < 1 || h < 1)
    return fail(why, image, "", "pictures of " + size_text(w, h) + " pixels: no cell to cut");
  if (png.w < w || png.h < h)
    return fail(why, image, "",
                "the sheet is " + size_text(png.w, png.h) + " pixels, smaller than one " + size_text(w, h) +
                    " picture");
  if (png.w % w != 0 || png.h % h != 0)
    return fail(why, image, "",
                "the sheet is " + size_text(png.w, png.h) + " pixels, not a whole number of " + size_text(w, h) +
                    " pictures");
  // In a 32 x 32 sheet of 16 x 16 pictures, cell 1 is at 16,0 and cell 2 at 0,16.
  for (int cy = 0; cy < png.h; cy += h)
    for (int cx = 0; cx < png.w; cx += w) {
      pic_frame f;
      f.prefix = out->prefix;
      // The number is the count of frames before this one is added, so the first is cell 0.
      f.where = "cell " + std::to_string(out->frames.size()) + " (at " + std::to_string(cx) + "," + std::to_string(cy) +
                ")";
      f.px.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
      if (png.indexed)
        f.entries.resize(f.px.size());
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          size_t from = static_cast<size_t>(cy + y) * static_cast<size_t>(png.w) + static_cast<size_t>(cx + x);
          size_t to = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
          f.px[to] = png.px[from];
          if (png.indexed)
            f.entries[to] = png.entries[from];
        }
      out->frames.push_back(std::move(f));
    }
  return true;
}

// Rebuilds each frame at its full size from the rectangle the JSON gives, undoing trimming and
// padding. The first bad frame ends it, with a message placed at the value in the JSON.
bool pic_cut_atlas(const quorvel_sheet &sheet, const std::string &file, const quorvel_png &png,
                   const std::string &image, pic_frames *out, std::string *why)
{
  *out = pic_frames{};
  out->file = file;
  out->image = image;
  out->indexed = png.indexed;
  out->palette = png.palette;
  if (sheet.frames.empty())
    return fail_at(why, sheet, sheet.frames_at, "frames", "no frame");
  // The first frame's source size becomes the size of the set, and the others are held to it
  // below.
  const quorvel_sheet_frame &f0 = sheet.frames[0];
  out->w = f0.source_w;
  out->h = f0.source_h;
  // What concerns every picture is placed at the first frame's size.
  out->prefix = quorvel_sheet_error(sheet, f0.source_size_at, f0.path + ".sourceSize", "");
  std::vector<std::vector<std::string>> tags(sheet.frames.size());
  // A tag's range is cut to the frames there are: one from 2 to 5 over 4 frames marks 2 and 3.
  // Overlapping tags all stay on a frame.
  for (const quorvel_sheet_tag &t : sheet.tags)
    for (int i = std::max(0, t.from); i <= t.to && i < static_cast<int>(sheet.frames.size()); i++)
      tags[static_cast<size_t>(i)].push_back("tag " + comment_text(t.name));
  for (size_t i = 0; i < sheet.frames.size(); i++) {
    const quorvel_sheet_frame &s = sheet.frames[i];
    std::string at = s.path.empty() ? "frames[" + std::to_string(i) + "]" : s.path;
    if (s.source_w != f0.source_w || s.source_h != f0.source_h)
      return fail_at(why, sheet, s.source_size_at, at + ".sourceSize",
                  "expected " + size_text(f0.source_w, f0.source_h) + " as the first frame, found " +
                      size_text(s.source_w, s.source_h) + ": the pictures of a set are all of one size");
    if (s.rotated)
      return fail_at(why, sheet, s.rotated_at, at + ".rotated", "the picture is rotated in the sheet: export the sheet without rotation");
    const quorvel_sheet_rect &r = s.frame;
    // The sums are taken in 64 bits, so a huge x plus width cannot wrap round and pass for a place
    // inside the sheet.
    if (r.x < 0 || r.y < 0 || r.w < 1 || r.h < 1 || int64_t{r.x} + r.w > png.w || int64_t{r.y} + r.h > png.h)
      return fail_at(why, sheet, s.frame_at, at + ".frame",
                  "the rectangle " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + size_text(r.w, r.h) +
                      " is not inside the " + size_text(png.w, png.h) + " sheet " + comment_text(image));
    // The picture's part in the sheet: the trimmed rectangle where
    // spriteSourceSize puts it; a frame drawn larger (padding, extruded
    // edges) has the picture in its middle.
    const quorvel_sheet_rect &in = s.sprite_source;
    // A 16 x 16 picture in an 18 x 18 rectangle at 0,0 is read from 1,1, which skips one pixel of
    // padding on each side. Where both sizes are equal the shift is 0.
    int w = std::min(in.w, r.w), h = std::min(in.h, r.h);
    int sx = r.x + (r.w - w) / 2, sy = r.y + (r.h - h) / 2;
    int dx = in.x, dy = in.y;
    // Together with the check of the sheet's rectangle this keeps the row copies below inside both
    // pictures.
    if (w < 1 || h < 1 || dx < 0 || dy < 0 || dx + w > s.source_w || dy + h > s.source_h)
      return fail_at(why, sheet, s.sprite_source_at, at + ".spriteSourceSize",
                  "the rectangle " + std::to_string(in.x) + "," + std::to_string(in.y) + " " + size_text(in.w, in.h) +
                      " is not inside the " + size_text(s.source_w, s.source_h) + " picture");
    pic_frame f;
    // What concerns this frame's pixels is placed at its rectangle.
    f.prefix = quorvel_sheet_error(sheet, s.frame_at, "", "");
    f.where = at;
    f.shown_by = tags[i];
    // Starts fully transparent, so the margins that trimming cut away stay transparent.
    f.px.assign(static_cast<size_t>(out->w) * static_cast<size_t>(out->h), quorvel_png_rgba{0, 0, 0, 0});
    // -1 marks the pixels that come from no place in the sheet. pic_convert does not look at them,
    // since it passes over pixels of alpha 0 before it reads an entry.
    if (png.indexed)
      f.entries.assign(f.px.size(), -1);
    for (int y = 0; y < h; y++) {
      size_t from = static_cast<size_t>(sy + y) * static_cast<size_t>(png.w) + static_cast<size_t>(sx);
      size_t to = static_cast<size_t>(dy + y) * static_cast<size_t>(out->w) + static_cast<size_t>(dx);
      // One row at a time, as the sheet and the picture have different widths.
      std::copy_n(png.px.begin() + static_cast<long>(from), w, f.px.begin() + static_cast<long>(to));
      if (png.indexed)
        for (int x = 0; x < w; x++)
          f.entries[to + static_cast<size_t>(x)] = png.entries[from + static_cast<size_t>(x)];
    }
    out->frames.push_back(std::move(f));
  }
  return true;
}

// Adds the names to the picture's list, without repeats and in the order they first come. The list
// of lists grows as needed, so it also keeps a place for a picture that nothing names.
void pic_note_shown(pic_table *t, size_t picture, const std::vector<std::string> &by)
{
  if (t->shown_by.size() <= picture)
    t->shown_by.resize(picture + 1);
  std::vector<std::string> &to = t->shown_by[picture];
  for (const std::string &b : by)
    if (std::find(to.begin(), to.end(), b) == to.end())
      to.push_back(b);
}

namespace {

std::string pixel_text(int x, int y) { return "pixel " + std::to_string(x) + "," + std::to_string(y); }

// The picture's pixels in the order they are stored: for each, its offset
// in the frame's rows (linear: 0, 1, 2...; tiles: tile by tile).
std::vector<uint32_t> storage_order(const pic_options &o, int w, int h)
{
  // sequence_of turned round: in its example of 16 wide with 8x8 tiles, place 81 holds 2 * 16 + 9
  // = 41. Worked out once and used for every frame.
  std::vector<uint32_t> order(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      order[sequence_of(o, w, x, y)] = static_cast<uint32_t>(y * w + x);
  return order;
}

}  // namespace

// Works in two passes. The first turns each pixel into a value, building the palette on the way;
// the second packs the values and stores the pictures. They cannot be merged, because a reduced
// palette renumbers values of frames already passed. After a failure *t may be partly filled.
bool pic_convert(const pic_frames &fs, const pic_options &o, pic_table *t, std::string *why)
{
  *t = pic_table{};
  if (std::string bad = pic_check_options(o, fs.w, fs.h); !bad.empty())
    return fail_sheet(why, fs, bad);
  t->w = fs.w;
  t->h = fs.h;
  t->unit = fs.unit;
  t->bpp = o.bpp;
  // Exact, since pic_check_options has refused sizes that are not whole bytes.
  t->picture_bytes = static_cast<size_t>(int64_t{fs.w} * fs.h * o.bpp / 8);
  size_t n_px = static_cast<size_t>(fs.w) * static_cast<size_t>(fs.h);
  // Counts the transparent entry too: at 4 bits 16 entries, of which 15 are opaque colours. 16-bit
  // pixels have no palette.
  int max_entries = o.bpp == 16 ? 0 : 1 << o.bpp;

  // Each frame's pixels as values, all frames in one block: palette
  // entries or direct colours, 0 for transparent.
  std::vector<uint16_t> values(fs.frames.size() * n_px, 0);
  // Entry 0 of a built palette shows the chosen transparent colour, if there is one, with alpha 0.
  quorvel_png_rgba clear = o.have_key ? quorvel_png_rgba{o.key.r, o.key.g, o.key.b, 0} : quorvel_png_rgba{0, 0, 0, 0};
  // An indexed sheet keeps its own entry numbers unless the colours are to be reduced or stored
  // directly.
  bool keep_entries = fs.indexed && !o.quantize && o.bpp != 16;
  if (keep_entries) {
    // The artist's palette in the artist's order; entry 0 is transparency.
    t->palette.assign(fs.palette.begin(), fs.palette.begin() + std::min<long>(long(fs.palette.size()), max_entries));
    if (t->palette.empty())
      t->palette.push_back(clear);
  } else if (o.bpp != 16) {
    t->palette.push_back(clear);
  }
  // Starts with the transparent entry in place, so the size of `colours` is the number the next
  // new colour gets.
  built_palette built;
  built.colours = t->palette;
  std::unordered_map<uint32_t, unsigned long> counts;  // quantising only
  // The first colour past what the depth holds.
  bool over = false;
  size_t over_frame = 0;
  int over_x = 0, over_y = 0;
  quorvel_png_rgba over_colour{};
  uint32_t key = o.have_key ? rgb_key(o.key) : 0;
  // The colour of the pixel before, and its value: sprites are runs.
  uint32_t last_rgb = 0;
  unsigned last_value = 0;
  bool have_last = false;
  bool entry_used[256] = {};  // an indexed sheet's entries the frames show

  for (size_t i = 0; i < fs.frames.size(); i++) {
    const pic_frame &f = fs.frames[i];
    // Frame i owns n_px values from i * n_px on. They begin as 0, so a transparent pixel is simply
    // passed over.
    uint16_t *out = values.data() + i * n_px;
    for (size_t p = 0; p < n_px; p++) {
      quorvel_png_rgba c = f.px[p];
      // Fully opaque pixels skip classify, which is why the transparent colour is tested again
      // below.
      if (c.a != 255) {
        if (c.a == 0)
          continue;  // 0
        int x = static_cast<int>(p % static_cast<size_t>(fs.w)), y = static_cast<int>(p / static_cast<size_t>(fs.w));
        pixel_class pc{false, {0, 0, 0, 0}};
        if (!classify(fs, f, o, x, y, &pc, why))
          return false;
        if (!pc.opaque)
          continue;
        c = pc.c;
      }
      uint32_t rgb = rgb_key(c);
      if (o.have_key && rgb == key)
        continue;
      if (keep_entries) {
        int e = f.entries[p];
        // Only entries that pixels show are judged. At 4 bits a palette of 256 has been cut to 16,
        // and that matters only if an opaque pixel uses entry 16 or above.
        if (e >= max_entries || e == 0) {
          std::string at = pixel_text(static_cast<int>(p % static_cast<size_t>(fs.w)),
                                      static_cast<int>(p / static_cast<size_t>(fs.w)));
          if (e == 0)
            return fail_frame(why, f,
                        at + " is entry 0 of the sheet's palette (" + colour_text(c) +
                            "), opaque: entry 0 is the transparent one; give this colour another entry");
          return fail_frame(why, f,
                      at + " is entry " + std::to_string(e) + " of the sheet's palette of " +
                          std::to_string(fs.palette.size()) + " colours: " + std::to_string(o.bpp) +
                          (o.bpp == 1 ? " bit holds " : " bits hold ") + std::to_string(max_entries) +
                          " entries; move the colours the frames use to the first " + std::to_string(max_entries));
        }
        out[p] = static_cast<uint16_t>(e);
        entry_used[e] = true;
        continue;
      }
      // The same colour as the last one needs no lookup. This is off when quantising, where every
      // pixel has to be counted.
      if (have_last && rgb == last_rgb && !o.quantize) {
        out[p] = static_cast<uint16_t>(last_value);
        continue;
      }
      unsigned v;
      if (o.bpp == 16) {
        // 0 means transparent. Opaque black in bgr15 becomes 0x8000 through the spare bit and
        // stays apart from it; rgb565 has no spare bit, so a colour that rounds down to 0 has to
        // be refused.
        v = colour16(c, o.format);
        if (o.format == pic_bgr15)
          v |= 0x8000;
        else if (v == 0)
          return fail_frame(why, f,
                      pixel_text(static_cast<int>(p % static_cast<size_t>(fs.w)),
                                 static_cast<int>(p / static_cast<size_t>(fs.w))) +
                          " is " + colour_text(c) +
                          ", which is 0 in rgb565, the transparent pixel: give it a colour a step from black, "
                          "or use bgr15, which marks opaque pixels");
      } else {
        // The counts become the weights that quantized hands to the library.
        if (o.quantize)
          counts[rgb]++;
        auto found = built.index.find(rgb);
        if (found == built.index.end()) {
          int e = static_cast<int>(built.colours.size());
          // Values are kept in 16 bits, so 65535 is the last number a colour can have.
          if (e > 65535)
            return fail_frame(why, f,
                        "more than 65535 colours: too many to reduce; reduce them in the editor");
          found = built.index.emplace(rgb, e).first;
          built.colours.push_back(c);
          // At 4 bits this is entry 16, the sixteenth opaque colour. Only the first such pixel is
          // remembered, and the scan goes on so that the message can give the total.
          if (e >= max_entries && !over) {
            over = true;
            over_frame = i;
            over_x = static_cast<int>(p % static_cast<size_t>(fs.w));
            over_y = static_cast<int>(p / static_cast<size_t>(fs.w));
            over_colour = c;
          }
        }
        v = static_cast<unsigned>(found->second);
      }
      // Past the limit the values are only counted (or quantised below).
      out[p] = static_cast<uint16_t>(v);
      last_rgb = rgb;
      last_value = v;
      have_last = true;
    }
  }
  if (over && !o.quantize) {
    // Less the transparent entry, which is no opaque colour.
    size_t n = built.colours.size() - 1;
    *why = fs.frames[over_frame].prefix + fs.frames[over_frame].where + ": " + pixel_text(over_x, over_y) + ": " +
           colour_text(over_colour) + " is the " + ordinal(static_cast<size_t>(max_entries)) + " opaque colour, and " +
           std::to_string(o.bpp) + (o.bpp == 1 ? " bit holds " : " bits hold ") + std::to_string(max_entries - 1) +
           (max_entries == 2 ? " colour" : " colours") + " and transparency: the frames have " + std::to_string(n) +
           " opaque colours (reduce them in the editor, or give --quantize)";
    return false;
  }
  if (o.quantize && !keep_entries && o.bpp != 16) {
    std::vector<quorvel_png_rgba> opaque(built.colours.begin() + 1, built.colours.end());
    // At 4 bits up to 15 colours fit beside the transparent entry; then the values already stand
    // and nothing is reduced.
    if (static_cast<int>(opaque.size()) < max_entries) {
      t->palette = built.colours;
    } else {
      std::vector<quorvel_png_rgba> reduced;
#ifdef QUORVEL_PICTURES_IMAGEQUANT
      if (!quantized(opaque, counts, max_entries - 1, &reduced))
        reduced.clear();
#endif
      // Still empty when the library is not built in or its reduction gave nothing.
      if (reduced.empty())
        return fail_sheet(why, fs,
                    "the frames have " + std::to_string(opaque.size()) + " opaque colours and " +
                        std::to_string(o.bpp) + " bits hold " + std::to_string(max_entries - 1) +
                        ": this quorvel-pictures cannot reduce them (it was built without libimagequant)");
      t->palette.assign(1, clear);
      // At most max_entries - 1 colours follow the transparent one, so the palette fits the depth.
      t->palette.insert(t->palette.end(), reduced.begin(), reduced.end());
      // Each colour to its nearest in the reduced palette.
      std::vector<uint16_t> to(built.colours.size(), 0);
      // `to` maps an old entry to its new one. It starts at 1 so that to[0] stays 0 and
      // transparent pixels keep their value.
      for (size_t k = 1; k < built.colours.size(); k++)
        to[k] = static_cast<uint16_t>(nearest(t->palette, built.colours[k]));
      // All frames are renumbered at once, before any of them is packed.
      for (uint16_t &v : values)
        v = to[v];
    }
  } else if (!keep_entries && o.bpp != 16) {
    t->palette = built.colours;
  }
  // A built palette holds the colours shown; a reduced one, those some
  // colour went to; the artist's, the entries the frames show.
  t->palette_used.assign(t->palette.size(), !keep_entries && !(o.quantize && built.colours.size() > t->palette.size()));
  if (keep_entries)
    for (size_t k = 0; k < t->palette.size(); k++)
      t->palette_used[k] = entry_used[k];
  // After a reduction built.colours has more than max_entries entries and the palette at most that
  // many, so comparing the sizes tells whether one took place. Reduced colours that nothing was
  // mapped to stay marked as unused.
  if (o.quantize && !keep_entries && o.bpp != 16 && built.colours.size() > t->palette.size())
    for (size_t k = 1; k < built.colours.size(); k++)
      t->palette_used[static_cast<size_t>(nearest(t->palette, built.colours[k]))] = true;
  // The transparent entry counts as used even if no pixel shows it. At 16 bits the list is empty.
  if (!t->palette_used.empty())
    t->palette_used[0] = true;

  // Packed in storage order, and each distinct picture once.
  std::vector<uint32_t> order = storage_order(o, fs.w, fs.h);
  // Keyed by the packed bytes themselves, so two frames share a picture only when they are equal
  // byte for byte.
  std::unordered_map<std::string, int> seen;
  // One buffer serves all frames. Each packing below writes all of its bytes, so nothing of the
  // frame before remains.
  std::string pic(t->picture_bytes, '\0');
  for (size_t i = 0; i < fs.frames.size(); i++) {
    const uint16_t *v = values.data() + i * n_px;
    uint8_t *b = reinterpret_cast<uint8_t *>(pic.data());
    if (o.bpp == 16) {
      for (size_t k = 0; k < n_px; k++) {
        unsigned x = v[order[k]];
        b[2 * k] = static_cast<uint8_t>(x & 0xff);
        b[2 * k + 1] = static_cast<uint8_t>(x >> 8);
      }
    } else if (o.bpp == 8) {
      for (size_t k = 0; k < n_px; k++)
        b[k] = static_cast<uint8_t>(v[order[k]]);
    } else {
      // Whole bytes at a time: 8 / bpp pixels each.
      int per = 8 / o.bpp;
      // Values 1 and 2 at 4 bits give 0x21 with the first pixel in the low bits and 0x12 in the
      // high ones. The inner loop cannot run past the end, because a picture is a whole number of
      // bytes.
      for (size_t k = 0, byte = 0; k < n_px; byte++) {
        unsigned acc = 0;
        for (int j = 0; j < per; j++, k++) {
          unsigned shift = static_cast<unsigned>(o.high_first ? 8 - o.bpp * (j + 1) : o.bpp * j);
          acc |= unsigned{v[order[k]]} << shift;
        }
        b[byte] = static_cast<uint8_t>(acc);
      }
    }
    // The number the picture gets if it is new. Without dedup it keeps this number, so every frame
    // has a picture of its own.
    int index = static_cast<int>(t->count);
    if (o.dedup) {
      auto found = seen.find(pic);
      if (found != seen.end())
        index = found->second;
      else
        seen.emplace(pic, index);
    }
    // A picture found again has a lower number than the count, so equality means a new one.
    if (index == static_cast<int>(t->count)) {
      // Number 256 would be the 257th picture. The test comes before the bytes are added, and
      // repeated frames do not count towards the limit.
      if (index >= max_pictures)
        return fail_frame(why, fs.frames[i],
                    "the " + ordinal(static_cast<size_t>(index) + 1) + (o.dedup ? " distinct" : "") +
                        " picture: a frame names one of 256 (0 to 255)");
      t->bytes.insert(t->bytes.end(), b, b + t->picture_bytes);
      t->frames_of_picture.emplace_back();
      t->count++;
    }
    // One entry per frame, in order. frames_of_picture is the same relation from the other side,
    // and the two must be kept in step.
    t->picture_of_frame.push_back(index);
    t->frames_of_picture[static_cast<size_t>(index)].push_back(static_cast<int>(i));
    pic_note_shown(t, static_cast<size_t>(index), fs.frames[i].shown_by);
  }
  return true;
}

// Gives picture i as the device shows it, row by row whatever the storage order. An i past the
// last picture gives a fully transparent one.
std::vector<quorvel_png_rgba> pic_decode(const pic_table &t, const pic_options &o, size_t i)
{
  std::vector<quorvel_png_rgba> out(static_cast<size_t>(t.w) * static_cast<size_t>(t.h), quorvel_png_rgba{0, 0, 0, 0});
  if (i >= t.count)
    return out;
  const uint8_t *pic = t.bytes.data() + i * t.picture_bytes;
  for (int y = 0; y < t.h; y++)
    for (int x = 0; x < t.w; x++) {
      unsigned v = get_value(pic, sequence_of(o, t.w, x, y), t.bpp, o.high_first);
      quorvel_png_rgba c{0, 0, 0, 0};
      if (t.bpp == 16) {
        uint8_t b[2] = {static_cast<uint8_t>(v & 0xff), static_cast<uint8_t>(v >> 8)};
        // 0 stays transparent. An opaque black in bgr15 is 0x8000, which passes this test and
        // decodes to black.
        if (v != 0)
          c = pic_colour_of(b, o.format);
      } else if (v != 0 && v < t.palette.size()) {
        // The palette colour goes through the device's format and back, so the result shows the
        // loss of precision: green 128 appears as 132 in bgr15.
        std::vector<uint8_t> b = pic_colour_bytes(t.palette[v], o.format);
        c = pic_colour_of(b.data(), o.format);
      }
      out[static_cast<size_t>(y) * static_cast<size_t>(t.w) + static_cast<size_t>(x)] = c;
    }
  return out;
}

// Converts and decodes in one go, for callers that want to see the frames and not the bytes. On
// failure `shown` is left empty.
bool pic_device_frames(const pic_frames &frames, const pic_options &o, std::vector<std::vector<quorvel_png_rgba>> *shown,
                       std::string *why)
{
  pic_table t;
  shown->clear();
  if (!pic_convert(frames, o, &t, why))
    return false;
  // Each stored picture is decoded once and then copied to every frame that shows it.
  std::vector<std::vector<quorvel_png_rgba>> pictures(t.count);
  for (size_t i = 0; i < t.count; i++)
    pictures[i] = pic_decode(t, o, i);
  for (int p : t.picture_of_frame)
    shown->push_back(pictures[static_cast<size_t>(p)]);
  return true;
}

namespace {

// Bytes as the C text shows them, 16 a line: "  0x00, 0x1f, ...,\n",
// a line built at a time.
void append_hex_lines(std::string *s, const uint8_t *p, size_t n)
{
  // Two spaces, then six characters for each of 16 bytes ("0x1f, "), and one to spare.
  char line[2 + 16 * 6 + 1];
  for (size_t at = 0; at < n; at += 16) {
    size_t k = std::min<size_t>(16, n - at);
    char *o = line;
    *o++ = ' ';
    *o++ = ' ';
    for (size_t j = 0; j < k; j++) {
      uint8_t v = p[at + j];
      o[0] = '0';
      o[1] = 'x';
      o[2] = hex[v >> 4];
      o[3] = hex[v & 15];
      o[4] = ',';
      o[5] = ' ';
      o += 6;
    }
    // The space after the last comma becomes the newline, so a shorter last line ends in the same
    // way.
    o[-1] = '\n';
    s->append(line, static_cast<size_t>(o - line));
  }
}

}  // namespace

// Writes the arrays with comments that tell which frames and animations use each picture. `header`
// goes into the #include line as it is, so the caller must have checked that the name can stand
// there.
std::string pic_write_c(const pic_table &t, const pic_options &o, const std::string &symbol, const std::string &from,
                        const std::string &header)
{
  std::string s;
  s += "/*\n** Pictures\n** Generated from " + comment_text(from) + " by quorvel-pictures\n";
  s += "** " + std::to_string(t.count) + (t.count == 1 ? " picture of " : " pictures of ") + size_text(t.w, t.h) +
       " pixels, " + std::to_string(t.picture_bytes) + " bytes each:\n** " + pic_format_text(o) + "\n*/\n\n";
  s += "#include \"" + header + "\"\n\ntypedef unsigned char u8;\n\n";
  // Six characters a byte, plus room for the comments. This only saves reallocations; the text may
  // grow past it.
  s.reserve(t.bytes.size() * 6 + t.count * 80 + 4096);
  s += "const u8\t\t" + symbol + "_pictures[] __attribute__((aligned(4))) =\n{\n";
  for (size_t i = 0; i < t.count; i++) {
    // The byte given is the picture's offset in the array: with 128 bytes each, picture 2 starts
    // at byte 256.
    s += "  // Picture " + std::to_string(i) + " (byte " + std::to_string(i * t.picture_bytes) + "): " +
         frame_list(t.frames_of_picture[i], t.unit);
    if (i < t.shown_by.size() && !t.shown_by[i].empty()) {
      s += "; ";
      for (size_t k = 0; k < t.shown_by[i].size(); k++)
        s += (k ? ", " : "") + t.shown_by[i][k];
    }
    s += "\n";
    append_hex_lines(&s, t.bytes.data() + i * t.picture_bytes, t.picture_bytes);
  }
  s += "};\n";
  // Direct colour has no palette, and pic_write_h leaves out the declaration under the same
  // condition.
  if (o.bpp != 16) {
    s += "\nconst u8\t\t" + symbol + "_palette[] __attribute__((aligned(4))) =\n{\n";
    for (size_t i = 0; i < t.palette.size(); i++) {
      s += "  // " + std::to_string(i) + ": " + colour_text(t.palette[i]);
      if (i == 0)
        s += " (transparent)";
      else if (!t.palette_used[i])
        s += " (unused)";
      s += "\n  ";
      std::vector<uint8_t> b = pic_colour_bytes(t.palette[i], o.format);
      // An artist's palette may hold entry 0 with an alpha above 0. The format with an alpha byte
      // must still show it as transparent, so it is cleared here.
      if (i == 0 && o.format == pic_rgba32)
        b[3] = 0;
      for (size_t k = 0; k < b.size(); k++) {
        s += "0x";
        s += hex[b[k] >> 4];
        s += hex[b[k] & 15];
        s += k + 1 == b.size() ? ",\n" : ", ";
      }
    }
    s += "};\n";
  }
  return s;
}

// The declarations and sizes that go with pic_write_c's arrays; the names in both must stay alike.
// The include guard holds the symbol, so headers of sets with different symbols can be included
// together.
std::string pic_write_h(const pic_table &t, const pic_options &o, const std::string &symbol, const std::string &from)
{
  std::string s;
  s += "/* Written by quorvel-pictures from " + comment_text(from) + ": the arrays of " + symbol +
       "_pictures.c\n   and their sizes, for C and C++. It needs no type from the program.\n   " + pic_format_text(o) +
       ". */\n";
  s += "#ifndef QUORVEL_PICTURES_H_" + symbol + "\n#define QUORVEL_PICTURES_H_" + symbol + "\n";
  s += "#ifdef __cplusplus\nextern \"C\" {\n#endif\n";
  s += "extern const unsigned char " + symbol + "_pictures[];\n";
  if (o.bpp != 16)
    s += "extern const unsigned char " + symbol + "_palette[];\n";
  s += "#ifdef __cplusplus\n}\n#endif\n";
  // Enumerators are constants in both C and C++, so they can size arrays and need no storage.
  s += "enum {\n";
  s += "  " + symbol + "_pictures_count = " + std::to_string(t.count) + ",\n";
  s += "  " + symbol + "_pictures_size = " + std::to_string(t.count * t.picture_bytes) + ",\n";
  s += "  " + symbol + "_picture_width = " + std::to_string(t.w) + ",\n";
  s += "  " + symbol + "_picture_height = " + std::to_string(t.h) + ",\n";
  s += "  " + symbol + "_picture_bpp = " + std::to_string(t.bpp) + ",\n";
  s += "  " + symbol + "_picture_size_bytes = " + std::to_string(t.picture_bytes) + ",\n";
  // At 16 bits the palette is empty, so this and the entry size below are both 0.
  s += "  " + symbol + "_palette_count = " + std::to_string(t.palette.size()) + ",\n";
  s += "  " + symbol + "_palette_entry_bytes = " + std::to_string(o.bpp == 16 ? 0 : pic_colour_size(o.format)) + "\n";
  s += "};\n#endif\n";
  return s;
}

namespace {

std::string error_at(const std::string &file, const quorvel_place &p)
{
  return file + ":" + std::to_string(p.line) + ":" + std::to_string(p.column) + ": error: ";
}

}  // namespace

// Notes which animations show each picture. One that shows a picture several times is noted once,
// as pic_note_shown drops repeats, and a frame naming a picture past the last is passed over.
void pic_note_animations(pic_table *t, const quorvel_result &r)
{
  for (size_t k = 0; k < r.anims.size(); k++)
    for (const quorvel_frame_fact &f : r.anims[k].frames)
      if (f.picture < t->count)
        pic_note_shown(t, f.picture, {"animation " + std::to_string(k)});
}

// Compares a hand-written description with the converted pictures and collects every difference,
// one line each, so that all can be corrected in one go.
bool pic_check_description(const quorvel_result &r, const std::string &file, const pic_table &t, std::string *errors)
{
  size_t n = 0;
  const quorvel_statement_info *table = quorvel_statement_table(&n);
  std::string shown = quorvel_show_path(file.c_str());
  // Lines are added to whatever *errors already holds, so success is judged by whether it grew.
  size_t before = errors->size();
  for (const quorvel_statement &st : r.statements) {
    // Statements whose keyword is not an index into the table have no name to compare and are
    // passed over.
    if (st.keyword < 0 || static_cast<size_t>(st.keyword) >= n)
      continue;
    std::string keyword = table[st.keyword].keyword;
    if (keyword == "PictureSizePixels" && st.n_args >= 2) {
      // The message points at the width if that differs, else at the height, and gives both
      // numbers.
      if (st.args[0].value != t.w || st.args[1].value != t.h)
        *errors += error_at(shown, st.args[st.args[0].value != t.w ? 0 : 1].place) + "PictureSizePixels " +
                   std::to_string(st.args[0].value) + " " + std::to_string(st.args[1].value) +
                   ", and the sheet's pictures are " + size_text(t.w, t.h) + "\n";
    } else if (keyword == "PictureBPP" && st.n_args >= 1) {
      if (st.args[0].value != t.bpp)
        *errors += error_at(shown, st.args[0].place) + "PictureBPP " + std::to_string(st.args[0].value) +
                   ", and the pictures are converted at " + std::to_string(t.bpp) + " bits (--bpp)\n";
    } else if (keyword == "PictureSizeBytes" && st.n_args >= 1) {
      if (static_cast<size_t>(st.args[0].value) != t.picture_bytes)
        *errors += error_at(shown, st.args[0].place) + "PictureSizeBytes " + std::to_string(st.args[0].value) +
                   ", and each converted picture is " + std::to_string(t.picture_bytes) + " bytes\n";
    } else if (keyword == "Frame" && st.n_args >= 1) {
      // Frames are checked against the stored pictures. main turns dedup off for this check, so
      // these are the sheet's frames one for one.
      if (st.args[0].value < 0 || static_cast<size_t>(st.args[0].value) >= t.count)
        *errors += error_at(shown, st.args[0].place) + "picture " + std::to_string(st.args[0].value) +
                   " is not in the sheet, which has " + std::to_string(t.count) +
                   (t.count == 1 ? " picture (0)\n" : " pictures (0 to " + std::to_string(t.count - 1) + ")\n");
    }
  }
  return errors->size() == before;
}
