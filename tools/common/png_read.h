// SPDX-License-Identifier: Zlib
// Reading a PNG sheet: one reader for quorvel-preview and quorvel-pictures,
// through libpng's simplified interface.
//
//   quorvel_png png;
//   std::string why;
//   if (!quorvel_png_read("hero.png", &png, &why))   why: "not a readable PNG file (...)"
//
// Every PNG gives its pixels as RGBA, 8 bits a channel, row by row from the
// top. An indexed PNG (colour type 3) also gives each pixel's entry and
// the palette as the artist left it: entries in their order, duplicates and
// unused ones kept, alpha from its tRNS chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct quorvel_png_rgba {
  uint8_t r, g, b, a;
  friend bool operator==(const quorvel_png_rgba &, const quorvel_png_rgba &) = default;
};

struct quorvel_png {
  int w = 0, h = 0;
  std::vector<quorvel_png_rgba> px;  // w * h
  bool indexed = false;
  std::vector<uint8_t> entries;  // w * h when indexed, else empty
  std::vector<quorvel_png_rgba> palette;  // when indexed: its entries, at most 256
};

// Pictures larger than this many pixels are refused before any memory is
// taken for them.
constexpr unsigned long quorvel_png_max_pixels = 1ul << 26;

// Reads the file at `path`; false with `*why` (no file name in it) when it
// cannot be read or is not a PNG libpng can decode.
bool quorvel_png_read(const char *path, quorvel_png *png, std::string *why);
// The same for a file already in memory.
bool quorvel_png_decode(const void *bytes, size_t size, quorvel_png *png, std::string *why);

// The same a band of rows at a time, so that the first rows can be used
// while the rest are read:
//
//   quorvel_png_reading rd;
//   if (!quorvel_png_begin(bytes, size, &rd, &png, &why)) ...   png.w, png.h set, png.px sized
//   while (rd.rows < png.h)
//     if (!quorvel_png_next_rows(&rd, &png, 128, &why)) ...     rows 0 to rd.rows - 1 are in
//   quorvel_png_finish(&rd);
//
// The bytes must stay until then. Only a plain 8-bit RGB or RGBA file is
// read that way; any other is read whole by quorvel_png_begin.
// quorvel_png_finish must be called whatever happened, once.
struct quorvel_png_reading {
  void *png = nullptr, *info = nullptr;  // libpng's, while rows are left
  const unsigned char *bytes = nullptr;
  size_t size = 0, at = 0;
  int rows = 0;  // read so far
  int first = 0;  // the row `px` begins at
};
bool quorvel_png_begin(const void *bytes, size_t size, quorvel_png_reading *rd, quorvel_png *png, std::string *why);
// Reads up to `more` rows; with the last, the rest of the compressed data
// is checked.
bool quorvel_png_next_rows(quorvel_png_reading *rd, quorvel_png *png, int more, std::string *why);
// The same, but `px` then holds only the rows just read, from row
// rd->first (a file read whole keeps them all, from row 0): a large sheet
// cut as it is read needs no room for the whole of it.
bool quorvel_png_next_band(quorvel_png_reading *rd, quorvel_png *png, int more, std::string *why);
void quorvel_png_finish(quorvel_png_reading *rd);
// Before the first row: zlib's sum over the rows, at the end of the
// compressed data, is neither made nor checked, for a caller that stops
// before that end and has the rest checked by quorvel_png_rows_sound (the
// sum costs a tenth of the reading). Nothing for a file read whole.
void quorvel_png_skip_sum(quorvel_png_reading *rd);
// Whether the compressed rows of a plain 8-bit RGB or RGBA file that
// quorvel_png_begin accepts are whole and sound, as quorvel_png_decode
// would find them reading every row: each chunk of them
// with its right CRC, the compressed data with its right sum, room for
// every row and a valid filter for each. For a caller that needs only the
// first rows: this costs less than reading the others. False only says
// that the reading must go on, for libpng to judge the file.
bool quorvel_png_rows_sound(const void *bytes, size_t size);
// Reads the whole file at `path` into `bytes`.
bool quorvel_png_load(const char *path, std::string *bytes, std::string *why);
