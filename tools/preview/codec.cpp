// SPDX-License-Identifier: Zlib
// PNG out through libpng (the sheet comes in through the companions' one
// reader, in pictures.cpp), GIF out through giflib, and
// the one palette of a GIF: the frames' own colours when they are few
// enough, else quantised (libimagequant where the build has it).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include <gif_lib.h>
#include <png.h>

#include "nearest_colour.h"

#ifdef QUORVEL_PREVIEW_IMAGEQUANT
#include <libimagequant.h>
#endif

#include "preview.h"

namespace {

// Packs red into the low byte, green into the next and blue above it, and drops alpha: {1, 2, 3}
// gives 0x030201. Pixels that differ in alpha alone share a key, so opaque() has to be asked
// separately. colour_of undoes the packing.
uint32_t key_of(pv_rgba c) { return uint32_t{c.r} | uint32_t{c.g} << 8 | uint32_t{c.b} << 16; }

// GIF keeps one bit of transparency: a pixel less than half opaque is
// transparent, any other is drawn opaque in its colour.
bool opaque(pv_rgba c) { return c.a >= 128; }

pv_rgba colour_of(uint32_t k)
{
  return pv_rgba{static_cast<uint8_t>(k & 0xff), static_cast<uint8_t>(k >> 8 & 0xff), static_cast<uint8_t>(k >> 16 & 0xff),
                 255};
}

uint8_t nearest(const std::vector<pv_rgba> &colours, pv_rgba c)
{
  return static_cast<uint8_t>(nearest_colour(colours, c));
}

// The output hook given to EGifOpen: UserData is the string that collects the file. giflib takes a
// count other than n as a failed write.
int append_bytes(GifFileType *gif, const GifByteType *data, int n)
{
  static_cast<std::string *>(gif->UserData)->append(reinterpret_cast<const char *>(data), static_cast<size_t>(n));
  return n;
}

// GifErrorString gives null for a code it does not know, 0 among them, and a std::string cannot be
// made from null.
std::string gif_why(int error)
{
  const char *s = GifErrorString(error);
  return s != nullptr ? s : "giflib failed";
}

}  // namespace

namespace {

// libpng's output, to memory; its required handler type, a thin recorder.
void png_append(png_structp png, png_bytep data, size_t n)
{
  static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), n);
}

void png_no_flush(png_structp) {}

// What one write needs, ready before libpng runs: nothing in here has a
// destructor, so that libpng's longjmp on an error skips none.
struct png_job {
  int w, h;
  bool indexed;
  png_color colours[256];
  png_byte alpha[256];
  int entries, last_opaque;  // palette size; tRNS covers entries up to the last not opaque
  png_bytep *rows;
  std::string *bytes;
  char message[128];
};

