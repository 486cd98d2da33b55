// SPDX-License-Identifier: Zlib
// Drawing: pictures, the font, frames as the player shows them, the GIF
// delays, and the contact sheet.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "preview.h"
#include "workers.h"

namespace {

// The marks drawn over the pictures.
constexpr pv_rgba box_colour{255, 48, 48, 255};
constexpr pv_rgba mirrored_colour{48, 160, 255, 255};
constexpr pv_rgba origin_colour{0, 208, 0, 255};
constexpr pv_rgba placeholder_fill{200, 200, 200, 255};
constexpr pv_rgba placeholder_ink{64, 64, 64, 255};
constexpr pv_rgba missing_fill{255, 192, 192, 255};
constexpr pv_rgba missing_ink{192, 0, 0, 255};
constexpr pv_rgba sheet_paper{255, 255, 255, 255};
constexpr pv_rgba sheet_frame{176, 176, 176, 255};
constexpr pv_rgba sheet_ink{32, 32, 32, 255};
// Pixels on each side of the centre, so the cross spans 2 + 1 + 2 = 5 both ways. pv_canvas_of
// reserves that room and pv_draw_frame fills it.
constexpr int origin_arm = 2;
// Next 255 255: play once and stop.
constexpr unsigned stop = 255;

// Each glyph: five rows of three pixels, '#' set.
struct glyph {
  char c;
  // The five literals join into one string of fifteen characters, with no separators. pv_text
  // indexes it as row * pv_glyph_w + col, so a row that is a character short would shift every row
  // after it.
  const char *rows;
};

// Searched from the front by glyph_rows, so the order is free and each character needs just one
// entry. A space has none and comes out as a gap.
constexpr glyph font[] = {
    {'0', "###"
          "# #"
          "# #"
          "# #"
          "###"},
    {'1', " # "
          "## "
          " # "
          " # "
          "###"},
    {'2', "## "
          "  #"
          " # "
          "#  "
          "###"},
    {'3', "## "
          "  #"
          " # "
          "  #"
          "## "},
    {'4', "# #"
          "# #"
          "###"
          "  #"
          "  #"},
    {'5', "###"
          "#  "
          "## "
          "  #"
          "## "},
    {'6', " ##"
          "#  "
          "###"
          "# #"
          "###"},
    {'7', "###"
          "  #"
          " # "
          " # "
          " # "},
    {'8', "###"
          "# #"
          "###"
          "# #"
          "###"},
    {'9', "###"
          "# #"
          "###"
          "  #"
          "## "},
    {'A', " # "
          "# #"
          "###"
          "# #"
          "# #"},
    {'B', "## "
          "# #"
          "## "
          "# #"
          "## "},
    {'C', " ##"
          "#  "
          "#  "
          "#  "
          " ##"},
    {'D', "## "
          "# #"
          "# #"
          "# #"
          "## "},
    {'E', "###"
          "#  "
          "## "
          "#  "
          "###"},
    {'F', "###"
          "#  "
          "## "
          "#  "
          "#  "},
    {'G', " ##"
          "#  "
          "# #"
          "# #"
          " ##"},
    {'H', "# #"
          "# #"
          "###"
          "# #"
          "# #"},
    {'I', "###"
          " # "
          " # "
          " # "
          "###"},
    {'J', "  #"
          "  #"
          "  #"
          "# #"
          " # "},
    {'K', "# #"
          "# #"
          "## "
          "# #"
          "# #"},
    {'L', "#  "
          "#  "
          "#  "
          "#  "
          "###"},
    {'M', "# #"
          "###"
          "###"
          "# #"
          "# #"},
    {'N', "## "
          "# #"
          "# #"
          "# #"
          "# #"},
    {'O', " # "
          "# #"
          "# #"
          "# #"
          " # "},
    {'P', "## "
          "# #"
          "## "
          "#  "
          "#  "},
    {'Q', " # "
          "# #"
          "# #"
          "## "
          " ##"},
    {'R', "## "
          "# #"
          "## "
          "# #"
          "# #"},
    {'S', " ##"
          "#  "
          " # "
          "  #"
          "## "},
    {'T', "###"
          " # "
          " # "
          " # "
          " # "},
    {'U', "# #"
          "# #"
          "# #"
          "# #"
          "###"},
    {'V', "# #"
          "# #"
          "# #"
          "# #"
          " # "},
    {'W', "# #"
          "# #"
          "###"
          "###"
          "# #"},
    {'X', "# #"
          "# #"
          " # "
          "# #"
          "# #"},
    {'Y', "# #"
          "# #"
          " # "
          " # "
          " # "},
    {'Z', "###"
          "  #"
          " # "
          "#  "
          "###"},
    {':', "   "
          " # "
          "   "
          " # "
          "   "},
    {'-', "   "
          "   "
          "###"
          "   "
          "   "},
    {'+', "   "
          " # "
          "###"
          " # "
          "   "},
    {'>', "#  "
          " # "
          "  #"
          " # "
          "#  "},
    {'.', "   "
          "   "
          "   "
          "   "
          " # "},
    {'/', "  #"
          "  #"
          " # "
          "#  "
          "#  "},
    {'(', " # "
          "#  "
          "#  "
          "#  "
          " # "},
    {')', " # "
          "  #"
          "  #"
          "  #"
          " # "},
    {'=', "   "
          "###"
          "   "
          "###"
          "   "},
    {'?', "## "
          "  #"
          " # "
          "   "
          " # "},
};

// Returns the fifteen cells of a glyph, or null for a character the font lacks. Callers must test
// for null before indexing.
const char *glyph_rows(char c)
{
  if (c >= 'a' && c <= 'z')
    c = static_cast<char>(c - 'a' + 'A');
  for (const glyph &g : font)
    if (g.c == c)
      return g.rows;
  return nullptr;
}

// Clips each pixel by itself, so callers may aim marks and borders outside the image. The colour
// replaces what was there, alpha included; nothing is blended.
void put(pv_image *img, int x, int y, pv_rgba c)
{
  if (x >= 0 && y >= 0 && x < img->w && y < img->h)
    img->px[static_cast<size_t>(y) * static_cast<size_t>(img->w) + static_cast<size_t>(x)] = c;
}

// Fixed point with 4 fractional bits, to whole pixels: left edges down,
// right edges up, so the drawn span holds the true one.
int floor16(int v) { return v >= 0 ? v / 16 : -((-v + 15) / 16); }
// Rounding down the negated value and negating again rounds up: 17 gives -floor16(-17) = 2, and
// -17 gives -floor16(17) = -1.
int ceil16(int v) { return -floor16(-v); }

// Where one frame's picture and box columns fall, before the canvas corner is taken off. The
// columns mean something only when has_box is set; otherwise they stay zero.
struct frame_place {
  int x, y;  // the picture's top-left corner from the origin
  bool has_box;
  int left, right, mirrored_left, mirrored_right;  // columns from the origin
};

// Resolves a frame's position and box indexes. A position index past the table leaves the
// picture's corner on the origin, and a box index past its table leaves has_box false, so neither
// stops the drawing.
frame_place place_of(const quorvel_result &r, const pv_options &o, const quorvel_frame_fact &f)
{
  frame_place p{};
  if (f.position < r.positions.size()) {
    p.x = r.positions[f.position].x;
    p.y = r.positions[f.position].y;
  }
  if (f.box < r.boxes.size()) {
    const int *v = r.boxes[f.box].values;
    // Box values can count from the picture's left edge instead of the origin; adding the
    // picture's x brings them to origin columns. With p.x = -8 and v[0] = 20, floor16 gives 1 and
    // left becomes -7.
    int shift = o.boxes_from_picture ? p.x : 0;
    p.has_box = true;
    p.left = floor16(v[0]) + shift;
    p.right = ceil16(v[1]) + shift;
    p.mirrored_left = floor16(v[2]) + shift;
    p.mirrored_right = ceil16(v[3]) + shift;
  }
  return p;
}

// Widens the half-open range lo..hi to hold a..b. It never narrows it, so the order of calls does
// not matter.
void grow(int *lo, int *hi, int a, int b)
{
  *lo = std::min(*lo, a);
  *hi = std::max(*hi, b);
}

std::string number(unsigned long v) { return std::to_string(v); }

// A picture the sheet does not hold: its index on grey, or on red with a
// cross when a sheet was given and it lacks the picture.
pv_image placeholder(int w, int h, unsigned index, bool missing)
{
  pv_rgba fill = missing ? missing_fill : placeholder_fill;
  pv_rgba ink = missing ? missing_ink : placeholder_ink;
  pv_image img = pv_blank(w, h, fill);
  for (int x = 0; x < w; x++) {
    put(&img, x, 0, ink);
    put(&img, x, h - 1, ink);
  }
  for (int y = 0; y < h; y++) {
    put(&img, 0, y, ink);
    put(&img, w - 1, y, ink);
  }
  if (missing && w > 0 && h > 0) {
    // Steps along the longer side so the diagonals have no gaps. For 16x32, i runs to 31 with x =
    // i / 2 and y = i; the second diagonal mirrors x as w - 1 - x.
    for (int i = 0; i < std::max(w, h); i++) {
      int x = i * w / std::max(w, h), y = i * h / std::max(w, h);
      put(&img, x, y, ink);
      put(&img, w - 1 - x, y, ink);
    }
  }
  std::string text = number(index);
  int tw = pv_text_width(text, 1);
  // A number wider than the picture gives a negative start, and pv_rect clips what falls outside.
  pv_text(&img, (w - tw) / 2, (h - pv_glyph_h) / 2, text, ink, 1);
  return img;
}

}  // namespace

