// SPDX-License-Identifier: Zlib
#include "picture_options.h"

// Turns the conversion's part of a command line into pic_options, one option at a time. The table
// gives the names and help texts, and pic_option_take chooses its case by an entry's index, so the
// table's order and the pic_opt_ constants must change together. Small parsers accept a value only
// as a whole; on a bad one the caller gets false and a usage message. Combinations are not judged
// here, because another option may still follow; pic_format_problem does that afterwards.
const option_entry pic_conversion_options[pic_n_conversion_options] = {
    {"bpp", 0, "N", "1, 2, 4, 8 (palette entries) or 16 (direct colour);\ndefault 8, or the description's PictureBPP"},
    {"order", 0, "low|high", "below 8 bits, where the first pixel of a byte goes\n(default low: the low bits)"},
    {"tiles", 0, "WxH", "tiles of W x H (8x8, 16x16...), row by row, each\nrow by row (default: the picture's rows)"},
    {"palette", 0, "FORMAT", "bgr15 (default), rgb565, rgb24 or rgba32; at 16 bits\nthe pixels' format (bgr15 or rgb565)"},
    {"transparent", 0, "RRGGBB", "this colour is transparent too (entry 0)"},
    {"alpha-threshold", 0, "N", "alpha N and above is opaque, below transparent\n(default: a semi-transparent pixel is an error)"},
    {"quantize", 0, nullptr, "reduce more colours than the depth holds"},
    {"no-dedup", 0, nullptr, "store every frame, also identical ones"},
};

namespace {

// Digits alone, without sign or space; six at most, so the sum stays far inside an int. On "12x"
// it returns false with 12 left in *n.
bool number_of(const std::string &v, int *n)
{
  if (v.empty() || v.size() > 6)
    return false;
  *n = 0;
  for (char c : v) {
    if (c < '0' || c > '9')
      return false;
    *n = *n * 10 + (c - '0');
  }
  return true;
}

bool colour_of(const std::string &value, quorvel_png_rgba *c)
{
  // One leading '#' is dropped when six characters follow: "#ff8000" and "FF8000" both give 255,
  // 128, 0.
  std::string v = value.size() == 7 && value[0] == '#' ? value.substr(1) : value;
  unsigned rgb = 0;
  bool ok = v.size() == 6;
  for (char ch : v) {
    int d = ch >= '0' && ch <= '9'   ? ch - '0'
            : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
            : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                     : -1;
    // A bad digit counts as 0 and the loop runs on; `ok` remembers it.
    ok = ok && d >= 0;
    rgb = rgb << 4 | static_cast<unsigned>(d < 0 ? 0 : d);
  }
  *c = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8 & 0xff), static_cast<uint8_t>(rgb & 0xff), 255};
  return ok;
}

}  // namespace

bool pic_size_of(const std::string &v, int *w, int *h)
{
  size_t x = v.find('x');
  // Each side needs a digit, and the limit on the length keeps both sums within an int.
  if (x == std::string::npos || x == 0 || x + 1 == v.size() || v.size() > 11)
    return false;
  int a = 0, b = 0;
  for (size_t i = 0; i < v.size(); i++) {
    if (i == x)
      continue;
    if (v[i] < '0' || v[i] > '9')
      return false;
    int &n = i < x ? a : b;
    n = n * 10 + (v[i] - '0');
  }
  *w = a;
  *h = b;
  // "0x8" has the right form but fails here, with *w and *h already set.
  return a > 0 && b > 0;
}

// Values are parsed straight into *o, so after a false return *o may hold the refused one (--bpp 3
// leaves 3 there) and should not be used.
bool pic_option_take(size_t which, const option_item &it, pic_options *o, std::string *problem)
{
  std::string value = it.value != nullptr ? it.value : "";
  auto bad = [&](const char *takes) {
    *problem = option_bad_value(it.spelled, takes, value);
    return false;
  };
  switch (which) {
  case pic_opt_bpp:
    if (!number_of(value, &o->bpp) || (o->bpp != 1 && o->bpp != 2 && o->bpp != 4 && o->bpp != 8 && o->bpp != 16))
      return bad("1, 2, 4, 8 or 16");
    return true;
  case pic_opt_order:
    if (value != "low" && value != "high")
      return bad("low or high");
    o->high_first = value == "high";
    return true;
  case pic_opt_tiles:
    if (!pic_size_of(value, &o->tile_w, &o->tile_h))
      return bad("a tile size WxH, such as 8x8");
    return true;
  case pic_opt_palette:
    if (!pic_format_of(value, &o->format))
      return bad("bgr15, rgb565, rgb24 or rgba32");
    return true;
  case pic_opt_transparent:
    if (!colour_of(value, &o->key))
      return bad("a colour as RRGGBB");
    o->have_key = true;
    return true;
  case pic_opt_alpha_threshold:
    // At 1 every partly transparent pixel becomes opaque, at 255 none does; alpha 0 stays
    // transparent either way.
    if (!number_of(value, &o->alpha_threshold) || o->alpha_threshold < 1 || o->alpha_threshold > 255)
      return bad("a whole number from 1 to 255");
    return true;
  case pic_opt_quantize:
    o->quantize = true;
    return true;
  case pic_opt_no_dedup:
    o->dedup = false;
    return true;
  }
  return false;
}