bool png_write_job(png_job *j)
{
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    snprintf(j->message, sizeof j->message, "libpng cannot start");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    snprintf(j->message, sizeof j->message, "libpng failed");
    return false;
  }
  png_set_write_fn(png, j->bytes, png_append, png_no_flush);
  // A contact sheet is runs of paper, frames and flat pixel art: the
  // filter search and zlib's lazy matching cost most of a preview and win
  // little on it. No filter and zlib's fastest level with run-length
  // matches keep it quick.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, 3 /* Z_RLE */);
  // Our own entries are all in the palette: no check of each row.
  png_set_check_for_invalid_index(png, 0);
  png_set_IHDR(png, info, static_cast<png_uint_32>(j->w), static_cast<png_uint_32>(j->h), 8,
               j->indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (j->indexed) {
    png_set_PLTE(png, info, j->colours, j->entries);
    if (j->last_opaque >= 0)
      png_set_tRNS(png, info, j->alpha, j->last_opaque + 1, nullptr);
  }
  png_write_info(png, info);
  png_write_image(png, j->rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

uint32_t rgba_key(pv_rgba c) { return uint32_t{c.r} | uint32_t{c.g} << 8 | uint32_t{c.b} << 16 | uint32_t{c.a} << 24; }

// The image's colours as a palette and each pixel's entry, when there are
// at most 256 of them (transparent ones first, so that tRNS stays short);
// false when there are more.
bool palette_of(const pv_image &img, png_job *j, std::vector<png_byte> *entries)
{
  // Open addressing over 1024 slots: at most 256 colours ever go in.
  constexpr size_t slots = 1024;
  uint32_t keys[slots];
  int16_t at[slots];
  std::fill_n(at, slots, int16_t{-1});
  std::vector<pv_rgba> colours;
  entries->resize(img.px.size());
  uint32_t last_key = 0;
  png_byte last = 0;
  bool have_last = false;
  for (size_t i = 0; i < img.px.size(); i++) {
    uint32_t k = rgba_key(img.px[i]);
    if (!have_last || k != last_key) {
      size_t s = (k * 2654435761u) >> 22;
      while (at[s] >= 0 && keys[s] != k)
        s = (s + 1) & (slots - 1);
      if (at[s] < 0) {
        if (colours.size() == 256)
          return false;
        keys[s] = k;
        at[s] = static_cast<int16_t>(colours.size());
        colours.push_back(img.px[i]);
      }
      last = static_cast<png_byte>(at[s]);
      last_key = k;
      have_last = true;
    }
    (*entries)[i] = last;
  }
  // Entries renumbered: the colours with alpha below 255 first.
  std::vector<png_byte> order(colours.size());
  int next = 0;
  for (int pass = 0; pass < 2; pass++)
    for (size_t c = 0; c < colours.size(); c++)
      if ((colours[c].a < 255) == (pass == 0))
        order[c] = static_cast<png_byte>(next++);
  j->entries = static_cast<int>(colours.size());
  j->last_opaque = -1;
  for (size_t c = 0; c < colours.size(); c++) {
    png_byte e = order[c];
    j->colours[e] = {colours[c].r, colours[c].g, colours[c].b};
    j->alpha[e] = colours[c].a;
    if (colours[c].a < 255)
      j->last_opaque = std::max(j->last_opaque, int{e});
  }
  for (png_byte &e : *entries)
    e = order[e];
  return true;
}

}  // namespace

bool pv_png_encode(const pv_image &img, std::string *bytes, std::string *why)
{
  png_job j{};
  j.w = img.w;
  j.h = img.h;
  j.bytes = bytes;
  bytes->clear();
  // An indexed PNG when the colours allow: a quarter of the bytes to
  // compress, and the same pixels.
  std::vector<png_byte> entries;
  j.indexed = palette_of(img, &j, &entries);
  std::vector<png_bytep> rows(static_cast<size_t>(img.h));
  for (size_t y = 0; y < rows.size(); y++) {
    size_t at = y * static_cast<size_t>(img.w);
    rows[y] = j.indexed ? entries.data() + at
                        : const_cast<png_bytep>(reinterpret_cast<const png_byte *>(img.px.data() + at));
  }
  j.rows = rows.data();
  if (!png_write_job(&j)) {
    *why = std::string("cannot encode the PNG (") + j.message + ")";
    return false;
  }
  return true;
}

void pv_palette_count(pv_palette *p, const pv_image &img)
{
  // Pixel art comes in runs of one colour: each run counted at once.
  // A run is of the same four bytes, so that its pixels need no test.
  uint32_t run_raw = 0;
  unsigned long run = 0;
  for (pv_rgba c : img.px) {
    uint32_t raw;
    memcpy(&raw, &c, sizeof raw);
    if (run != 0 && raw == run_raw) {
      run++;
      continue;
    }
    if (run != 0) {
      pv_rgba was;
      memcpy(&was, &run_raw, sizeof was);
      p->counts[key_of(was)] += run;
      run = 0;
    }
    if (opaque(c)) {
      run_raw = raw;
      run = 1;
    }
  }
  if (run != 0) {
    pv_rgba was;
    memcpy(&was, &run_raw, sizeof was);
    p->counts[key_of(was)] += run;
  }
}

// Turns the counts into a colour table and a map from each counted key to its entry. Entry 0 is
// kept for transparency, which leaves 255 of the 256 entries of a GIF table for colours.
void pv_palette_make(pv_palette *p)
{
  p->colours.assign(1, pv_rgba{0, 0, 0, 0});
  p->index.clear();
  std::vector<uint32_t> keys;
  keys.reserve(p->counts.size());
  for (const auto &kc : p->counts)
    keys.push_back(kc.first);
  std::sort(keys.begin(), keys.end());  // the same file for the same frames
  if (keys.size() <= 255) {
    for (uint32_t k : keys) {
      p->index[k] = static_cast<uint8_t>(p->colours.size());
      p->colours.push_back(colour_of(k));
    }
    return;
  }
  bool done = false;
#ifdef QUORVEL_PREVIEW_IMAGEQUANT
  liq_attr *attr = liq_attr_create();
  liq_histogram *hist = attr != nullptr ? liq_histogram_create(attr) : nullptr;
  if (hist != nullptr && liq_set_max_colors(attr, 255) == LIQ_OK) {
    std::vector<liq_histogram_entry> entries;
    entries.reserve(keys.size());
    for (uint32_t k : keys) {
      pv_rgba c = colour_of(k);
      // Capped so that the weight fits the histogram's unsigned count.
      unsigned long n = std::min<unsigned long>(p->counts[k], 1ul << 30);
      entries.push_back({{c.r, c.g, c.b, 255}, static_cast<unsigned>(n)});
    }
    liq_result *res = nullptr;
    if (liq_histogram_add_colors(hist, attr, entries.data(), static_cast<int>(entries.size()), 0) == LIQ_OK &&
        liq_histogram_quantize(hist, attr, &res) == LIQ_OK) {
      const liq_palette *pal = liq_get_palette(res);
      for (unsigned i = 0; i < pal->count && i < 255; i++)
        p->colours.push_back({pal->entries[i].r, pal->entries[i].g, pal->entries[i].b, 255});
      liq_result_destroy(res);
      // A quantiser that failed or gave no colour leaves entry 0 alone in the table, and the cube
      // below is used instead.
      done = p->colours.size() > 1;
    }
  }
  if (hist != nullptr)
    liq_histogram_destroy(hist);
  if (attr != nullptr)
    liq_attr_destroy(attr);
#endif
  if (!done) {
    // Without the quantiser: an even cube of 6 x 7 x 6 levels.
    p->colours.assign(1, pv_rgba{0, 0, 0, 0});
    for (int r = 0; r < 6; r++)
      for (int g = 0; g < 7; g++)
        for (int b = 0; b < 6; b++)
          p->colours.push_back(
              {static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 255 / 6), static_cast<uint8_t>(b * 51), 255});
  }
  // Both reduced tables come here: each counted colour is matched once, so writing a frame is a
  // plain lookup. The cube has 252 colours and, with entry 0, 253 entries, so the indices fit a
  // byte.
  for (uint32_t k : keys)
    p->index[k] = nearest(p->colours, colour_of(k));
}