// Copies src with its top-left corner at x, y, either of which may be negative. Pixels with zero
// alpha are skipped and leave dst as it was; all others overwrite it without blending.
void pv_blit(pv_image *dst, const pv_image &src, int x, int y)
{
  // The columns of `src` that land on `dst`, clipped once for every row.
  int sx0 = std::max(0, -x), sx1 = std::min(src.w, dst->w - x);
  // The sx0 < sx1 test belongs to the loop condition so that a picture wholly to the left or right
  // of dst never gets as far as forming the row pointers.
  for (int sy = std::max(0, -y); sy < src.h && y + sy < dst->h && sx0 < sx1; sy++) {
    const pv_rgba *from = src.px.data() + static_cast<size_t>(sy) * static_cast<size_t>(src.w);
    // Shifted by x so that one index serves both rows: to[sx] is column x + sx of dst. With x =
    // -3, sx starts at 3 and the first write lands in column 0.
    pv_rgba *to = dst->px.data() + static_cast<size_t>(y + sy) * static_cast<size_t>(dst->w) + x;
    for (int sx = sx0; sx < sx1; sx++)
      if (from[sx].a != 0)
        to[sx] = from[sx];
  }
}

// Overwrites the clipped rectangle, alpha included, so a transparent colour erases.
// pv_contact_sheet relies on this to clear the space for each frame.
void pv_rect(pv_image *dst, int x, int y, int w, int h, pv_rgba c)
{
  int x0 = std::max(x, 0), x1 = std::min(x + w, dst->w);
  // The x0 < x1 test keeps std::fill from getting a reversed range when the rectangle lies beside
  // the image.
  for (int j = std::max(y, 0); j < std::min(y + h, dst->h) && x0 < x1; j++)
    std::fill(dst->px.begin() + static_cast<long>(j) * dst->w + x0, dst->px.begin() + static_cast<long>(j) * dst->w + x1,
              c);
}

