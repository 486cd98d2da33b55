// SPDX-License-Identifier: Zlib
// The sprite-sheet reader: the one message each bad text gives, at the
// line and column of the value at fault (a syntax error at the mistake
// itself), values shown as they are written; the places kept for later
// steps; and the public JSON conformance cases.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "sheet.h"

namespace {

using namespace std::string_literals;

struct json_case {
  std::string text, why;  // why is empty when the sheet is read
};

bool parse(const std::string &text, quorvel_sheet *s, std::string *why)
{
  return quorvel_sheet_parse("t.json", text.data(), text.size(), s, why);
}

const std::string frame0 = "{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16}, \"duration\": 100}";

const json_case cases[] = {
    // Not JSON: at the mistake, or where the text ends too early.
    {""s, "t.json:1:1: error: not valid JSON (the text ends too early)"s},
    {"\n\n  "s, "t.json:3:3: error: not valid JSON (the text ends too early)"s},
    {"{ \"frames\": [ }"s, "t.json:1:15: error: not valid JSON"s},
    {"{ \"frames\": [\n"s, "t.json:2:1: error: not valid JSON (the text ends too early)"s},
    {"{\"frames\":\n  [\n    1,\n    2\n  ]\n  x\n}"s, "t.json:6:3: error: not valid JSON"s},
    {"{\"frames\":\r\n [\r\n 1 2]}"s, "t.json:3:4: error: not valid JSON"s},
    {"{\"frames\": 1e400}"s, "t.json:1:12: error: not valid JSON"s},
    {"{\"frames\": 01}"s, "t.json:1:13: error: not valid JSON"s},
    {"{\"frames\": 1.}"s, "t.json:1:14: error: not valid JSON"s},
    {"{\"frames\": tru}"s, "t.json:1:15: error: not valid JSON"s},
    {"{\"frames\": \"\\ud83d\"}"s, "t.json:1:19: error: not valid JSON"s},
    {"{\"frames\": \"a\x01"
     "b\"}"s,
     "t.json:1:14: error: not valid JSON"s},
    {"{\"frames\": \"\xc0\x80\"}"s, "t.json:1:13: error: not valid JSON"s},
    {"{\"frames\": [1,]}"s, "t.json:1:15: error: not valid JSON"s},
    {"{\"frames\": {\"a\": 1 \"b\": 2}}"s, "t.json:1:22: error: not valid JSON"s},
    {"{\"frames\": []} x"s, "t.json:1:16: error: not valid JSON"s},
    // A NUL after the document is not JSON either, nor one inside it.
    {"{\"frames\": []}\x00 trailing"s, "t.json:1:15: error: not valid JSON"s},
    {"{\"frames\": []}\x00"s, "t.json:1:15: error: not valid JSON"s},
    {"{\"frames\": []\x00}"s, "t.json:1:14: error: not valid JSON"s},
    {"\xef\xbb\xbf{\"frames\": []}"s, "t.json:1:15: error: frames: no frame"s},
    // A root that is not a sheet, values shown as they are written.
    {"[1, 2]"s, "t.json:1:1: error: expected an object with \"frames\", found [1, 2]"s},
    {"  -0.0"s, "t.json:1:3: error: expected an object with \"frames\", found -0.0"s},
    {"null"s, "t.json:1:1: error: expected an object with \"frames\", found null"s},
    {"{}"s, "t.json:1:1: error: frames: missing: the file has no \"frames\""s},
    {"{\"frames\": 1e2}"s, "t.json:1:12: error: frames: expected an array or an object, found 1e2"s},
    {"{\"frames\": 1.50}"s, "t.json:1:12: error: frames: expected an array or an object, found 1.50"s},
    {"{\"frames\": -0}"s, "t.json:1:12: error: frames: expected an array or an object, found -0"s},
    {"{\"frames\": 123456789012345678901234567890}"s,
     "t.json:1:12: error: frames: expected an array or an object, found 123456789012345678901234567890"s},
    {"{\"frames\": 18446744073709551616 }"s,
     "t.json:1:12: error: frames: expected an array or an object, found 18446744073709551616"s},
    {"{\"frames\": \"a\\\"b\\u00e9\"}"s, "t.json:1:12: error: frames: expected an array or an object, found \"a\\\"b\\u00e9\""s},
    {"{\"frames\": \"abcdefghijklmnopqrstuvwxyz0123456789abcdefghij\"}"s,
     "t.json:1:12: error: frames: expected an array or an object, found \"abcdefghijklmnopqrstuvwxyz0123456789..."s},
    {"{\"frames\": true}"s, "t.json:1:12: error: frames: expected an array or an object, found true"s},
    {"{\"frames\": [\n  [1,\n   2]\n]}"s, "t.json:2:3: error: frames[0]: expected an object, found [1, 2]"s},
    {"{\"frames\": {\"k\": 1, \"a\": [1, 2]}}"s, "t.json:1:18: error: frames[\"k\"]: expected an object, found 1"s},
    {"{\"frames\": {\"a\\\"b\": {\"frame\": 1}}}"s,
     "t.json:1:31: error: frames[\"a\\\"b\"].frame: expected an object, found 1"s},
    {"{\"frames\": []}"s, "t.json:1:12: error: frames: no frame"s},
    {"{\"frames\": [{}]}"s, "t.json:1:13: error: frames[0]: missing \"frame\""s},
    // Members the import does not read are skipped, whatever they hold;
    // their syntax is still checked.
    {"{\"frames\": [" + frame0 + "], \"extra\": [1, [2, {\"x\": 1e400}]]}", "t.json:1:101: error: not valid JSON"s},
    {"{\"frames\": [" + frame0 + "], \"extra\": [1, [2, {\"x\": [\"y\", null, true]}]]}", ""s},
    // Values of the members read.
    {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16}, \"duration\": 1.5}]}"s,
     "t.json:1:71: error: frames[0].duration: expected a positive number, found 1.5"s},
    {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16},\n \"duration\": \"100\"}]}"s,
     "t.json:2:14: error: frames[0].duration: expected a positive number, found \"100\""s},
    {"{\"frames\": [{\"frame\": {\"x\": -1, \"y\": 0, \"w\": 16, \"h\": 16}, \"duration\": 100}]}"s,
     "t.json:1:29: error: frames[0].frame.x: expected a whole number, found -1"s},
    {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 2147483648, \"h\": 16}, \"duration\": 100}]}"s,
     "t.json:1:45: error: frames[0].frame.w: expected a whole number, 0 or more, found 2147483648"s},
    {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16}, \"duration\": -4294967295}]}"s,
     "t.json:1:71: error: frames[0].duration: expected a positive number, found -4294967295"s},
    {"{\"frames\": [" + frame0 + "], \"meta\": {\"slices\": [{\"name\": \"a\", \"keys\": [{\"frame\": 0, \"bounds\": "
     "{\"x\": -2147483648, \"y\": 0, \"w\": 1, \"h\": 1}, \"pivot\": {\"x\": -2147483649, \"y\": 0}}]}]}}",
     "t.json:1:203: error: meta.slices[0].keys[0].pivot.x: expected a whole number, found -2147483649"s},
    // spriteSourceSize reaching past what an int holds, with no sourceSize.
    {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16}, \"spriteSourceSize\": {\"x\": "
     "2147483647, \"y\": 0, \"w\": 16, \"h\": 16}, \"duration\": 100}]}"s,
     "t.json:1:79: error: frames[0].spriteSourceSize: the picture would reach 2147483663 x 16 and no \"sourceSize\" "
     "says otherwise: beyond any size a sheet holds"s},
    {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 16}, \"duration\": 100}]}"s,
     "t.json:1:23: error: frames[0].frame: missing \"h\""s},
    {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16}, \"rotated\": 0}]}"s,
     "t.json:1:70: error: frames[0].rotated: expected true or false, found 0"s},
    {"{\"frames\": [" + frame0 + "], \"meta\": {\"image\": 3.25e-10}}",
     "t.json:1:96: error: meta.image: expected a string, found 3.25e-10"s},
    // A tag of frames the sheet lacks, slice keys in any order: read as
    // they are (the import's steps judge them).
    {"{\"frames\": [" + frame0 + "], \"meta\": {\"frameTags\": [{\"name\": \"a\", \"from\": 0, \"to\": 1}]}}", ""s},
    {"{\"frames\": [" + frame0 + "], \"meta\": {\"slices\": [{\"name\": \"a\", \"keys\": [{\"frame\": 3, \"bounds\": "
     "{\"x\": 0, \"y\": 0, \"w\": 1, \"h\": 1}}, {\"frame\": 1, \"bounds\": {\"x\": 0, \"y\": 0, \"w\": 1, \"h\": 1}}]}]}}",
     ""s},
    {"{\"frames\": [" + frame0 + "], \"meta\": {\"frameTags\": [{\"name\": \"a\", \"from\": -1, \"to\": 1}]}}",
     "t.json:1:123: error: meta.frameTags[0].from: expected a frame number, 0 or more, found -1"s},
    {"{\"frames\": [" + frame0 + "], \"meta\": {\"frameTags\": [{\"name\": \"a\", \"from\": 0, \"to\": 0, \"repeat\": 1.0}]}}",
     "t.json:1:145: error: meta.frameTags[0].repeat: expected a count of 0 or more, found 1.0"s},
    {"{\"frames\": [" + frame0 + "], \"meta\": {\"frameTags\": [{\"name\": \"a\", \"from\": 0, \"to\": 0, \"repeat\": \"12\"}]}}",
     ""s},
    {"{\"frames\": [" + frame0 + "], \"meta\": {\"frameTags\": [7]}}",
     "t.json:1:101: error: meta.frameTags[0]: expected an object, found 7"s},
    // A picture of no pixels, with no sourceSize to say its size.
    {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 0, \"h\": 0}, \"duration\": 100}]}"s,
     "t.json:1:23: error: frames[0].frame: the picture is 0 x 0 and no \"sourceSize\" says otherwise: a picture is 1 "
     "x 1 or more"s},
    {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 0, \"h\": 0}, \"sourceSize\": {\"w\": 0, \"h\": 4}}]}"s,
     "t.json:1:71: error: frames[0].sourceSize: expected a size of 1 x 1 or more, found {\"w\": 0, \"h\": 4}"s},
    // A key given twice, at the second; nesting too deep, where it goes too deep.
    {"{\"a\": 1,\n \"a\": 2}"s, "t.json:2:2: error: the key \"a\" is given twice in one object"s},
    {"{\"\\u0041\": 1, \"A\": 2}"s, "t.json:1:15: error: the key \"A\" is given twice in one object"s},
    {"{\"\": 1, \"\": 2}"s, "t.json:1:9: error: the key \"\" is given twice in one object"s},
    // Members the reader keeps, given twice (once spelled with an escape).
    {"{\"frames\": [], \"fr\\u0061mes\": []}"s, "t.json:1:16: error: the key \"frames\" is given twice in one object"s},
    {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 1, \"w\": 2, \"h\": 1}}]}"s,
     "t.json:1:48: error: the key \"w\" is given twice in one object"s},
    {"{\"frames\": {\"t 0.png\": " + frame0 + ", \"t 0.png\": " + frame0 + "}}",
     "t.json:1:88: error: the key \"t 0.png\" is given twice in one object"s},
    {"{\"x\": [{\"a\": 1, \"b\": 2, \"c\": 3, \"d\": 4, \"e\": 5, \"f\": 6, \"g\": 7, \"h\": 8, \"i\": 9, \"j\": 10, \"k\": "
     "11, \"l\": 12, \"m\": 13, \"n\": 14, \"o\": 15, \"p\": 16, \"q\": 17, \"r\": 18, \"b\": 19}]}"s,
     "t.json:1:162: error: the key \"b\" is given twice in one object"s},
    {std::string(64, '[') + std::string(64, ']'),
     "t.json:1:1: error: expected an object with \"frames\", found [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[..."s},
    {std::string(65, '[') + std::string(65, ']'),
     "t.json:1:65: error: nested more than 64 deep: this is not a sprite sheet"s},
    {"{\"frames\": 1, \"x\": " + std::string(100, '[') + "}",
     "t.json:1:83: error: nested more than 64 deep: this is not a sprite sheet"s},
};

