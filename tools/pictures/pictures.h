// SPDX-License-Identifier: Zlib
// The artist's sheet as the device's pictures: quorvel-pictures' steps, as
// plain functions on plain records (the command in main.cpp only reads
// options, calls them and writes the files).
//
//   pic_frames frames;        cut from the sheet: pic_cut_atlas or pic_cut_grid
//   pic_options o;            depth, order, layout, palette format, transparency
//   pic_table t;
//   std::string why;
//   if (!pic_convert(frames, o, &t, &why))   why: "hero.json: frames[3]: pixel 5,2: ..."
//   pic_write_c(t, o, ...), pic_write_h(...)
//   pic_decode(t, o, i, &rgba)               picture i back as RGBA, as the device shows it
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "png_read.h"
#include "quorvel_api.h"
#include "sheet.h"

enum pic_colour_format { pic_bgr15, pic_rgb565, pic_rgb24, pic_rgba32 };

struct pic_options {
  int bpp = 8;  // 1, 2, 4, 8 (indexed) or 16 (direct colour)
  bool high_first = false;  // below 8 bits: the first pixel in the high bits of its byte
  int tile_w = 0, tile_h = 0;  // 0: linear rows; else tiles, row-major, each row-major
  pic_colour_format format = pic_bgr15;
  bool have_key = false;  // an opaque colour that stands for transparency
  quorvel_png_rgba key{0, 0, 0, 255};
  int alpha_threshold = -1;  // -1: a semi-transparent pixel is an error; else alpha >= it is opaque
  bool quantize = false;  // more colours than the depth holds: reduced (libimagequant) instead of refused
  bool dedup = true;  // identical pictures stored once
};

// One frame of the sheet cut out at the picture's size.
struct pic_frame {
  std::string prefix;  // how a message about it starts: "hero.json:4:12: error: ", or "hero.png: "
  std::string where;  // how messages name it: frames[3], frames["run 2"], cell 3
  std::vector<quorvel_png_rgba> px;  // w * h of the frames
  std::vector<int> entries;  // the indexed sheet's entry of each pixel, -1 outside the frame's rectangle; or empty
  std::vector<std::string> shown_by;  // the tags or animations that show it, for the comments
};

struct pic_frames {
  std::string file;  // the JSON or the PNG, for messages
  std::string image;  // the PNG
  std::string prefix;  // how a message about every picture starts (the first frame's size in a JSON)
  std::string unit = "frame";  // what the comments call a frame of the sheet: frame, or cell in a grid
  int w = 0, h = 0;  // the picture's size
  bool indexed = false;  // every frame has entries, into `palette`
  std::vector<quorvel_png_rgba> palette;
  std::vector<pic_frame> frames;
};

// The frames of an exported sheet: each frame's rectangle of the PNG, put
// where spriteSourceSize says in a picture of sourceSize (trimmed frames
// rebuilt, transparent around). Every frame must be inside the PNG and of
// the first frame's size.
bool pic_cut_atlas(const quorvel_sheet &sheet, const std::string &file, const quorvel_png &png,
                   const std::string &image, pic_frames *out, std::string *why);
// The cells of a grid of w x h pictures, row by row.
bool pic_cut_grid(const quorvel_png &png, const std::string &image, int w, int h, pic_frames *out, std::string *why);

// The table the frames index.
struct pic_table {
  int w = 0, h = 0, bpp = 8;
  std::string unit = "frame";
  size_t picture_bytes = 0;
  std::vector<uint8_t> bytes;  // every picture, in index order
  size_t count = 0;  // pictures
  std::vector<int> picture_of_frame;  // the sheet's frame -> picture index
  std::vector<std::vector<int>> frames_of_picture;
  std::vector<std::vector<std::string>> shown_by;  // the tags or animations that show each, for the comments
  std::vector<quorvel_png_rgba> palette;  // entry 0 is the transparent one; empty at 16 bits
  std::vector<bool> palette_used;  // by some pixel (an indexed sheet's palette keeps its unused entries)
};

// Why the options cannot describe a picture of w x h (a size the set
// cannot store, tiles that do not divide it, a format the depth does not
// take); empty when they can.
std::string pic_check_options(const pic_options &o, int w, int h);
// What in the options alone cannot be (a depth, a format at 16 bits);
// empty when nothing.
std::string pic_format_problem(const pic_options &o);

// Converts every frame; false with one line in `*why` (the file, the
// frame, the pixel) when the sheet cannot be given in these formats.
bool pic_convert(const pic_frames &frames, const pic_options &o, pic_table *t, std::string *why);

// Notes that `by` (tags, animations) show picture `picture`, once each.
void pic_note_shown(pic_table *t, size_t picture, const std::vector<std::string> &by);

// A colour in a palette format, little-endian, as the table stores it.
std::vector<uint8_t> pic_colour_bytes(quorvel_png_rgba c, pic_colour_format f);
// And back: the colour the device shows for those bytes (alpha 255, but
// for rgba32 and a 16-bit pixel of 0).
quorvel_png_rgba pic_colour_of(const uint8_t *b, pic_colour_format f);
size_t pic_colour_size(pic_colour_format f);

// Picture i of the table back as RGBA, w * h row by row, as the device
// shows it: the pixels' palette entries or direct colours through the
// palette format (index 0 and a 16-bit 0 transparent).
std::vector<quorvel_png_rgba> pic_decode(const pic_table &t, const pic_options &o, size_t i);

// Every frame of the sheet as the device will show it (for a preview):
// converted with `o`, then each frame's picture decoded back, w * h each;
// false with `*why` as pic_convert gives it.
bool pic_device_frames(const pic_frames &frames, const pic_options &o, std::vector<std::vector<quorvel_png_rgba>> *shown,
                       std::string *why);

// The files: NAME_pictures.c (the arrays, commented per picture and per
// colour) and NAME_pictures.h (their declarations and sizes, for C and
// C++). `from` names the sheet in the banner; the text includes `header`
// first, so that the arrays have C linkage in C++ too.
std::string pic_write_c(const pic_table &t, const pic_options &o, const std::string &symbol, const std::string &from,
                        const std::string &header);
std::string pic_write_h(const pic_table &t, const pic_options &o, const std::string &symbol, const std::string &from);

// The options in words, for the banner and the header.
std::string pic_format_text(const pic_options &o);
const char *pic_format_name(pic_colour_format f);
bool pic_format_of(const std::string &name, pic_colour_format *f);

// A hand-written description against the table (cut with dedup off, so
// that picture n is the sheet's frame or cell n): PictureSizePixels,
// PictureSizeBytes and PictureBPP, and every frame's picture. Each
// difference is a line "FILE:LINE:COLUMN: error: ..." added to `*errors`,
// at the value; true when there is none.
bool pic_check_description(const quorvel_result &r, const std::string &file, const pic_table &t, std::string *errors);
// The comments' "animation k" for each picture the description shows.
void pic_note_animations(pic_table *t, const quorvel_result &r);