// Turns each pixel into an n by n block without smoothing: at n = 3, column 7 reads source column
// 2. For n of 1 or less the result is a plain copy.
pv_image pv_scaled(const pv_image &src, int n)
{
  if (n <= 1)
    return src;
  pv_image img = pv_blank(src.w * n, src.h * n);
  for (int y = 0; y < img.h; y++)
    for (int x = 0; x < img.w; x++)
      img.px[static_cast<size_t>(y) * static_cast<size_t>(img.w) + static_cast<size_t>(x)] =
          src.px[static_cast<size_t>(y / n) * static_cast<size_t>(src.w) + static_cast<size_t>(x / n)];
  return img;
}

// Every character takes a glyph and one column of gap, less the gap after the last: three
// characters at scale 2 give (3 * 4 - 1) * 2 = 22. Characters the font lacks count too, as pv_text
// leaves room for them. Empty text needs its own case, or the width would be negative.
int pv_text_width(const std::string &text, int scale)
{
  return text.empty() ? 0 : (static_cast<int>(text.size()) * (pv_glyph_w + 1) - 1) * scale;
}

void pv_text(pv_image *dst, int x, int y, const std::string &text, pv_rgba c, int scale)
{
  for (size_t i = 0; i < text.size(); i++) {
    const char *rows = glyph_rows(text[i]);
    if (rows == nullptr)
      continue;
    // Taken from the index in the text and not from the glyphs drawn, so a skipped character still
    // leaves its gap.
    int gx = x + static_cast<int>(i) * (pv_glyph_w + 1) * scale;
    for (int row = 0; row < pv_glyph_h; row++)
      for (int col = 0; col < pv_glyph_w; col++)
        if (rows[row * pv_glyph_w + col] == '#')
          pv_rect(dst, gx + col * scale, y + row * scale, scale, scale, c);
  }
}

