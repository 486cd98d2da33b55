// SPDX-License-Identifier: Zlib
// quorvel-pictures' steps in process, on frames made here: the bytes of
// each format worked out by hand, stored-once pictures, the palette's
// order, the way back (pic_decode), and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pictures.h"

namespace {

// Every channel of clear is zero, not only its alpha, so the tests that compare decoded pixels
// with it also require transparent pixels to come back with no colour left in them.
const quorvel_png_rgba clear{0, 0, 0, 0}, red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255},
    white{255, 255, 255, 255};

// Frames of w x h from rows of pixels, as a grid would cut them.
pic_frames frames_of(int w, int h, const std::vector<std::vector<quorvel_png_rgba>> &pixels)
{
  pic_frames fs;
  fs.file = fs.image = "t.png";
  // The refusal messages are built from these strings: prefix opens them, and where names the
  // frame, giving "t.png: cell 0: ..." in the Refusals test, which compares whole texts.
  fs.prefix = "t.png: ";
  fs.w = w;
  fs.h = h;
  for (size_t i = 0; i < pixels.size(); i++) {
    pic_frame f;
    f.prefix = fs.prefix;
    f.where = "cell " + std::to_string(i);
    f.px = pixels[i];
    fs.frames.push_back(f);
  }
  return fs;
}

// EXPECT_TRUE rather than ASSERT_TRUE, because a fatal gtest assertion can only be used in a
// function returning void. After a failed conversion the caller still compares whatever bytes the
// table holds.
std::vector<uint8_t> converted(const pic_frames &fs, const pic_options &o)
{
  pic_table t;
  std::string why;
  EXPECT_TRUE(pic_convert(fs, o, &t, &why)) << why;
  return t.bytes;
}

// 4 x 2: red green blue clear / clear red green blue; entries in the order
// of first sight: red 1, green 2, blue 3.
const std::vector<quorvel_png_rgba> four_by_two = {red, green, blue, clear, clear, red, green, blue};

TEST(PicturesTest, PackedAsEachFormatSays)
{
  // tw and th of 0 mean plain rows with no tiles.
  struct row {
    const char *what;
    int bpp;
    bool high;
    int tw, th;
    std::vector<uint8_t> bytes;
  };
  // Worked for 2 bits: the first row's entries 1, 2, 3, 0 packed low first are 1 + (2 << 2) + (3
  // << 4) = 0x39, and high first 01 10 11 00 = 0x6c. With 2 x 2 tiles the left tile is written
  // whole before the right one, so entries 1, 2 from the top row are followed by 0, 1 from the
  // bottom row.
  const row rows[] = {
      {"2 bits, first pixel low", 2, false, 0, 0, {0x39, 0xe4}},
      {"2 bits, first pixel high", 2, true, 0, 0, {0x6c, 0x1b}},
      {"4 bits, first pixel low", 4, false, 0, 0, {0x21, 0x03, 0x10, 0x32}},
      {"4 bits, first pixel high", 4, true, 0, 0, {0x12, 0x30, 0x01, 0x23}},
      {"8 bits in rows", 8, false, 0, 0, {1, 2, 3, 0, 0, 1, 2, 3}},
      {"8 bits in 2 x 2 tiles", 8, false, 2, 2, {1, 2, 0, 1, 3, 0, 2, 3}},
      {"8 bits in 4 x 1 tiles", 8, false, 4, 1, {1, 2, 3, 0, 0, 1, 2, 3}},
      {"4 bits in 2 x 2 tiles", 4, false, 2, 2, {0x21, 0x10, 0x03, 0x32}},
  };
  for (const row &r : rows) {
    pic_options o;
    o.bpp = r.bpp;
    o.high_first = r.high;
    o.tile_w = r.tw;
    o.tile_h = r.th;
    EXPECT_EQ(converted(frames_of(4, 2, {four_by_two}), o), r.bytes) << r.what;
  }
}