TEST(sheet, messages)
{
  for (const json_case &c : cases) {
    quorvel_sheet s;
    std::string why;
    bool ok = parse(c.text, &s, &why);
    EXPECT_EQ(ok, c.why.empty()) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

// The place of each value read: where a later step's message points.
TEST(sheet, places)
{
  const std::string text = "{ \"frames\": {\n"
                           "  \"a 0.png\": {\"frame\": {\"x\": 0, \"y\": 0, \"w\": 8, \"h\": 8}, \"rotated\": false,\n"
                           "    \"spriteSourceSize\": {\"x\": 0, \"y\": 0, \"w\": 8, \"h\": 8}, \"sourceSize\": {\"w\": 8, "
                           "\"h\": 8}, \"duration\": 100}\n"
                           " },\n"
                           " \"meta\": { \"image\": \"a.png\", \"frameTags\": [ {\"name\": \"run\", \"from\": 0, \"to\": "
                           "0, \"repeat\": \"2\"} ],\n"
                           "  \"slices\": [ {\"name\": \"origin\", \"keys\": [ {\"frame\": 0, \"bounds\": {\"x\": 1, "
                           "\"y\": 2, \"w\": 3, \"h\": 4}, \"pivot\": {\"x\": 1, \"y\": 1}} ]} ] } }\n";
  quorvel_sheet s;
  std::string why;
  ASSERT_TRUE(parse(text, &s, &why)) << why;
  ASSERT_EQ(s.frames.size(), 1u);
  const quorvel_sheet_frame &f = s.frames[0];
  EXPECT_EQ(f.name, "a 0.png");
  EXPECT_EQ(f.path, "frames[\"a 0.png\"]");
  auto where = [&](size_t at) { return quorvel_sheet_where(s, at); };
  EXPECT_EQ(where(s.frames_at), "t.json:1:13");
  EXPECT_EQ(where(f.at), "t.json:2:14");
  EXPECT_EQ(where(f.frame_at), "t.json:2:24");
  EXPECT_EQ(where(f.rotated_at), "t.json:2:69");
  EXPECT_EQ(where(f.sprite_source_at), "t.json:3:25");
  EXPECT_EQ(where(f.source_size_at), "t.json:3:73");
  EXPECT_EQ(where(f.duration_at), "t.json:3:103");
  EXPECT_EQ(where(s.image_at), "t.json:5:21");
  ASSERT_EQ(s.tags.size(), 1u);
  EXPECT_EQ(where(s.tags_at), "t.json:5:43");
  EXPECT_EQ(where(s.tags[0].at), "t.json:5:45");
  EXPECT_EQ(where(s.tags[0].name_at), "t.json:5:54");
  EXPECT_EQ(where(s.tags[0].to_at), "t.json:5:78");
  EXPECT_EQ(where(s.tags[0].repeat_at), "t.json:5:91");
  EXPECT_EQ(s.tags[0].repeat, 2);
  ASSERT_EQ(s.slices.size(), 1u);
  ASSERT_EQ(s.slices[0].keys.size(), 1u);
  const quorvel_sheet_slice_key &k = s.slices[0].keys[0];
  EXPECT_EQ(where(k.bounds_at), "t.json:6:67");
  EXPECT_EQ(where(k.pivot_at), "t.json:6:110");
  EXPECT_EQ(k.pivot_x, 1);
  EXPECT_EQ(quorvel_sheet_error(s, k.pivot_at, k.path + ".pivot", "too far"),
            "t.json:6:110: error: meta.slices[0].keys[0].pivot: too far");
  EXPECT_EQ(quorvel_sheet_warning(s, s.tags[0].at, "", "left out"), "t.json:5:45: warning: left out");
}

// A frame's fields, whatever form its members take: the members in any
// order, some left out, some the reader does not read, members it reads
// only in part holding anything there.
TEST(sheet, frames_read)
{
  struct {
    const char *frames;
    // name|path|frame|rotated trimmed|spriteSourceSize|source size|duration|the places of the frame, its
    // frame, rotated, spriteSourceSize, sourceSize and duration
    const char *want;
  } cases[] = {
      {"[{\"filename\": \"a 0.png\", \"frame\": {\"x\": 1, \"y\": 2, \"w\": 3, \"h\": 4}, \"rotated\": true, "
       "\"trimmed\": true, \"spriteSourceSize\": {\"x\": 5, \"y\": 6, \"w\": 3, \"h\": 4}, \"sourceSize\": {\"w\": 9, "
       "\"h\": 10}, \"duration\": 7}]",
       "a 0.png|frames[0]|1 2 3 4|1 1|5 6 3 4|9 10|7|12 45 90 133 181 212"},
      // Members in another order, one not read, none of the optional ones.
      {"[{\"duration\": 1, \"x\": [1, {}], \"frame\": {\"h\": 4, \"w\": 3, \"y\": 0, \"x\": 0, \"z\": true}}]",
       "|frames[0]|0 0 3 4|0 0|0 0 3 4|3 4|1|12 51 12 12 12 25"},
      // The size without sourceSize: as far as spriteSourceSize reaches.
      {"[{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 3, \"h\": 4}, \"spriteSourceSize\": {\"x\": 2, \"y\": 1, \"w\": 3, "
       "\"h\": 4}}]",
       "|frames[0]|0 0 3 4|0 0|2 1 3 4|5 5|0|12 22 12 76 12 12"},
      // sourceSize's place is not read, whatever it holds; a filename that
      // is not a string names nothing.
      {"[{\"filename\": 3, \"frame\": {\"x\": 0, \"y\": 0, \"w\": 3, \"h\": 4}, \"sourceSize\": {\"x\": \"a\", \"y\": "
       "null, \"w\": 8, \"h\": 2}}]",
       "|frames[0]|0 0 3 4|0 0|0 0 3 4|8 2|0|12 37 12 12 85 12"},
      // The hash form: the key names the frame, not a filename inside.
      {"{\"b 1.png\": {\"filename\": \"other\", \"frame\": {\"x\": 0, \"y\": 0, \"w\": 3, \"h\": 4}, \"rotated\": false, "
       "\"duration\": 2147483647}}",
       "b 1.png|frames[\"b 1.png\"]|0 0 3 4|0 0|0 0 3 4|3 4|2147483647|23 54 99 23 23 118"},
  };
  for (const auto &c : cases) {
    std::string text = std::string("{\"frames\": ") + c.frames + "}";
    quorvel_sheet s;
    std::string why;
    ASSERT_TRUE(parse(text, &s, &why)) << c.frames << ": " << why;
    ASSERT_EQ(s.frames.size(), 1u) << c.frames;
    const quorvel_sheet_frame &f = s.frames[0];
    auto rect = [](const quorvel_sheet_rect &r) {
      return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " + std::to_string(r.h);
    };
    std::string got = f.name + "|" + f.path + "|" + rect(f.frame) + "|" + std::to_string(f.rotated) + " " +
                      std::to_string(f.trimmed) + "|" + rect(f.sprite_source) + "|" + std::to_string(f.source_w) + " " +
                      std::to_string(f.source_h) + "|" + std::to_string(f.duration_ms) + "|";
    for (size_t at : {f.at, f.frame_at, f.rotated_at, f.sprite_source_at, f.source_size_at, f.duration_at})
      got += std::to_string(at) + " ";
    got.pop_back();
    EXPECT_EQ(got, c.want) << c.frames;
  }
}

// meta.layers only tells whether the layers were exported apart: its names
// are kept in order, and whatever else is there is passed over, never
// refused, so that an export with an odd list still imports.
TEST(sheet, layers)
{
  struct {
    const char *layers, *want;
  } cases[] = {
      {"[ {\"name\": \"Body\", \"opacity\": 255, \"blendMode\": \"normal\"}, {\"name\": \"Shadow\", \"group\": \"G\"} ]",
       "Body|Shadow|"},
      {"[ 7, {\"opacity\": 9}, {\"name\": 3}, {\"name\": \"Cape\"}, [ {\"name\": \"deep\"} ], \"Arm\" ]", "Cape|"},
      {"{ \"name\": \"one\" }", ""},
      {"null", ""},
      {"[]", ""},
  };
  for (const auto &c : cases) {
    std::string text = "{ \"frames\": [ " + frame0 + " ], \"meta\": { \"layers\": " + c.layers + " } }";
    quorvel_sheet s;
    std::string why;
    ASSERT_TRUE(parse(text, &s, &why)) << c.layers << ": " << why;
    std::string got;
    for (const std::string &n : s.layers)
      got += n + "|";
    EXPECT_EQ(got, c.want) << c.layers;
  }
}

// The public conformance cases: every valid text read as JSON (a key given
// twice aside), every other refused as not JSON, none crashing. A valid
// text is no sheet, so "read as JSON" is a message past the syntax.
TEST(sheet, conformance_cases)
{
  DIR *d = opendir(QUORVEL_JSON_SUITE);
  ASSERT_NE(d, nullptr) << QUORVEL_JSON_SUITE;
  std::vector<std::string> names;
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.')
      names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  size_t y = 0, n = 0, i = 0;
  for (const std::string &name : names) {
    std::string path = QUORVEL_JSON_SUITE "/" + name, text;
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    char buf[4096];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;)
      text.append(buf, got);
    std::fclose(f);
    quorvel_sheet s;
    std::string why;
    parse(text, &s, &why);
    bool not_json = why.find(": error: not valid JSON") != std::string::npos;
    bool twice = why.find("is given twice") != std::string::npos;
    bool deep = why.find("nested more than") != std::string::npos;
    if (name[0] == 'y') {
      y++;
      bool duplicate = name.find("duplicate") != std::string::npos;
      EXPECT_FALSE(not_json) << name << ": " << why;
      EXPECT_EQ(twice, duplicate) << name << ": " << why;
    } else if (name[0] == 'n') {
      n++;
      // Too deep is refused before the syntax is seen to be wrong.
      EXPECT_TRUE(not_json || deep) << name << ": " << why;
    } else {
      i++;
    }
    EXPECT_EQ(why.find('\n'), std::string::npos) << name << ": " << why;
  }
  EXPECT_GT(y, 90u);
  EXPECT_GT(n, 180u);
  EXPECT_GT(i, 30u);
}

TEST(sheet, read_from_a_file)
{
  quorvel_sheet s;
  std::string why;
  EXPECT_FALSE(quorvel_sheet_read("/nonexistent/t.json", &s, &why));
  EXPECT_EQ(why, "/nonexistent/t.json: No such file or directory");
  EXPECT_FALSE(quorvel_sheet_read(QUORVEL_SOURCE_DIR "/examples", &s, &why));
  EXPECT_EQ(why, QUORVEL_SOURCE_DIR "/examples: Is a directory");
  ASSERT_TRUE(quorvel_sheet_read(QUORVEL_SOURCE_DIR "/examples/moth.json", &s, &why)) << why;
  EXPECT_EQ(s.frames.size(), 5u);
  EXPECT_EQ(s.tags.size(), 2u);
}

}  // namespace