// Finds one canvas that holds every frame of every animation. Since all frames share it, the
// origin stays on the same pixel from frame to frame and pictures move only by their positions.
pv_canvas pv_canvas_of(const quorvel_result &r, const pv_options &o)
{
  int x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;  // half-open
  bool any = false;
  if (o.origin) {
    x_lo = y_lo = -origin_arm;
    x_hi = y_hi = origin_arm + 1;
    any = true;
  }
  int w = static_cast<int>(r.picture_width), h = static_cast<int>(r.picture_height);
  for (const quorvel_anim_fact &a : r.anims) {
    for (const quorvel_frame_fact &f : a.frames) {
      frame_place p = place_of(r, o, f);
      // Without the origin mark, the first frame sets the bounds. Starting from the zeros instead
      // would stretch the canvas to the origin even when all pictures lie far from it.
      if (!any) {
        x_lo = p.x;
        x_hi = p.x + w;
        y_lo = p.y;
        y_hi = p.y + h;
        any = true;
      }
      grow(&x_lo, &x_hi, p.x, p.x + w);
      grow(&y_lo, &y_hi, p.y, p.y + h);
      // The box lines run down the picture's rows, so they can widen the canvas but never make it
      // taller, and a picture with no rows has no lines to make room for.
      if (o.boxes && p.has_box && h > 0) {
        // The lines fill the columns left and right themselves, hence the + 1 for the half-open
        // end: -7 and 7 need -7..8. The min and max allow for a left column beyond the right one.
        grow(&x_lo, &x_hi, std::min(p.left, p.right), std::max(p.left, p.right) + 1);
        grow(&x_lo, &x_hi, std::min(p.mirrored_left, p.mirrored_right), std::max(p.mirrored_left, p.mirrored_right) + 1);
      }
    }
  }
  // At least one pixel each way, so a result with no frames and no origin mark still gives a 1x1
  // image.
  pv_canvas c{x_lo, y_lo, std::max(x_hi - x_lo, 1), std::max(y_hi - y_lo, 1)};
  return c;
}