TEST(PicturesTest, ColoursInEachFormat)
{
  struct row {
    pic_colour_format f;
    quorvel_png_rgba c;
    std::vector<uint8_t> bytes;
  };
  // The 16-bit formats are stored low byte first. Red sits in the low five bits of bgr15 (0x001f)
  // but in the top five of rgb565 (0xf800), so swapped channels or swapped bytes both show up
  // here.
  const row rows[] = {
      {pic_bgr15, red, {0x1f, 0x00}},       {pic_bgr15, blue, {0x00, 0x7c}},
      {pic_rgb565, red, {0x00, 0xf8}},      {pic_rgb565, green, {0xe0, 0x07}},
      {pic_rgb24, {1, 2, 3, 255}, {1, 2, 3}}, {pic_rgba32, {1, 2, 3, 255}, {1, 2, 3, 255}},
      {pic_bgr15, {0x0f, 0x17, 0xff, 255}, {0x41, 0x7c}},  // 1, 2, 31: cut to 5 bits, not rounded
  };
  for (const row &r : rows) {
    EXPECT_EQ(pic_colour_bytes(r.c, r.f), r.bytes) << pic_format_name(r.f);
    EXPECT_EQ(pic_colour_size(r.f), r.bytes.size());
  }
  // 16 bits: the colour itself; bgr15 marks opaque pixels with bit 15.
  pic_options o;
  // The format is left at its default, which the expected bytes need to be bgr15: red is 0x001f,
  // and 0x8000 added gives 1f 80. The palette colours above carry no such bit.
  o.bpp = 16;
  EXPECT_EQ(converted(frames_of(2, 1, {{red, clear}}), o), (std::vector<uint8_t>{0x1f, 0x80, 0, 0}));
  o.format = pic_rgb565;
  EXPECT_EQ(converted(frames_of(2, 1, {{green, clear}}), o), (std::vector<uint8_t>{0xe0, 0x07, 0, 0}));
}

TEST(PicturesTest, IdenticalPicturesStoredOnce)
{
  pic_options o;
  pic_table t;
  std::string why;
  // The fifth frame has the same two colours as b in the other order, so it counts as a picture of
  // its own.
  std::vector<quorvel_png_rgba> a = {red, red}, b = {red, blue};
  ASSERT_TRUE(pic_convert(frames_of(2, 1, {a, b, a, b, {blue, red}}), o, &t, &why)) << why;
  EXPECT_EQ(t.count, 3u);
  EXPECT_EQ(t.picture_of_frame, (std::vector<int>{0, 1, 0, 1, 2}));
  // frames_of_picture is the inverse of picture_of_frame: picture 1 is shown by frames 1 and 3.
  EXPECT_EQ(t.frames_of_picture[1], (std::vector<int>{1, 3}));
  o.dedup = false;
  // The same table is passed again, so pic_convert has to replace its earlier contents: entries
  // left over from the five frames would break the comparison below.
  ASSERT_TRUE(pic_convert(frames_of(2, 1, {a, b, a}), o, &t, &why)) << why;
  EXPECT_EQ(t.picture_of_frame, (std::vector<int>{0, 1, 2}));
}

TEST(PicturesTest, PaletteOrder)
{
  // Built: transparency, then the colours as the frames first show them.
  pic_options o;
  pic_table t;
  std::string why;
  ASSERT_TRUE(pic_convert(frames_of(2, 2, {{clear, blue, white, blue}, {red, white, clear, clear}}), o, &t, &why));
  ASSERT_EQ(t.palette.size(), 4u);
  EXPECT_TRUE(t.palette[1] == blue && t.palette[2] == white && t.palette[3] == red);
  // An indexed sheet: the artist's entries, duplicates and unused ones kept.
  pic_frames fs = frames_of(3, 1, {{white, red, clear}});
  fs.indexed = true;
  fs.palette = {clear, red, white, red, blue};
  // Red is in the palette at 1 and at 3, and the frame uses 3. The expected bytes keep 3, so
  // pixels follow their entry numbers; a lookup by colour could give 1.
  fs.frames[0].entries = {2, 3, 0};
  ASSERT_TRUE(pic_convert(fs, o, &t, &why)) << why;
  EXPECT_EQ(t.bytes, (std::vector<uint8_t>{2, 3, 0}));
  ASSERT_EQ(t.palette.size(), 5u);
  EXPECT_TRUE(t.palette[4] == blue);
  EXPECT_EQ(t.palette_used, (std::vector<bool>{true, false, true, true, false}));
}

TEST(PicturesTest, DecodedAsTheDeviceShows)
{
  for (int bpp : {1, 2, 4, 8, 16})
    for (bool high : {false, true})
      for (int tile : {0, 2}) {
        pic_options o;
        o.bpp = bpp;
        o.high_first = high;
        o.tile_w = o.tile_h = tile;
        // rgb24 keeps all eight bits of a channel, so the round trip is exact. The bgr15 used at
        // 16 bits is exact only because these channels are 0 or 255: 255 cuts to 31 and widens
        // back to 255.
        o.format = pic_rgb24;
        if (bpp == 16)
          o.format = pic_bgr15;
        // One bit leaves room for a single opaque colour beside transparency, hence only white and
        // clear here.
        std::vector<quorvel_png_rgba> px = {white, clear, clear, white, clear, white, white, clear};
        if (bpp >= 2)
          px = {red, green, blue, clear, clear, red, green, blue};
        pic_table t;
        std::string why;
        ASSERT_TRUE(pic_convert(frames_of(4, 2, {px}), o, &t, &why)) << why;
        std::vector<quorvel_png_rgba> back = pic_decode(t, o, 0);
        for (size_t k = 0; k < px.size(); k++)
          EXPECT_TRUE(back[k] == px[k]) << bpp << " bits, pixel " << k;
      }
}

