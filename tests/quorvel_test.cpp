// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "harness.h"
#include "list.h"
#include "quorvel.h"

namespace {

// Compared as a whole, so a change in the order or wording of the messages fails the test.
const char all_missing[] =
    "SymbolName not defined!\n"
    "PictureSizePixels not (properly) defined!\n"
    "PictureSizeBytes not defined!\n"
    "PictureBPP not defined!\n"
    "No Position defined. Need at least one!\n"
    "No BoundingBox defined. Need at least one!\n"
    "No Animation defined. Need at least one, or this file is worthless...\n"
    "Quitting due to at least one error.\n";

TEST(Check, EmptyDescriptionReportsEverythingInOrder)
{
  run_result r = run("");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, all_missing);
}

// The rest of a complete set, around the picture properties under test.
std::string complete(const std::string &picture)
{
  // The rest is valid, so any message is about the picture. It ends inside animation 0, and
  // callers may append further boxes or animations.
  return "Symbol s " + picture + " Position 0 0 0 BoundingBox 0 0 0 Animation 0 Frame 0 0";
}

TEST(Check, PictureSizeBytesMatchesTheExactProduct)
{
  const char mismatch[] = "PictureSizeBytes does not correspond to PictureSizePixels*PictureBPP!\n";
  // 32 * 32 * 4 / 8 is 512, so 513 fails by one. 3 * 1 * 2 is 6 bits, less than a byte: that case
  // expects only the missing size, while 32 by 32 without a size expects the mismatch as well.
  struct {
    const char *picture;
    int status;
    std::string err;
  } cases[] = {
      {"PictureSizePixels 32 32 PictureBPP 4 PictureSizeBytes 512", 0, ""},
      {"PictureSizePixels 32 32 PictureBPP 4 PictureSizeBytes 513", 1, mismatch},
      {"PictureSizePixels 3 1 PictureBPP 2", 1, "PictureSizeBytes not defined!\n"},
      {"PictureSizePixels 32 32 PictureBPP 4", 1, std::string("PictureSizeBytes not defined!\n") + mismatch},
      // 64427 * 40000 * 5 / 8 = 1,610,675,000; wrapped at 32 bits it would be 62264.
      {"PictureSizePixels 64427 40000 PictureBPP 5 PictureSizeBytes 62264", 1, mismatch},
      {"PictureSizePixels 65535 65535 PictureBPP 65535 PictureSizeBytes 65535", 1, mismatch},
      {"PictureSizePixels 0 5 PictureBPP 4 PictureSizeBytes 1", 1,
       std::string("PictureSizePixels not (properly) defined!\n") + mismatch},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.picture);
    run_result r = run(complete(c.picture));
    EXPECT_EQ(r.status, c.status);
    // The table holds only the specific messages; the closing line common to all failures is added
    // here.
    EXPECT_EQ(r.err, c.status == 0 ? "" : c.err + "Quitting due to at least one error.\n");
    if (c.status != 0) {
      EXPECT_EQ(r.out, "");
    }
  }
}

// Descriptions with P positions, B boxes and A animations, the first of
// which has F frames, for the 16-bit limits.
std::string sized(int positions, int boxes, int anims, int frames_in_first)
{
  // 8 * 8 * 4 / 8 is the 32 given here, so the picture properties pass and only the 16-bit limits
  // can fail.
  std::string s = "Symbol big PictureSizePixels 8 8 PictureSizeBytes 32 PictureBPP 4\n";
  for (int i = 0; i < positions; i++)
    s += "Position 0 0 0\n";
  for (int i = 0; i < boxes; i++)
    s += "BoundingBox 0 0 0\n";
  for (int i = 0; i < anims; i++) {
    s += "Animation 0\n";
    // The later animations stay empty, at three bytes each.
    for (int f = 0; i == 0 && f < frames_in_first; f++)
      s += "Frame 0 0\n";
  }
  return s;
}