// Draws one frame at scale 1 on the canvas from pv_canvas_of. An animation or frame out of range
// gives the blank canvas. Later marks cover earlier ones: picture, box lines, mirrored lines,
// origin cross.
pv_image pv_draw_frame(const quorvel_result &r, const pv_pictures &pics, const pv_canvas &c, const pv_options &o,
                       unsigned anim, unsigned frame)
{
  pv_image img = pv_blank(c.w, c.h);
  if (anim >= r.anims.size() || frame >= r.anims[anim].frames.size())
    return img;
  const quorvel_frame_fact &f = r.anims[anim].frames[frame];
  frame_place p = place_of(r, o, f);
  int w = static_cast<int>(r.picture_width), h = static_cast<int>(r.picture_height);
  // From origin coordinates to canvas pixels: a picture at -8 on a canvas that starts at -10 is
  // drawn at column 2.
  int px = p.x - c.x0, py = p.y - c.y0;
  // The sheet's own cell comes first, then a placeholder made beforehand, then one made on the
  // spot. pv_count_colours chooses in the same order; change both together, or the palette may
  // lack colours the frames use.
  if (pics.have_sheet && f.picture < pics.cells.size())
    pv_blit(&img, pics.cells[f.picture], px, py);
  else if (f.picture < pics.placeholders.size() && !pics.placeholders[f.picture].px.empty())
    pv_blit(&img, pics.placeholders[f.picture], px, py);
  else
    pv_blit(&img, placeholder(w, h, f.picture, pics.have_sheet), px, py);
  if (o.boxes && p.has_box) {
    for (int y = 0; y < h; y++) {
      put(&img, p.left - c.x0, py + y, box_colour);
      put(&img, p.right - c.x0, py + y, box_colour);
    }
    // Dashed over the solid pair, so that both show where they meet.
    for (int y = 1; y < h; y += 2) {
      put(&img, p.mirrored_left - c.x0, py + y, mirrored_colour);
      put(&img, p.mirrored_right - c.x0, py + y, mirrored_colour);
    }
  }
  if (o.origin) {
    for (int d = -origin_arm; d <= origin_arm; d++) {
      put(&img, -c.x0 + d, -c.y0, origin_colour);
      put(&img, -c.x0, -c.y0 + d, origin_colour);
    }
  }
  return img;
}

// Takes the first name listed for the animation, or an empty string when there is none. The list
// is asked for anew on each call.
std::string pv_anim_name(const quorvel_result &r, size_t anim)
{
  for (const quorvel_anim_name &n : quorvel_anim_names(r))
    if (n.anim == anim)
      return n.text;
  return "";
}

namespace {

// The placeholders n, n + step, n + 2 step... of those to make.
struct placeholder_job {
  // Borrowed, like pics below: both must outlive the run of the jobs.
  const std::vector<unsigned> *todo;
  size_t first, step;
  int w, h;
  pv_pictures *pics;
};

// Job 1 of 3 takes entries 1, 4, 7 and so on. The placeholders vector must already have its full
// size, since growing it here would move entries other threads are writing.
void make_placeholders(placeholder_job *j)
{
  for (size_t i = j->first; i < j->todo->size(); i += j->step) {
    unsigned n = (*j->todo)[i];
    j->pics->placeholders[n] = placeholder(j->w, j->h, n, j->pics->have_sheet);
  }
}

}  // namespace

