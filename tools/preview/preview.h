// SPDX-License-Identifier: Zlib
// quorvel-preview's parts: pictures in memory, the walk of an animation
// with the reader's player, the drawing of frames and of the contact sheet,
// and the encoders. main.cpp reads the command line and writes the files.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "quorvel_api.h"
#include "walk.h"

struct GifFileType;
struct quorvel_png;

struct pv_rgba {
  uint8_t r, g, b, a;
};

inline bool operator==(pv_rgba x, pv_rgba y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; }

struct pv_image {
  int w = 0, h = 0;
  std::vector<pv_rgba> px;  // row by row, top first
};

pv_image pv_blank(int w, int h, pv_rgba fill = {0, 0, 0, 0});
// Copies `src` onto `dst` with its top-left corner at x, y, clipped;
// transparent pixels of `src` leave `dst` as it is, the others replace it.
void pv_blit(pv_image *dst, const pv_image &src, int x, int y);
void pv_rect(pv_image *dst, int x, int y, int w, int h, pv_rgba c);
// Each pixel as an n-by-n block.
pv_image pv_scaled(const pv_image &src, int n);

// The built-in font: 3 by 5 pixels a character, digits, capitals and a few
// signs; lower case is drawn as capitals, anything else as a blank.
constexpr int pv_glyph_w = 3, pv_glyph_h = 5;
int pv_text_width(const std::string &text, int scale);
void pv_text(pv_image *dst, int x, int y, const std::string &text, pv_rgba c, int scale);

// What the drawing needs to know about the set.
struct pv_options {
  int scale = 1;
  bool boxes = true, origin = true;
  bool boxes_from_picture = true;  // box columns counted from the picture's left edge, as the mirroring does
};

// The pictures of the game: from a sheet, or none (placeholders).
struct pv_pictures {
  bool have_sheet = false;
  size_t count = 0;  // the pictures the sheet holds
  // Pictures 0 to min(count, 256) - 1, each of the picture's size where a
  // frame names it, else empty.
  std::vector<pv_image> cells;
  // What is drawn for the pictures 0 to 255 a frame names and the sheet
  // lacks, made once (pv_make_placeholders); empty where none is.
  std::vector<pv_image> placeholders;
};

// A frame's picture is one byte.
constexpr size_t pv_max_pictures = 256;

// Which of the pictures 0 to 255 the set's frames name.
std::vector<bool> pv_named_pictures(const quorvel_result &r);

// Whether the rectangle lies in a sheet of `sheet_w` by `sheet_h`, in 64
// bits so that no edge of a 32-bit rectangle wraps.
bool pv_rect_inside(int64_t x, int64_t y, int64_t w, int64_t h, int64_t sheet_w, int64_t sheet_h);

// The cells of a grid of `pw` by `ph`, numbered row by row; `sheet` holds a
// whole number of them.
pv_pictures pv_cut_grid(const quorvel_png &sheet, int pw, int ph, const std::vector<bool> &named);
// The same a band at a time (a row of cells, counted from 0), for a sheet
// still being read: the pictures with none cut yet, then each band's
// named cells once `sheet` has its rows (its pixels beginning at row
// `first_row`), and the band a picture is in.
pv_pictures pv_grid_pictures(int sheet_w, int sheet_h, int pw, int ph);
void pv_cut_grid_band(const quorvel_png &sheet, int first_row, int pw, int ph, const std::vector<bool> &named, int band,
                      pv_pictures *pics);
// Row `y` of the sheet, alone in `row`, into the named cells made
// beforehand: a sheet read a row at a time needs room for no more.
void pv_copy_grid_row(const quorvel_png &row, int y, int pw, int ph, const std::vector<bool> &named, pv_pictures *pics);
// The band's named cells made blank beforehand (on another thread), for
// pv_cut_grid_band and pv_copy_grid_row to copy into.
void pv_make_grid_band(int sheet_w, int pw, int ph, const std::vector<bool> &named, int band, pv_pictures *pics);
int pv_grid_band_of(int sheet_w, int pw, size_t picture);

// A picture of an editor's sheet: its rectangle in the sheet, inside it,
// and where that rectangle's top-left corner goes in the picture.
struct pv_atlas_cell {
  int x, y, w, h, at_x, at_y;
};
pv_pictures pv_cut_atlas(const quorvel_png &sheet, const std::vector<pv_atlas_cell> &cells, int pw, int ph,
                         const std::vector<bool> &named);