// The first case gives 10 + 4 + 6 + 65512 + 3 = 65535, the second 10 + 2 + 4 + 65520 = 65536. With
// frames it is 10 + 4 + 2 + 8 + 3 + 4 * 16377 = 65535, and one more frame of four bytes makes
// 65539. In the last case 10 + 2 * 32763 is 65536 already.
TEST(Check, SixteenBitLimits)
{
  const std::string too_large =
      "Animation set too large: a 16-bit offset or count exceeds 65535!\n"
      "Quitting due to at least one error.\n";
  // The last table entry is 10 + 2A + 2P + 8B + the size of the animations
  // before the last one; it is the largest of the offsets.
  struct {
    const char *what;
    int positions, boxes, anims, frames;
    bool fits;
  } cases[] = {
      {"last entry 65535", 3, 8189, 2, 0, true},
      {"last entry 65536", 2, 8190, 1, 0, false},
      {"frames before the last animation, 65535", 1, 1, 2, 16377, true},
      {"frames before the last animation, 65539", 1, 1, 2, 16378, false},
      {"positions offset 65536", 1, 1, 32763, 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    run_result r = run(sized(c.positions, c.boxes, c.anims, c.frames));
    EXPECT_EQ(r.status, c.fits ? 0 : 1);
    EXPECT_EQ(r.err, c.fits ? "" : too_large);
    if (!c.fits) {
      EXPECT_EQ(r.out, "");
    }
  }
}

// The total may pass 65535 while every 16-bit field fits: still written,
// with the markers counting in full.
TEST(Writer, LargeSetWithFittingFieldsIsWritten)
{
  // With a single animation its offset is 22, however many frames follow, so nothing overflows
  // although the total is 80025.
  run_result r = run(sized(1, 1, 1, 20000));
  ASSERT_EQ(r.status, 0) << r.err;
  // The sum is header, one table entry, one position, one box, an animation's three fixed bytes
  // and four bytes for each frame.
  std::string tail = "  //---- Byte " + std::to_string(10 + 2 + 2 + 8 + 3 + 4 * 20000) + " ----\n};\n";
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

// The values are in sixteenths: x1, x2, then the mirrored pair, size - 1 - x2 and size - 1 - x1.
// For -8, 7 and width 32 that is 24 * 16 = 384 and 39 * 16 = 624. A size_x of 0 means the
// picture's width is used; the second case takes its own 16, giving 12 * 16 = 192.
TEST(Writer, BoxValues)
{
  struct {
    s8 x1, x2;
    s32 size_x;
    u16 width;
    s16 values[4];
  } cases[] = {
      {-8, 7, 0, 32, {-128, 112, 384, 624}},
      {-4, 3, 16, 32, {-64, 48, 192, 304}},  // mirrored against 16, not 32
      {0, 0, 0, 4096, {0, 0, -16, -16}},  // 4095 * 16 wraps in 16 bits
      {-128, 127, 0, 1, {-2048, 2032, -2032, 2048}},
      // Near the 32-bit limits the difference is taken modulo 65536.
      {1, -1, INT32_MAX, 8, {16, -16, -16, -48}},
      {0, 0, INT32_MIN, 8, {0, 0, -16, -16}},
      {0, 0, -1, 8, {0, 0, -32, -32}},
  };
  for (const auto &c : cases) {
    // The s8 values are turned into int, since a stream would print them as characters.
    SCOPED_TRACE(testing::Message() << int{c.x1} << " " << int{c.x2} << " " << c.size_x);
    t_boundingbox box{0, c.x1, c.x2, c.size_x};
    s16 v[4];
    quorvel_box_values(&box, c.width, v);
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(v[i], c.values[i]) << "value " << i;
  }
}

// Sections of the text, from their comment line to the next marker.
struct section_case {
  // Names the case in a failure's trace.
  const char *what;
  std::string input;
  // Passed to section() to find the part of the output; text must then match it exactly, with tabs
  // and trailing spaces.
  const char *title;
  const char *text;
};

// Each input is a complete description, because the writer is reached only when the checks pass.
// 233 * 40 * 4 / 8 is 4660, or 0x1234, whose two different bytes show their order. In the box case
// x 24 is stored as 384, or 0x0180, so the line begins 0x80, 0x01.
const section_case sections[] = {
    {"multi-byte values low byte first",
     "Symbol s PictureSizePixels 233 40 PictureBPP 4 PictureSizeBytes 4660 Position 0 0 0 BoundingBox 0 0 0 "
     "Animation 0",
     "Picture Size (4660 bytes)",
     "  // Picture Size (4660 bytes)\n  0x34, 0x12, \n"
     "  // Positions Data Size\n  0x01, 0x00, \n"
     "  // Positions Data Offset\n  0x0c, 0x00, \n"
     "  // Bounding Boxes Data Size\n  0x01, 0x00, \n"
     "  // Bounding Boxes Data Offset\n  0x0e, 0x00, \n"
     "\n"},
    {"box lines show the coordinates",
     complete("PictureSizePixels 32 32 PictureBPP 4 PictureSizeBytes 512") +
         " BoundingBox 1 -8 7 BoundingBox 2 1 -1 2147483647 0",
     "Bounding Boxes Data",
     "  // Bounding Boxes Data\n"
     "    // Bounding Box Data 0\n"
     "    0x00, 0x00, 0x00, 0x00, \t// (0.0,0.0)\t(No flip)\n"
     "    0xf0, 0x01, 0xf0, 0x01, \t// (31.0,31.0)\t(X flip)\n"
     "    // Bounding Box Data 1\n"
     "    0x80, 0xff, 0x70, 0x00, \t// (-8.0,7.0)\t(No flip)\n"
     "    0x80, 0x01, 0x70, 0x02, \t// (24.0,39.0)\t(X flip)\n"
     "    // Bounding Box Data 2\n"
     "    0x10, 0x00, 0xf0, 0xff, \t// (1.0,-1.0)\t(No flip)\n"
     "    0xf0, 0xff, 0xd0, 0xff, \t// (-1.0,-3.0)\t(X flip)\n"
     "\n"},
    // Positions 16, boxes 18, animations 26; 7 + 3 + 3 bytes.
    {"an animation without frames takes three bytes",
     complete("PictureSizePixels 8 8 PictureBPP 4 PictureSizeBytes 32") + " Animation 1 Next 0 0 Animation 2",
     "Animations Offsets",
     "  // Animations Offsets\n"
     "    // Animation 0 Offset\n    0x1a, 0x00, \n"
     "    // Animation 1 Offset\n    0x21, 0x00, \n"
     "    // Animation 2 Offset\n    0x24, 0x00, \n"
     "\n"},
    {"the last animation without frames",
     complete("PictureSizePixels 8 8 PictureBPP 4 PictureSizeBytes 32") + " Animation 1 Next 0 0 Animation 2",
     "Animation 2", "    // Animation 2\n      // Next (Anim/Frame)\n      0, 0,\n      // Frames End\n      0,\n"},
};

TEST(Writer, Sections)
{
  for (const section_case &c : sections) {
    SCOPED_TRACE(c.what);
    run_result r = run(c.input);
    // ASSERT leaves the whole test, so the cases after a failed run are not tried.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(section(r.out, c.title), c.text);
  }
}

// The last marker states every byte written, each counted once.
TEST(Writer, LastMarkerCountsTheBytes)
{
  // The sizes are 25, 29 and 53 bytes.
  for (int frames : {0, 1, 7}) {
    SCOPED_TRACE(frames);
    run_result r = run(sized(1, 1, 1, frames));
    ASSERT_EQ(r.status, 0) << r.err;
    u32 size = 10 + 2 + 2 + 8 + 3 + 4 * static_cast<u32>(frames);
    std::string marker = std::to_string(size);
    // The marker is padded to four digits, 25 becoming 0025. The padding here holds for sizes of
    // up to four digits; the set of 80025 bytes has its own test.
    EXPECT_EQ(r.out.substr(r.out.rfind("//---- Byte ")), "//---- Byte " + std::string(4 - marker.size(), '0') + marker + " ----\n};\n");
    EXPECT_EQ(r.set.bytes.size(), size);
  }
}

// The one layout, from the parsed lists.
TEST(Layout, OffsetsAndPointers)
{
  // The expected layouts list the counts of animations, positions and boxes, then the offsets of
  // positions, boxes, animations and the last animation, then the total size. In the third case
  // animations start at 14, the last at 14 + 15 = 29, and the end is 29 + 7 = 36. Without
  // animations the last offset is 0, not 10.
  struct {
    const char *input;
    t_layout layout;
    const char *pointers;
  } cases[] = {
      {"", {0, 0, 0, 10, 10, 10, 0, 10}, ""},
      // Two of each: positions at 14, boxes at 18, animations at 34.
      {"Position 0 0 0 Position 1 0 0 BoundingBox 0 0 0 BoundingBox 1 0 0 Animation 0 Animation 1",
       {2, 2, 2, 14, 18, 34, 37, 40}, "0 3 "},
      // Three frames and one: 15 and 7 bytes.
      {"Animation 0 Frame 1 1 Frame 2 2 Frame 3 3 Animation 1 Frame 4 4", {2, 0, 0, 14, 14, 14, 29, 36}, "0 15 "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    // parse is used instead of run because these descriptions lack required parts, which the
    // checks would reject.
    run_result r = parse(c.input);
    ASSERT_EQ(r.status, 0);
    const quorvel_probe &l = r.probe;
    const t_layout &e = c.layout;
    EXPECT_EQ(l.anims_num, e.anims_num);
    EXPECT_EQ(l.positions_num, e.positions_num);
    EXPECT_EQ(l.boxes_num, e.boundingboxes_num);
    EXPECT_EQ(l.positions_offset, e.positions_offset);
    EXPECT_EQ(l.boxes_offset, e.boundingboxes_offset);
    EXPECT_EQ(l.anims_offset, e.anims_offset);
    EXPECT_EQ(l.last_anim_offset, e.last_anim_offset);
    EXPECT_EQ(l.size, e.size);
    std::string pointers;
    // The pointers count from the start of the animations, not of the set, so the first is 0.
    for (uint32_t p : l.anim_pointers)
      pointers += std::to_string(p) + " ";
    EXPECT_EQ(pointers, c.pointers);
  }
}

// The path goes into the banner comment and must not be able to end it.
TEST(Writer, BannerPathCannotCloseTheComment)
{
  const std::string body = complete("PictureSizePixels 8 8 PictureBPP 4 PictureSizeBytes 32");
  // A slash after a star is escaped, and so is a star after a slash, which would look like a
  // nested comment. Line breaks are shown as two characters: a backslash before a real one would
  // join the lines and could bring a star and a slash together. The trigraph for a backslash could
  // do the same, and its question marks are escaped here to keep it out of this source.
  struct {
    const char *path;
    const char *shown;
  } cases[] = {
      {"sprites/hero.a", "sprites/hero.a"},
      {"a*/b", "a*\\/b"},
      {"*/*/", "*\\/\\*\\/"},
      {"**/x", "**\\/x"},
      {"x*\\\n/y", "x*\\\\n/y"},
      {"cr\r\nlf", "cr\\r\\nlf"},
      {"x*?\?/\n/", "x*?\?/\\n/"},
      {"/* opens", "/\\* opens"},
      {"a/b*c", "a/b*c"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    run_result r = run(body, c.path);
    ASSERT_EQ(r.status, 0);
    // The text before the first "\nconst" is the whole banner, so anything added to it fails too.
    EXPECT_EQ(r.out.substr(0, r.out.find("\nconst")),
              std::string("/*\n** Animation Data\n** Generated from \"") + c.shown + "\" by Quorvel\n*/\n");
  }
}

}  // namespace

namespace {

// A read failure is one line, also for a path with a line break in it.
TEST(Driver, ReadFailureIsOneLine)
{
  // The process id keeps test processes running at the same time out of each other's folder.
  std::string dir = testing::TempDir() + "quorvel-driver-" + std::to_string(getpid());
  std::string path = dir + "/dir\nwith nl";
  // The path is itself a folder, which makes the read fail; permissions would not stop a test run
  // as root.
  std::filesystem::create_directories(path);
  const char *argv[] = {"quorvel", path.c_str(), nullptr};
  run_result r = run_main(2, argv);
  // Removed before the checks, so a failing one leaves nothing behind.
  std::filesystem::remove_all(dir);
  // Status 2 sets a failed read apart from the 1 given for a faulty description.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, dir + "/dir\\nwith nl: Is a directory\n");
  EXPECT_EQ(r.out, "");
}

TEST(Driver, UsageNamesTheProgram)
{
  // The arrays end in a null pointer, as main's argv does. An empty name and a missing one both
  // fall back to "quorvel".
  const char *named[] = {"./bin/quorvel", nullptr};
  const char *empty[] = {"", nullptr};
  const char *none[] = {nullptr};
  EXPECT_EQ(run_main(1, named).out, "Syntax: ./bin/quorvel <file.a>\n");
  EXPECT_EQ(run_main(1, empty).out, "Syntax: quorvel <file.a>\n");
  // With argc 0 even argv[0] is null. The usage text goes to standard output with status 0, so it
  // does not count as an error.
  run_result r = run_main(0, none);
  EXPECT_EQ(r.out, "Syntax: quorvel <file.a>\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