// Makes placeholders for the pictures the result names and the sheet does not supply. It reads
// have_sheet and cells, so the sheet has to be in place first.
void pv_make_placeholders(const quorvel_result &r, pv_pictures *pics)
{
  std::vector<bool> named = pv_named_pictures(r);
  int w = static_cast<int>(r.picture_width), h = static_cast<int>(r.picture_height);
  // Sized before any job starts. Entries not made keep an empty px, which is how pv_draw_frame and
  // pv_count_colours tell that there is no placeholder to use.
  pics->placeholders.assign(named.size(), pv_image());
  std::vector<unsigned> todo;
  for (size_t n = 0; n < named.size(); n++)
    if (named[n] && !(pics->have_sheet && n < pics->cells.size()))
      todo.push_back(static_cast<unsigned>(n));
  // Each in memory of its own: the threads write different entries.
  size_t threads = pv_threads_for(todo.size() / 16);
  std::vector<placeholder_job> jobs;
  for (size_t t = 0; t < threads; t++)
    jobs.push_back({&todo, t, threads, w, h, pics});
  pv_run_jobs<placeholder_job, make_placeholders>(&jobs);
}

// Adds to the palette the colours the frames will need. The caller can mark pictures in counted to
// have them left out; it is passed by value, so the caller's own list does not change.
void pv_count_colours(const quorvel_result &r, const pv_pictures &pics, const pv_options &o, pv_palette *p,
                      std::vector<bool> counted)
{
  // Positions move pictures, they add no colour: each picture once, and
  // the marks drawn over them.
  int w = static_cast<int>(r.picture_width), h = static_cast<int>(r.picture_height);
  // Marks already set below 256 are kept. Pictures numbered 256 or more are passed over by the
  // test below.
  counted.resize(256, false);
  for (const quorvel_anim_fact &a : r.anims)
    for (const quorvel_frame_fact &f : a.frames) {
      if (f.picture >= counted.size() || counted[f.picture])
        continue;
      counted[f.picture] = true;
      if (pics.have_sheet && f.picture < pics.cells.size())
        pv_palette_count(p, pics.cells[f.picture]);
      else if (f.picture < pics.placeholders.size() && !pics.placeholders[f.picture].px.empty())
        pv_palette_count(p, pics.placeholders[f.picture]);
      else
        pv_palette_count(p, placeholder(w, h, f.picture, pics.have_sheet));
    }
  pv_image marks = pv_blank(3, 1);
  if (o.boxes) {
    marks.px[0] = box_colour;
    marks.px[1] = mirrored_colour;
  }
  if (o.origin)
    marks.px[2] = origin_colour;
  pv_palette_count(p, marks);
}

// Works from the running total, not frame by frame, so rounding errors do not add up. At 60 hz,
// three frames of one tick end at 2, 3 and 5 hundredths and get delays of 2, 1 and 2. hz is a
// divisor and must not be zero.
std::vector<unsigned> pv_gif_delays(const std::vector<pv_shown> &shown, unsigned hz)
{
  std::vector<unsigned> delays;
  unsigned long long ticks = 0, given = 0;
  for (const pv_shown &f : shown) {
    ticks += f.ticks;
    // The end of this frame in hundredths, rounded half up.
    unsigned long long end = (ticks * 200 + hz) / (2ull * hz);
    // given can run ahead of end when very short frames were raised to 1. The subtraction is
    // unsigned and would wrap, so such a frame starts from 0, and later ones make up the
    // difference.
    unsigned long long d = end > given ? end - given : 0;
    // The GIF delay field has 16 bits, hence 65535. given grows by the clamped value, so time cut
    // from a long frame passes on to the next ones.
    d = std::clamp<unsigned long long>(d, 1, 65535);
    given += d;
    delays.push_back(static_cast<unsigned>(d));
  }
  return delays;
}

