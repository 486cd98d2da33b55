// SPDX-License-Identifier: Zlib
// PNG in through the companions' one reader (tools/common/png_read.h) and
// out through libpng's simplified interface, GIF out through giflib, and
// the one palette of a GIF: the frames' own colours when they are few
// enough, else quantised (libimagequant where the build has it).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include <gif_lib.h>
#include <png.h>

#ifdef QUORVEL_PREVIEW_IMAGEQUANT
#include <libimagequant.h>
#endif

#include "png_read.h"
#include "preview.h"

namespace {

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
  long best = -1;
  uint8_t at = 1;
  for (size_t i = 1; i < colours.size(); i++) {
    long dr = long{c.r} - colours[i].r, dg = long{c.g} - colours[i].g, db = long{c.b} - colours[i].b;
    long d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
    if (best < 0 || d < best) {
      best = d;
      at = static_cast<uint8_t>(i);
    }
  }
  return at;
}

int append_bytes(GifFileType *gif, const GifByteType *data, int n)
{
  static_cast<std::string *>(gif->UserData)->append(reinterpret_cast<const char *>(data), static_cast<size_t>(n));
  return n;
}

std::string gif_why(int error)
{
  const char *s = GifErrorString(error);
  return s != nullptr ? s : "giflib failed";
}

}  // namespace

bool pv_png_encode(const pv_image &img, std::string *bytes, std::string *why)
{
  png_image im;
  memset(&im, 0, sizeof im);
  im.version = PNG_IMAGE_VERSION;
  im.width = static_cast<png_uint_32>(img.w);
  im.height = static_cast<png_uint_32>(img.h);
  im.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(im, size, 0, img.px.data(), 0, nullptr)) {
    *why = std::string("cannot encode the PNG (") + im.message + ")";
    return false;
  }
  bytes->resize(size);
  if (!png_image_write_to_memory(&im, bytes->data(), &size, 0, img.px.data(), 0, nullptr)) {
    *why = std::string("cannot encode the PNG (") + im.message + ")";
    return false;
  }
  bytes->resize(size);
  return true;
}

void pv_palette_count(pv_palette *p, const pv_image &img)
{
  for (pv_rgba c : img.px)
    if (opaque(c))
      p->counts[key_of(c)]++;
}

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
  for (uint32_t k : keys)
    p->index[k] = nearest(p->colours, colour_of(k));
}

bool pv_gif_begin(pv_gif *g, const pv_palette &pal, int w, int h, bool loop, std::string *why)
{
  g->bytes.clear();
  g->w = w;
  g->h = h;
  g->index = &pal.index;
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
    EGifSetGifVersion(g->gif, true);
    ok = EGifPutScreenDesc(g->gif, w, h, 8, 0, map) == GIF_OK;
  }
  GifFreeMapObject(map);
  if (ok && loop) {
    // The application extension that makes viewers start over, forever.
    static const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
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

bool pv_gif_frame(pv_gif *g, const pv_image &frame, int scale, unsigned delay, std::string *why)
{
  // Each frame covers the canvas and is cleared after it, so that nothing
  // of one shows through the transparent pixels of the next.
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_BACKGROUND;
  gcb.UserInputFlag = false;
  gcb.DelayTime = static_cast<int>(delay);
  gcb.TransparentColor = 0;
  GifByteType ext[4];
  size_t n = EGifGCBToExtension(&gcb, ext);
  bool ok = frame.w * scale == g->w && frame.h * scale == g->h &&
            EGifPutExtension(g->gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK &&
            EGifPutImageDesc(g->gif, 0, 0, g->w, g->h, false, nullptr) == GIF_OK;
  // A row of entries, each pixel `scale` times, written `scale` times.
  std::vector<GifPixelType> line(static_cast<size_t>(g->w));
  uint32_t last_key = 0;
  GifPixelType last = 0;
  bool have_last = false;
  for (int y = 0; ok && y < frame.h; y++) {
    for (int x = 0; x < frame.w; x++) {
      pv_rgba c = frame.px[static_cast<size_t>(y) * static_cast<size_t>(frame.w) + static_cast<size_t>(x)];
      GifPixelType e = 0;
      if (opaque(c)) {
        uint32_t k = key_of(c);
        if (!have_last || k != last_key) {
          auto at = g->index->find(k);
          last = at != g->index->end() ? at->second : 0;
          last_key = k;
          have_last = true;
        }
        e = last;
      }
      std::fill_n(line.begin() + static_cast<long>(x) * scale, scale, e);
    }
    for (int i = 0; ok && i < scale; i++)
      ok = EGifPutLine(g->gif, line.data(), g->w) == GIF_OK;
  }
  if (!ok)
    *why = g->gif != nullptr && g->gif->Error != 0 ? gif_why(g->gif->Error) : "a frame of the wrong size";
  return ok;
}

bool pv_gif_end(pv_gif *g, std::string *why)
{
  int error = 0;
  bool ok = EGifCloseFile(g->gif, &error) == GIF_OK;
  g->gif = nullptr;
  if (!ok)
    *why = gif_why(error);
  return ok;
}
