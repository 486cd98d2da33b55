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