namespace {

// The contact sheet's labels and sizes, worked out before anything is drawn.
struct sheet_cell {
  // The index within its animation, handed to pv_draw_frame when the cell is drawn.
  unsigned frame;
  std::string top, bottom;
};
struct sheet_line {
  // The number and the name stand left of the cells, one under the other; the tail follows the
  // last cell of its own row.
  std::string head, name, tail;
  std::vector<sheet_cell> cells;
};
struct sheet_layout {
  int ts, pad, line, cw, ch;
  std::vector<sheet_line> table;
  int head_w;
  int cell_w, row_h;
  // Kept wide so that too_large can judge a huge sheet before the sizes are narrowed to int.
  long long width, height;
};

// Draws nothing and depends only on its arguments, so pv_contact_paper and pv_contact_sheet arrive
// at the same size when given the same ones.
sheet_layout layout_of(const quorvel_result &r, const pv_canvas &c, const pv_options &o, unsigned long max_frames)
{
  sheet_layout l;
  l.ts = o.scale >= 3 ? 2 : 1;  // the labels' scale
  const int ts = l.ts;
  l.pad = 4 * ts;
  l.line = (pv_glyph_h + 2) * ts;
  l.cw = c.w * o.scale;
  l.ch = c.h * o.scale;

  // Every label first, to size the cells alike.
  int label_w = 0, head_w = 0, tail_w = 0;
  for (unsigned k = 0; k < r.anims.size(); k++) {
    const quorvel_anim_fact &a = r.anims[k];
    sheet_line rw;
    rw.head = "A" + number(k);
    // Its name under its number, as the font can show it, long ones cut.
    rw.name = pv_anim_name(r, k);
    // Ten characters and two dots keep a cut name at twelve, the longest that is shown whole.
    if (rw.name.size() > 12)
      rw.name = rw.name.substr(0, 10) + "..";
    unsigned long shown = std::min<unsigned long>(a.frames.size(), max_frames);
    for (unsigned n = 0; n < shown; n++) {
      const quorvel_frame_fact &f = a.frames[n];
      rw.cells.push_back({n, "F" + number(n) + " D" + number(f.delay), "P" + number(f.picture) + " B" + number(f.box)});
      label_w = std::max({label_w, pv_text_width(rw.cells.back().top, ts), pv_text_width(rw.cells.back().bottom, ts)});
    }
    // With 30 frames and a limit of 24 this reads "+6 MORE ", the last space parting it from the
    // text added next.
    if (shown < a.frames.size())
      rw.tail = "+" + number(a.frames.size() - shown) + " MORE ";
    // The stop pair is tested first, or it would be labelled as a jump whenever there is no
    // animation 255. The next test checks next_anim before using it as an index.
    if (a.next_anim == stop && a.next_frame == stop)
      rw.tail += "STOP";
    else if (a.next_anim >= r.anims.size() || a.next_frame >= r.anims[a.next_anim].frames.size())
      rw.tail += "NEXT " + number(a.next_anim) + " " + number(a.next_frame) + " (STOPS)";
    else
      rw.tail += "NEXT " + number(a.next_anim) + " " + number(a.next_frame);
    head_w = std::max({head_w, pv_text_width(rw.head, ts), pv_text_width(rw.name, ts)});
    tail_w = std::max(tail_w, pv_text_width(rw.tail, ts));
    l.table.push_back(rw);
  }

  l.head_w = head_w;
  // The wider of picture and labels, so neither runs into the next cell. The pad is the gap
  // between cells.
  l.cell_w = std::max(l.cw, label_w) + l.pad;
  // From the top: pad, picture, pad, two label lines. At scale 1 a canvas 32 high gives 4 + 32 + 4
  // + 2 * 7 = 54.
  l.row_h = l.pad + l.ch + l.pad + 2 * l.line;
  size_t most = 0;
  for (const sheet_line &rw : l.table)
    most = std::max(most, rw.cells.size());
  // Allows for the longest row also having the widest tail, so every tail fits. The cast comes
  // before the product so that it is not worked out in int.
  l.width = l.pad + head_w + l.pad + static_cast<long long>(most) * l.cell_w + tail_w + l.pad;
  l.height = static_cast<long long>(l.table.size()) * l.row_h + l.pad;
  return l;
}

bool too_large(const sheet_layout &l, long long max_pixels)
{
  // The limits on each side keep the later casts to int in range, whatever max_pixels allows.
  return l.width * l.height > max_pixels || l.width > INT32_MAX / 4 || l.height > INT32_MAX / 4;
}

}  // namespace

