// SPDX-License-Identifier: Zlib
// libFuzzer target: a sheet's PNG as quorvel-preview reads and cuts it.
// The input is the PNG; its last bytes also choose a grid and a few
// rectangles to cut. Beyond the sanitizers' own findings, it checks that
//   - a decoded sheet has its size's pixels, and an indexed one gives each
//     pixel its palette entry's colour;
//   - the pictures cut from a grid or from rectangles are the sheet's
//     pixels, where they lie, and transparent around;
//   - at most 256 pictures are ever cut, however many cells the sheet has;
//   - the rows of a file the reader begins found sound without reading
//     them (quorvel_png_rows_sound) are rows libpng reads, and read a few
//     at a time, without the sum, they are the pixels read whole.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "png_read.h"
#include "preview.h"

namespace {

void check(bool ok)
{
  if (!ok)
    abort();
}

pv_rgba at(const pv_image &img, int x, int y)
{
  return img.px[static_cast<size_t>(y) * static_cast<size_t>(img.w) + static_cast<size_t>(x)];
}

pv_rgba at(const quorvel_png &png, int x, int y)
{
  quorvel_png_rgba c = png.px[static_cast<size_t>(y) * static_cast<size_t>(png.w) + static_cast<size_t>(x)];
  return {c.r, c.g, c.b, c.a};
}

// Picture n of a grid of pw by ph is the sheet's cell n, row by row.
void check_grid(const quorvel_png &sheet, int pw, int ph, const std::vector<bool> &named)
{
  pv_pictures pics = pv_cut_grid(sheet, pw, ph, named);
  size_t cols = static_cast<size_t>(sheet.w / pw), count = cols * static_cast<size_t>(sheet.h / ph);
  check(pics.have_sheet && pics.count == count && pics.cells.size() == std::min(count, pv_max_pictures));
  for (size_t n = 0; n < pics.cells.size(); n++) {
    const pv_image &c = pics.cells[n];
    if (!named[n]) {
      check(c.px.empty());
      continue;
    }
    check(c.w == pw && c.h == ph);
    int x0 = static_cast<int>(n % cols) * pw, y0 = static_cast<int>(n / cols) * ph;
    for (int y = 0; y < ph; y++)
      for (int x = 0; x < pw; x++)
        check(at(c, x, y) == at(sheet, x0 + x, y0 + y));
  }
}

// The pixels an IHDR at the file's start claims, or 0.
uint64_t claimed_pixels(const uint8_t *data, size_t size)
{
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  if (size < 24 || memcmp(data, signature, 8) != 0)
    return 0;
  auto be32 = [&](size_t at) {
    return uint64_t{data[at]} << 24 | uint64_t{data[at + 1]} << 16 | uint64_t{data[at + 2]} << 8 | data[at + 3];
  };
  return be32(16) * be32(20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // A few bytes may claim a sheet of 64 M pixels, which the reader takes
  // the memory for before it finds the data short: thousands of such runs
  // a second would only measure the allocator. Sheets past the reader's
  // limit are still tried (refused before any memory is taken).
  uint64_t claimed = claimed_pixels(data, size);
  if (claimed > (1u << 20) && claimed <= quorvel_png_max_pixels)
    return 0;
  quorvel_png png;
  std::string why;
  quorvel_png_reading rd;
  bool begun = quorvel_png_begin(data, size, &rd, &png, &why);
  quorvel_png_finish(&rd);
  bool sound = begun && quorvel_png_rows_sound(data, size);
  if (!quorvel_png_decode(data, size, &png, &why)) {
    check(!why.empty() && !sound);
    return 0;
  }
  size_t n = static_cast<size_t>(png.w) * static_cast<size_t>(png.h);
  check(png.w > 0 && png.h > 0 && n <= quorvel_png_max_pixels && png.px.size() == n);
  if (png.indexed) {
    check(png.entries.size() == n && !png.palette.empty() && png.palette.size() <= 256);
    for (size_t i = 0; i < n; i++)
      if (png.entries[i] < png.palette.size()) {
        const quorvel_png_rgba &p = png.palette[png.entries[i]], &c = png.px[i];
        check(p.r == c.r && p.g == c.g && p.b == c.b && p.a == c.a);
      }
  }
  // Keep each run short: the cutting of huge sheets is the preview's own
  // test, not the fuzzer's.
  if (n > (1u << 20))
    return 0;
  const quorvel_png &sheet = png;

  // Three rows at a time, without the sum: the same pixels, as far as
  // libpng reads (a wrong sum is found only at the end).
  {
    quorvel_png band;
    quorvel_png_reading rd;
    if (quorvel_png_begin(data, size, &rd, &band, &why)) {
      quorvel_png_skip_sum(&rd);
      bool ok = true;
      while (ok && rd.rows < band.h) {
        int from = rd.rows;
        ok = quorvel_png_next_band(&rd, &band, 3, &why);
        for (int y = from; ok && y < rd.rows; y++)
          check(memcmp(band.px.data() + static_cast<size_t>(y - rd.first) * static_cast<size_t>(band.w),
                       png.px.data() + static_cast<size_t>(y) * static_cast<size_t>(png.w),
                       static_cast<size_t>(png.w) * sizeof(quorvel_png_rgba)) == 0);
      }
      check(ok && band.w == png.w && band.h == png.h);
      quorvel_png_finish(&rd);
    }
  }

  // The choices, from the input's last bytes.
  uint8_t k[8] = {};
  for (size_t i = 0; i < sizeof k && i < size; i++)
    k[i] = data[size - 1 - i];
  std::vector<bool> named(pv_max_pictures);
  for (size_t i = 0; i < named.size(); i++)
    named[i] = (k[i % 8] >> (i / 8 % 8) & 1) != 0 || i == 0;

  // One picture the sheet's size, 1 by 1 pictures, and a grid of cells a
  // divisor of the sheet's sides.
  check_grid(sheet, sheet.w, sheet.h, named);
  check_grid(sheet, 1, 1, named);
  int dx = 1 + k[0] % 8, dy = 1 + k[1] % 8;
  if (sheet.w % dx == 0 && sheet.h % dy == 0)
    check_grid(sheet, sheet.w / dx, sheet.h / dy, named);

  // Rectangles of an editor's JSON, inside the sheet, placed in pictures
  // of their own size or of another, trimmed-like.
  std::vector<pv_atlas_cell> cells;
  for (int i = 0; i < 4; i++) {
    int w = 1 + k[(2 * i) % 8] % sheet.w, h = 1 + k[(2 * i + 1) % 8] % sheet.h;
    int x = k[(i + 3) % 8] % (sheet.w - w + 1), y = k[(i + 5) % 8] % (sheet.h - h + 1);
    check(pv_rect_inside(x, y, w, h, sheet.w, sheet.h));
    cells.push_back({x, y, w, h, k[i] % 3 - 1, k[i + 1] % 3 - 1});
  }
  check(!pv_rect_inside(1, 1, INT32_MAX, INT32_MAX, sheet.w, sheet.h));
  check(!pv_rect_inside(INT32_MAX, 0, 1, 1, sheet.w, sheet.h));
  int pw = 1 + k[2] % 16, ph = 1 + k[3] % 16;
  pv_pictures pics = pv_cut_atlas(sheet, cells, pw, ph, named);
  check(pics.count == cells.size() && pics.cells.size() == cells.size());
  for (size_t i = 0; i < cells.size(); i++) {
    if (!named[i])
      continue;
    const pv_atlas_cell &c = cells[i];
    const pv_image &p = pics.cells[i];
    check(p.w == pw && p.h == ph);
    for (int y = 0; y < ph; y++)
      for (int x = 0; x < pw; x++) {
        int sx = c.x + x - c.at_x, sy = c.y + y - c.at_y;
        bool inside = x - c.at_x >= 0 && y - c.at_y >= 0 && x - c.at_x < c.w && y - c.at_y < c.h;
        pv_rgba want = inside ? at(sheet, sx, sy) : pv_rgba{0, 0, 0, 0};
        check(at(p, x, y) == want);
      }
  }
  return 0;
}
