// SPDX-License-Identifier: Zlib
// The PNG reader on files made here byte by byte: read a band of rows at a
// time or whole, it gives what libpng's simplified reader gives for every
// kind of file; the check of the rows below those read finds a sound file
// sound and never one that libpng refuses.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "png_read.h"

namespace {

void put32(std::string *s, uint32_t v)
{
  for (int shift = 24; shift >= 0; shift -= 8)
    s->push_back(static_cast<char>(v >> shift & 0xff));
}

void chunk(std::string *png, const char *type, const std::string &data)
{
  put32(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  *png += body;
  put32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()))));
}

std::string deflated(const std::string &raw)
{
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::string z(n, '\0');
  compress2(reinterpret_cast<Bytef *>(z.data()), &n, reinterpret_cast<const Bytef *>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  z.resize(n);
  return z;
}

// What goes wrong with a file, if anything.
enum fault {
  none,
  late_filter,  // the last row's filter byte is 5
  late_sum,  // the compressed data's sum is wrong (its CRC made to match)
  late_crc,  // the last IDAT's CRC is wrong
  short_rows,  // the compressed data ends two rows early
  no_end,  // the compressed data stops before its sum (the CRCs made to match)
};

struct png_kind {
  int w, h, depth, type;
  std::string before_idat;  // chunks between IHDR and IDAT, whole
  fault f;
};

// A file of `s`: its rows of bytes made up (each row with a filter of
// its own in turn, so that all five are met), in three IDAT chunks.
std::string make_png(const png_kind &s)
{
  int channels = s.type == 6 ? 4 : s.type == 2 ? 3 : s.type == 4 ? 2 : 1;
  size_t row = static_cast<size_t>(s.w) * static_cast<size_t>(channels) * static_cast<size_t>(s.depth) / 8;
  if (s.type == 3)
    row = (static_cast<size_t>(s.w) * static_cast<size_t>(s.depth) + 7) / 8;
  std::string raw;
  int rows = s.f == short_rows ? s.h - 2 : s.h;
  for (int y = 0; y < rows; y++) {
    raw.push_back(static_cast<char>(s.f == late_filter && y == s.h - 1 ? 5 : y % 5));
    for (size_t i = 0; i < row; i++)
      raw.push_back(static_cast<char>(s.type == 3 ? (i + static_cast<size_t>(y)) % 2 : (i * 37 + static_cast<size_t>(y) * 11) & 0xff));
  }
  std::string z = deflated(raw);
  if (s.f == late_sum)
    z.back() = static_cast<char>(z.back() ^ 1);
  if (s.f == no_end)
    z.resize(z.size() - 4);  // all the rows, but not the sum
  std::string png("\x89PNG\r\n\x1a\n", 8), ihdr;
  put32(&ihdr, static_cast<uint32_t>(s.w));
  put32(&ihdr, static_cast<uint32_t>(s.h));
  ihdr += std::string{static_cast<char>(s.depth), static_cast<char>(s.type), 0, 0, 0};
  chunk(&png, "IHDR", ihdr);
  if (s.type == 3)
    chunk(&png, "PLTE", std::string("\x10\x20\x30\xf0\xe0\xd0", 6));
  png += s.before_idat;
  size_t third = z.size() / 3;
  chunk(&png, "IDAT", z.substr(0, third));
  chunk(&png, "IDAT", z.substr(third, third));
  chunk(&png, "IDAT", z.substr(2 * third));
  if (s.f == late_crc)
    png[png.size() - 1] = static_cast<char>(png[png.size() - 1] ^ 1);
  chunk(&png, "IEND", "");
  return png;
}

// libpng's simplified reader on its own, to RGBA: what the reader must give.
bool reference(const std::string &png, std::vector<quorvel_png_rgba> *px)
{
  png_image im;
  memset(&im, 0, sizeof im);
  im.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&im, png.data(), png.size()))
    return false;
  im.format = PNG_FORMAT_RGBA;
  px->assign(static_cast<size_t>(im.width) * im.height, {});
  return png_image_finish_read(&im, nullptr, px->data(), 0, nullptr) != 0;
}

std::string chunk_of(const char *type, const std::string &data)
{
  std::string c;
  chunk(&c, type, data);
  return c;
}