// Prepares the blank sheet ahead of pv_contact_sheet, which keeps it if the size agrees. When the
// sheet would be too large, out is left alone and nothing is reported; pv_contact_sheet gives the
// reason.
void pv_contact_paper(const quorvel_result &r, const pv_canvas &c, const pv_options &o, unsigned long max_frames,
                      long long max_pixels, pv_image *out)
{
  sheet_layout l = layout_of(r, c, o, max_frames);
  if (!too_large(l, max_pixels))
    *out = pv_blank(static_cast<int>(l.width), static_cast<int>(l.height), sheet_paper);
}

// Draws one row per animation. If the sheet would be too large it returns false with the reason in
// why, leaving out and rows as they were.
bool pv_contact_sheet(const quorvel_result &r, const pv_pictures &pics, const pv_canvas &c, const pv_options &o,
                      unsigned long max_frames, long long max_pixels, pv_image *out, std::vector<pv_sheet_row> *rows,
                      std::string *why)
{
  const sheet_layout l = layout_of(r, c, o, max_frames);
  const int ts = l.ts, pad = l.pad, line = l.line, cw = l.cw, ch = l.ch, head_w = l.head_w, cell_w = l.cell_w,
            row_h = l.row_h;
  const std::vector<sheet_line> &table = l.table;
  const long long width = l.width, height = l.height;
  if (too_large(l, max_pixels)) {
    *why = "the contact sheet would be " + number(static_cast<unsigned long>(width)) + "x" +
           number(static_cast<unsigned long>(height)) + " pixels, too large; try a smaller --max-sheet-frames or --scale";
    return false;
  }
  pv_image &sheet = *out;
  // Only the size is compared, so an image of the right size is drawn over as it is and should be
  // blank paper.
  if (sheet.w != width || sheet.h != height)
    sheet = pv_blank(static_cast<int>(width), static_cast<int>(height), sheet_paper);

  for (size_t k = 0; k < table.size(); k++) {
    const sheet_line &rw = table[k];
    int y = static_cast<int>(k) * row_h + pad;
    pv_text(&sheet, pad, y + (ch - pv_glyph_h * ts) / 2, rw.head, sheet_ink, ts);
    pv_text(&sheet, pad, y + (ch - pv_glyph_h * ts) / 2 + line, rw.name, sheet_ink, ts);
    int x = pad + head_w + pad;
    for (const sheet_cell &cl : rw.cells) {
      // A grey frame just outside the canvas, which stays transparent.
      pv_rect(&sheet, x - 1, y - 1, cw + 2, ch + 2, sheet_frame);
      // pv_blit skips transparent pixels, so without this clearing the grey of the frame would
      // show through the picture's empty parts.
      pv_rect(&sheet, x, y, cw, ch, {0, 0, 0, 0});
      // Drawn at scale 1 and then enlarged, so the marks and placeholder numbers grow with the
      // picture. The labels have their own scale, ts.
      pv_image drawn = pv_draw_frame(r, pics, c, o, static_cast<unsigned>(k), cl.frame);
      pv_blit(&sheet, o.scale > 1 ? pv_scaled(drawn, o.scale) : drawn, x, y);
      pv_text(&sheet, x, y + ch + pad, cl.top, sheet_ink, ts);
      pv_text(&sheet, x, y + ch + pad + line, cl.bottom, sheet_ink, ts);
      x += cell_w;
    }
    pv_text(&sheet, x, y + (ch - pv_glyph_h * ts) / 2, rw.tail, sheet_ink, ts);
    // Appends the row's top, its height and the right end of its own tail, which may fall short of
    // the sheet's width. Earlier entries in rows are kept, and null means the caller does not want
    // them.
    if (rows != nullptr)
      rows->push_back({y - pad, row_h, x + pv_text_width(rw.tail, ts) + pad});
  }
  return true;
}