// Keeps pointers to pal.index and, through giflib, to g->bytes, so the palette must outlive the
// writing and *g must stay where it is until pv_gif_end. Frames follow in order through
// pv_gif_frame.
bool pv_gif_begin(pv_gif *g, const pv_palette &pal, int w, int h, bool loop, std::string *why)
{
  g->bytes.clear();
  g->w = w;
  g->h = h;
  g->index = &pal.index;
  // A GIF colour table has a power of two entries, at least 2, and giflib refuses other sizes. 5
  // colours give 3 bits and 8 entries; the spare ones stay black.
  int bits = 1;
  while ((1 << bits) < static_cast<int>(pal.colours.size()))
    bits++;
  std::vector<GifColorType> colours(static_cast<size_t>(1) << bits, GifColorType{0, 0, 0});
  for (size_t i = 0; i < pal.colours.size(); i++)
    colours[i] = {pal.colours[i].r, pal.colours[i].g, pal.colours[i].b};

  int error = 0;
  g->gif = EGifOpen(&g->bytes, append_bytes, &error);
  if (g->gif == nullptr) {
    *why = gif_why(error);
    return false;
  }
  ColorMapObject *map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  bool ok = map != nullptr;
  if (ok) {
    // The version goes out with the screen descriptor, so it is set first. The loop, delay and
    // transparency extensions belong to the 89a form.
    EGifSetGifVersion(g->gif, true);
    ok = EGifPutScreenDesc(g->gif, w, h, 8, 0, map) == GIF_OK;
  }
  GifFreeMapObject(map);
  if (ok && loop) {
    // The application extension that makes viewers start over, forever.
    static const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // Sub-block 1 with a 16-bit repeat count of 0, which means no end.
    static const GifByteType forever[] = {1, 0, 0};
    ok = EGifPutExtensionLeader(g->gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(g->gif, sizeof netscape, netscape) == GIF_OK &&
         EGifPutExtensionBlock(g->gif, sizeof forever, forever) == GIF_OK && EGifPutExtensionTrailer(g->gif) == GIF_OK;
  }
  if (!ok) {
    *why = gif_why(g->gif->Error);
    EGifCloseFile(g->gif, &error);
    g->gif = nullptr;
  }
  return ok;
}

namespace {

// The frame's delay; each frame is cleared after it, so that nothing of
// one shows through the transparent pixels of the next.
bool put_control(pv_gif *g, unsigned delay)
{
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_BACKGROUND;
  gcb.UserInputFlag = false;
  gcb.DelayTime = static_cast<int>(delay);
  gcb.TransparentColor = 0;
  GifByteType ext[4];
  size_t n = EGifGCBToExtension(&gcb, ext);
  return EGifPutExtension(g->gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK;
}

}  // namespace

bool pv_gif_frame(pv_gif *g, const pv_image &frame, int scale, unsigned delay, std::string *image, std::string *why)
{
  // Only the rectangle that holds the frame's opaque pixels is encoded:
  // the rest of the canvas is the cleared background all the same. Each
  // row is searched from both ends.
  int x0 = frame.w, y0 = frame.h, x1 = -1, y1 = -1;
  for (int y = 0; y < frame.h; y++) {
    const pv_rgba *row = frame.px.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.w);
    int left = 0;
    while (left < frame.w && !opaque(row[left]))
      left++;
    if (left == frame.w)
      continue;
    int right = frame.w - 1;
    while (!opaque(row[right]))
      right--;
    x0 = std::min(x0, left);
    x1 = std::max(x1, right);
    y0 = std::min(y0, y);
    y1 = y;
  }
  if (x1 < 0)  // nothing opaque: one transparent pixel
    x0 = y0 = x1 = y1 = 0;
  const int w = (x1 - x0 + 1) * scale;
  bool ok = frame.w * scale == g->w && frame.h * scale == g->h && put_control(g, delay);
  const size_t start = g->bytes.size();
  ok = ok && EGifPutImageDesc(g->gif, x0 * scale, y0 * scale, w, (y1 - y0 + 1) * scale, false, nullptr) == GIF_OK;
  // A row of entries, each pixel `scale` times, written `scale` times.
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  // The palette's entries of the colours met lately, in front of the map.
  constexpr unsigned ways = 64;
  uint32_t seen_key[ways];
  GifPixelType seen[ways];
  std::fill_n(seen_key, ways, UINT32_MAX);  // no colour: keys have 24 bits
  for (int y = y0; ok && y <= y1; y++) {
    const pv_rgba *row = frame.px.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.w);
    uint32_t run_key = UINT32_MAX;
    GifPixelType run = 0;
    for (int x = x0; x <= x1; x++) {
      pv_rgba c = row[x];
      GifPixelType e = 0;
      if (opaque(c)) {
        // A run of one colour, else the colours met lately, else the map.
        uint32_t k = key_of(c);
        if (k != run_key) {
          unsigned slot = (k * 2654435761u) >> 26;
          if (seen_key[slot] != k) {
            auto at = g->index->find(k);
            seen[slot] = at != g->index->end() ? at->second : 0;
            seen_key[slot] = k;
          }
          run_key = k;
          run = seen[slot];
        }
        e = run;
      }
      if (scale == 1)
        line[static_cast<size_t>(x - x0)] = e;
      else
        std::fill_n(line.begin() + static_cast<long>(x - x0) * scale, scale, e);
    }
    for (int i = 0; ok && i < scale; i++)
      ok = EGifPutLine(g->gif, line.data(), w) == GIF_OK;
  }
  if (!ok)
    *why = g->gif != nullptr && g->gif->Error != 0 ? gif_why(g->gif->Error) : "a frame of the wrong size";
  else if (image != nullptr)
    image->assign(g->bytes, start);  // giflib has written the whole image, its end block too
  return ok;
}

bool pv_gif_repeat(pv_gif *g, const std::string &image, unsigned delay, std::string *why)
{
  if (!put_control(g, delay)) {
    *why = gif_why(g->gif->Error);
    return false;
  }
  g->bytes += image;
  return true;
}

// Closing writes the trailer, so g->bytes is a complete file only after this succeeds. The handle
// is dropped whatever the result.
bool pv_gif_end(pv_gif *g, std::string *why)
{
  int error = 0;
  bool ok = EGifCloseFile(g->gif, &error) == GIF_OK;
  g->gif = nullptr;
  if (!ok)
    *why = gif_why(error);
  return ok;
}
