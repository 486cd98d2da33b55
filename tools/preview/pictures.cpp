// SPDX-License-Identifier: Zlib
// The game's pictures cut from a sheet: a grid of cells or the rectangles
// of an editor's JSON. Only the pictures a frame names are cut; a frame's
// picture is one byte, so a sheet of millions of tiny cells costs no more
// than one of 256.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "paths.h"
#include "png_read.h"
#include "preview.h"

namespace {

// The cell `x`, `y`, `w` by `h` of `sheet`, as a picture of the game's size
// with the cell's top-left corner at `at_x`, `at_y`: what lies outside the
// cell or the sheet stays transparent.
pv_image cut(const quorvel_png &sheet, int x, int y, int w, int h, int pw, int ph, int at_x, int at_y)
{
  pv_image cell = pv_blank(pw, ph);
  // The columns i of the cell that land in both the sheet and the picture,
  // then each row's run of them at once (in 64 bits: a JSON's offsets may
  // be anything an int holds).
  using ll = long long;
  ll i0 = std::max({ll{0}, -ll{x}, -ll{at_x}}), i1 = std::min({ll{w}, ll{sheet.w} - x, ll{pw} - at_x});
  ll j0 = std::max({ll{0}, -ll{y}, -ll{at_y}}), j1 = std::min({ll{h}, ll{sheet.h} - y, ll{ph} - at_y});
  static_assert(sizeof(pv_rgba) == sizeof(quorvel_png_rgba));
  for (ll j = j0; j < j1 && i0 < i1; j++)
    memcpy(cell.px.data() + (at_y + j) * pw + (at_x + i0), sheet.px.data() + (y + j) * sheet.w + (x + i0),
           static_cast<size_t>(i1 - i0) * sizeof(pv_rgba));
  return cell;
}

// Room for the pictures 0 to min(count, 256) - 1, none cut yet.
pv_pictures empty_pictures(size_t count)
{
  pv_pictures pics;
  pics.have_sheet = true;
  pics.count = count;
  pics.cells.resize(std::min(count, pv_max_pictures));
  return pics;
}

}  // namespace

pv_image pv_blank(int w, int h, pv_rgba fill)
{
  pv_image img;
  img.w = std::max(w, 0);
  img.h = std::max(h, 0);
  img.px.assign(static_cast<size_t>(img.w) * static_cast<size_t>(img.h), fill);
  return img;
}

std::vector<bool> pv_named_pictures(const quorvel_result &r)
{
  std::vector<bool> named(pv_max_pictures, false);
  for (const quorvel_anim_fact &a : r.anims)
    for (const quorvel_frame_fact &f : a.frames)
      if (f.picture < named.size())
        named[f.picture] = true;
  return named;
}

bool pv_rect_inside(int64_t x, int64_t y, int64_t w, int64_t h, int64_t sheet_w, int64_t sheet_h)
{
  return x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= sheet_w && y + h <= sheet_h;
}

pv_pictures pv_grid_pictures(int sheet_w, int sheet_h, int pw, int ph)
{
  return empty_pictures(static_cast<size_t>(sheet_w / pw) * static_cast<size_t>(sheet_h / ph));
}

void pv_make_grid_band(int sheet_w, int pw, int ph, const std::vector<bool> &named, int band, pv_pictures *pics)
{
  size_t cols = static_cast<size_t>(sheet_w / pw), first = static_cast<size_t>(band) * cols;
  for (size_t n = first; n < first + cols && n < pics->cells.size(); n++)
    if (n < named.size() && named[n])
      pics->cells[n] = pv_blank(pw, ph);
}

void pv_cut_grid_band(const quorvel_png &sheet, int first_row, int pw, int ph, const std::vector<bool> &named, int band,
                      pv_pictures *pics)
{
  size_t cols = static_cast<size_t>(sheet.w / pw), first = static_cast<size_t>(band) * cols;
  for (size_t n = first; n < first + cols && n < pics->cells.size(); n++) {
    if (n >= named.size() || !named[n])
      continue;
    int x = static_cast<int>(n - first) * pw, y = band * ph - first_row;
    pv_image &cell = pics->cells[n];
    if (cell.w != pw || cell.h != ph) {
      cell = cut(sheet, x, y, pw, ph, pw, ph, 0, 0);
      continue;
    }
    // Made beforehand: the whole cell lies in the sheet, row by row.
    for (int j = 0; j < ph; j++)
      memcpy(cell.px.data() + static_cast<size_t>(j) * static_cast<size_t>(pw),
             sheet.px.data() + static_cast<size_t>(y + j) * static_cast<size_t>(sheet.w) + static_cast<size_t>(x),
             static_cast<size_t>(pw) * sizeof(pv_rgba));
  }
}

void pv_copy_grid_row(const quorvel_png &row, int y, int pw, int ph, const std::vector<bool> &named, pv_pictures *pics)
{
  size_t cols = static_cast<size_t>(row.w / pw), first = static_cast<size_t>(y / ph) * cols;
  size_t at = static_cast<size_t>(y % ph) * static_cast<size_t>(pw);
  for (size_t n = first; n < first + cols && n < pics->cells.size(); n++) {
    pv_image &cell = pics->cells[n];
    if (n < named.size() && named[n] && cell.w == pw && cell.h == ph)
      memcpy(cell.px.data() + at, row.px.data() + (n - first) * static_cast<size_t>(pw),
             static_cast<size_t>(pw) * sizeof(pv_rgba));
  }
}

int pv_grid_band_of(int sheet_w, int pw, size_t picture)
{
  return static_cast<int>(picture / static_cast<size_t>(sheet_w / pw));
}

pv_pictures pv_cut_grid(const quorvel_png &sheet, int pw, int ph, const std::vector<bool> &named)
{
  pv_pictures pics = pv_grid_pictures(sheet.w, sheet.h, pw, ph);
  for (int band = 0; band < sheet.h / ph && static_cast<size_t>(band) * static_cast<size_t>(sheet.w / pw) < pics.cells.size();
       band++)
    pv_cut_grid_band(sheet, 0, pw, ph, named, band, &pics);
  return pics;
}

pv_pictures pv_cut_atlas(const quorvel_png &sheet, const std::vector<pv_atlas_cell> &cells, int pw, int ph,
                         const std::vector<bool> &named)
{
  pv_pictures pics = empty_pictures(cells.size());
  for (size_t n = 0; n < pics.cells.size(); n++)
    if (n < named.size() && named[n]) {
      const pv_atlas_cell &c = cells[n];
      pics.cells[n] = cut(sheet, c.x, c.y, c.w, c.h, pw, ph, c.at_x, c.at_y);
    }
  return pics;
}

std::vector<std::string> pv_image_candidates(const std::string &json, const std::string &image)
{
  std::vector<std::string> ways;
  if (image.empty())
    return ways;
  std::string beside(path_split(json).folder);
  // As written: an absolute path as it is, a relative one from the JSON's
  // folder, where the editor wrote it from.
  ways.push_back(path_join(beside, image));
  // An export made on another machine or into another folder: its file
  // name beside the JSON, whichever separator it was written with.
  std::string name(path_split(image, path_style_of(image)).name);
  if (!name.empty() && path_join(beside, name) != ways[0])
    ways.push_back(path_join(beside, name));
  return ways;
}