TEST(PicturesTest, FramesAsTheDeviceShowsThem)
{
  // 15-bit colours come back widened (the low bits repeat the high ones),
  // the named colour transparent, every frame through its stored picture.
  pic_options o;
  o.bpp = 4;
  o.have_key = true;
  o.key = white;
  // 250 cuts to 31 and widens to 255; 130 cuts to 16, giving 128 + 4 = 132; 10 cuts to 1, giving
  // 8.
  const quorvel_png_rgba orange{250, 130, 10, 255}, shown_orange{255, 132, 8, 255};
  std::vector<std::vector<quorvel_png_rgba>> shown;
  std::string why;
  ASSERT_TRUE(pic_device_frames(frames_of(2, 1, {{orange, white}, {white, orange}, {orange, white}}), o, &shown, &why))
      << why;
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_TRUE(shown[0][0] == shown_orange && shown[0][1] == clear);
  EXPECT_TRUE(shown[1][0] == clear && shown[1][1] == shown_orange);
  // The third frame repeats the first, yet has its own place in shown: the result is indexed by
  // frame, not by stored picture.
  EXPECT_TRUE(shown[2] == shown[0]);
}

TEST(PicturesTest, Refusals)
{
  struct row {
    const char *what;
    int w, h;
    std::vector<std::vector<quorvel_png_rgba>> frames;
    pic_options o;
    std::string why;
  };
  pic_options one_bit, tiles, rgb565;
  one_bit.bpp = 1;
  tiles.tile_w = tiles.tile_h = 8;
  rgb565.bpp = 16;
  rgb565.format = pic_rgb565;
  // The texts are compared in full, so rewording a message means changing it here too. In the
  // first row blue is the fifth pixel of a picture 2 wide, which the message gives as 0,2.
  const row rows[] = {
      {"a second colour at 1 bit", 2, 4, {{red, red, clear, red, blue, blue, red, red}}, one_bit,
       "t.png: cell 0: pixel 0,2: #0000ff is the 2nd opaque colour, and 1 bit holds 1 colour and transparency: "
       "the frames have 2 opaque colours (reduce them in the editor, or give --quantize)"},
      {"semi-transparency", 1, 1, {{{9, 9, 9, 77}}}, pic_options{},
       "t.png: cell 0: pixel 0,0 is semi-transparent (#090909, alpha 77): the device shows a pixel or not; give "
       "--alpha-threshold N to make alpha N and above opaque"},
      {"tiles that do not divide", 4, 2, {four_by_two}, tiles,
       "t.png: pictures of 4 x 2 pixels are not a whole number of 8 x 8 tiles"},
      {"a part of a byte", 3, 1, {{red, red, red}}, one_bit,
       "t.png: pictures of 3 x 1 pixels at 1 bits are not a whole number of bytes: PictureSizeBytes holds a whole "
       "number of bytes up to 65535"},
      {"black in rgb565", 1, 1, {{{0, 0, 0, 255}}}, rgb565,
       "t.png: cell 0: pixel 0,0 is #000000, which is 0 in rgb565, the transparent pixel: give it a colour a step "
       "from black, or use bgr15, which marks opaque pixels"},
  };
  for (const row &r : rows) {
    pic_table t;
    std::string why;
    EXPECT_FALSE(pic_convert(frames_of(r.w, r.h, r.frames), r.o, &t, &why)) << r.what;
    EXPECT_EQ(why, r.why) << r.what;
  }
  // The 257th distinct picture.
  std::vector<std::vector<quorvel_png_rgba>> many;
  // All 257 colours differ in 8 bits, but many become equal once cut to 5: frame 256, with green
  // 1, stores the same bytes as frame 0. The limit therefore counts distinct stored pictures, not
  // frames.
  for (int i = 0; i < 257; i++)
    many.push_back({quorvel_png_rgba{static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0, 255}});
  pic_options o;
  o.bpp = 16;
  o.format = pic_bgr15;
  pic_table t;
  std::string why;
  EXPECT_TRUE(pic_convert(frames_of(1, 1, many), o, &t, &why)) << "only 32 x 2 of them are distinct in 15 bits";
  // Steps of 8 survive the cut to 5 bits, so all 257 pictures stay distinct and cell 256 is the
  // first beyond the limit. Cell 0 is opaque black, which bgr15 accepts because bit 15 tells it
  // from transparency.
  for (int i = 0; i < 257; i++)
    many[static_cast<size_t>(i)][0] = {static_cast<uint8_t>(i % 32 * 8), static_cast<uint8_t>(i / 32 * 8), 0, 255};
  EXPECT_FALSE(pic_convert(frames_of(1, 1, many), o, &t, &why));
  EXPECT_EQ(why, "t.png: cell 256: the 257th distinct picture: a frame names one of 256 (0 to 255)");
}

}  // namespace