// Where to look for the PNG that a JSON at `json` names as `image`, in
// order: the path as written (a relative one from the JSON's folder), then
// its last component beside the JSON.
std::vector<std::string> pv_image_candidates(const std::string &json, const std::string &image);

// Where frames are drawn: every frame of the set fits, so that a sprite
// does not move when its picture is offset. Unscaled pixels; the origin is
// at (-x0, -y0) of the canvas.
struct pv_canvas {
  int x0, y0, w, h;
};

pv_canvas pv_canvas_of(const quorvel_result &r, const pv_options &o);

// One frame as drawn: picture, box edges, origin, on a transparent canvas
// (not scaled).
pv_image pv_draw_frame(const quorvel_result &r, const pv_pictures &pics, const pv_canvas &c, const pv_options &o,
                       unsigned anim, unsigned frame);

// GIF delays (hundredths of a second) for frames of `ticks` at `hz`: the
// running total is rounded, not each frame, so the whole stays within half
// a hundredth of the true time; a frame never gets less than 1.
std::vector<unsigned> pv_gif_delays(const std::vector<pv_shown> &shown, unsigned hz);

// The contact sheet: a row per animation, at most `max_frames` frames a
// row; `rows` gets each row's top, height and width, for the page. False
// with `*why` when it would have more than `max_pixels`.
struct pv_sheet_row {
  int y, h, w;
};
// An `*out` already of the sheet's size is taken as its blank paper, as
// pv_contact_paper makes it (before the pictures are in: what the system
// does to hand out that much fresh memory takes a while).
bool pv_contact_sheet(const quorvel_result &r, const pv_pictures &pics, const pv_canvas &c, const pv_options &o,
                      unsigned long max_frames, long long max_pixels, pv_image *out, std::vector<pv_sheet_row> *rows,
                      std::string *why);
void pv_contact_paper(const quorvel_result &r, const pv_canvas &c, const pv_options &o, unsigned long max_frames,
                      long long max_pixels, pv_image *out);

// Encoders; false with `*why` set when the library fails.

bool pv_png_encode(const pv_image &img, std::string *bytes, std::string *why);
// A GIF's one palette: the colours of every frame counted first (the
// frames unscaled will do), then made: entry 0 is the transparent one; the
// colours themselves when there are at most 255, else quantised.
struct pv_palette {
  std::unordered_map<uint32_t, unsigned long> counts;
  std::vector<pv_rgba> colours;
  std::unordered_map<uint32_t, uint8_t> index;  // opaque colour -> entry
};
void pv_palette_count(pv_palette *p, const pv_image &img);
void pv_palette_make(pv_palette *p);

// The name of animation `anim` (`Animation 2 // run`), or "".
std::string pv_anim_name(const quorvel_result &r, size_t anim);

// The placeholders of the pictures the frames name and the sheet lacks.
void pv_make_placeholders(const quorvel_result &r, pv_pictures *pics);

// Counts the colours of every frame of the set into `p`.
// `counted`: the pictures already counted into `p`, which are passed over.
void pv_count_colours(const quorvel_result &r, const pv_pictures &pics, const pv_options &o, pv_palette *p,
                      std::vector<bool> counted = {});

// A GIF written a frame at a time, so that a long one never holds its
// frames in memory. `loop` plays it forever, else once.
struct pv_gif {
  GifFileType *gif = nullptr;
  std::string bytes;  // the file, complete after pv_gif_end
  int w = 0, h = 0;
  const std::unordered_map<uint32_t, uint8_t> *index = nullptr;
};
bool pv_gif_begin(pv_gif *g, const pv_palette &pal, int w, int h, bool loop, std::string *why);
// `frame` unscaled: each pixel is written as `scale` by `scale`. With
// `image`, the frame's image as written (all but its delay), for
// pv_gif_repeat.
bool pv_gif_frame(pv_gif *g, const pv_image &frame, int scale, unsigned delay, std::string *image, std::string *why);
// A frame written before, again, with its own delay: a frame that shows
// the same picture, position and box is the same image.
bool pv_gif_repeat(pv_gif *g, const std::string &image, unsigned delay, std::string *why);
bool pv_gif_end(pv_gif *g, std::string *why);