const png_kind kinds[] = {
    {7, 5, 8, 6, "", none},  // RGBA: read a band at a time
    {7, 5, 8, 2, "", none},  // RGB: the same, alpha added
    {9, 4, 8, 2, chunk_of("tRNS", std::string("\0\0\0\0\0\0", 6)), none},  // RGB with a transparent colour
    {7, 5, 8, 6, chunk_of("gAMA", std::string("\0\1\x86\xa0", 4)), none},  // a gamma to convert
    {7, 5, 8, 6, chunk_of("sRGB", std::string(1, '\0')), none},
    {7, 5, 16, 6, "", none},
    {7, 5, 8, 0, "", none},  // grey
    {7, 5, 8, 4, "", none},  // grey and alpha
    {7, 5, 1, 3, "", none},  // indexed, 1 bit
    {7, 5, 8, 6, chunk_of("tEXt", std::string("k\0v", 3)), none},
};

TEST(PngReadTest, BandsAndWholeAsLibpngReadsThem)
{
  for (const png_kind &s : kinds) {
    std::string png = make_png(s);
    SCOPED_TRACE("type " + std::to_string(s.type) + ", depth " + std::to_string(s.depth) + ", " +
                 std::to_string(s.before_idat.size()) + " bytes of chunks before IDAT");
    std::vector<quorvel_png_rgba> want;
    ASSERT_TRUE(reference(png, &want));
    quorvel_png whole;
    std::string why;
    ASSERT_TRUE(quorvel_png_decode(png.data(), png.size(), &whole, &why)) << why;
    EXPECT_EQ(whole.px, want);
    // Two rows a band: each band's rows where rd.first says, with the
    // compressed data's sum and without.
    for (bool sum : {true, false}) {
      quorvel_png band;
      quorvel_png_reading rd;
      ASSERT_TRUE(quorvel_png_begin(png.data(), png.size(), &rd, &band, &why)) << why;
      if (!sum)
        quorvel_png_skip_sum(&rd);
      EXPECT_EQ(band.w, s.w);
      EXPECT_EQ(band.h, s.h);
      std::vector<quorvel_png_rgba> got(want.size());
      while (true) {
        int from = rd.rows;
        ASSERT_TRUE(quorvel_png_next_band(&rd, &band, 2, &why)) << why;
        if (rd.first == 0 && band.px.size() == want.size()) {  // read whole by quorvel_png_begin
          got = band.px;
          break;
        }
        ASSERT_EQ(rd.first, from);
        for (int y = from; y < rd.rows; y++)
          memcpy(got.data() + static_cast<size_t>(y) * static_cast<size_t>(s.w),
                 band.px.data() + static_cast<size_t>(y - rd.first) * static_cast<size_t>(s.w),
                 static_cast<size_t>(s.w) * sizeof(quorvel_png_rgba));
        if (rd.rows == s.h)
          break;
      }
      quorvel_png_finish(&rd);
      EXPECT_EQ(got, want) << (sum ? "with the sum" : "without the sum");
    }
  }
}

TEST(PngReadTest, RowsFoundSoundOnlyWhereLibpngReadsThemAll)
{
  const struct {
    const char *name;
    png_kind s;
    bool sound;
  } cases[] = {
      {"RGBA", {9, 6, 8, 6, "", none}, true},
      {"RGB", {9, 6, 8, 2, "", none}, true},
      {"a chunk before the rows", {9, 6, 8, 6, chunk_of("tEXt", std::string("k\0v", 3)), none}, true},
      {"a bad filter in the last row", {9, 6, 8, 6, "", late_filter}, false},
      {"a wrong sum", {9, 6, 8, 6, "", late_sum}, false},
      {"a wrong CRC in the last chunk of rows", {9, 6, 8, 6, "", late_crc}, false},
      {"two rows short", {9, 6, 8, 6, "", short_rows}, false},
      {"the compressed data cut", {9, 6, 8, 6, "", no_end}, false},
      // Kinds it leaves to libpng.
      {"16 bits", {9, 6, 16, 6, "", none}, false},
      {"grey", {9, 6, 8, 0, "", none}, false},
      {"indexed", {9, 6, 1, 3, "", none}, false},
  };
  for (const auto &c : cases) {
    std::string png = make_png(c.s);
    EXPECT_EQ(quorvel_png_rows_sound(png.data(), png.size()), c.sound) << c.name;
    // Sound means that libpng reads every row.
    quorvel_png whole;
    std::string why;
    bool read = quorvel_png_decode(png.data(), png.size(), &whole, &why);
    if (c.sound) {
      EXPECT_TRUE(read) << c.name << ": " << why;
    }
    if (c.s.f != none) {
      EXPECT_FALSE(read) << c.name;
    }
    // Cut anywhere, a file is never found sound.
    for (size_t n = 0; c.sound && n < png.size() - 12; n += 7)
      EXPECT_FALSE(quorvel_png_rows_sound(png.data(), n)) << c.name << ", cut to " << n << " bytes";
  }
}

}  // namespace
