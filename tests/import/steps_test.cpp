// SPDX-License-Identifier: Zlib
// The import's steps, each from a table of sheets in the forms real
// exports take: padded, extruded and trimmed frames, packed sprites, tags
// left from deleted frames or named twice, slices the import does not read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import.h"
#include "quorvel_api.h"
#include "steps.h"

namespace {

// Checks the steps that turn a sprite sheet's JSON into a description, each against small sheets
// built in memory. Rows of frames become JSON text, which the real parser reads into a sheet. A
// step such as cutting, choosing a sprite, or reading tags and slices then runs on that sheet. Its
// result is flattened to one line of text and compared with a table's expected string, with the
// error message standing in where the step fails. The tests share the builders and printers but no
// state, and several end by importing the chosen sheet and compiling the text that comes out.
struct frame_row {
  std::string name;
  int x, y, w, h;  // frame
  int sx, sy, sw, sh;  // spriteSourceSize
  int source_w, source_h;
  bool rotated;
};

// A sheet of these frames in the array form, 100 ms each, with `meta`'s
// members.
std::string sheet_of(const std::vector<frame_row> &frames, const std::string &meta = "")
{
  // Frame names go into the JSON unescaped, so they must hold no quote or backslash. A row must
  // also fit the 512 bytes of buf, since snprintf cuts a longer one short and the JSON would no
  // longer parse.
  std::string s = "{ \"frames\": [\n";
  for (size_t i = 0; i < frames.size(); i++) {
    const frame_row &f = frames[i];
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "%s  { \"filename\": \"%s\", \"frame\": { \"x\": %d, \"y\": %d, \"w\": %d, \"h\": %d }, \"rotated\": %s, "
                  "\"trimmed\": false, \"spriteSourceSize\": { \"x\": %d, \"y\": %d, \"w\": %d, \"h\": %d }, "
                  "\"sourceSize\": { \"w\": %d, \"h\": %d }, \"duration\": 100 }",
                  i ? ",\n" : "", f.name.c_str(), f.x, f.y, f.w, f.h, f.rotated ? "true" : "false", f.sx, f.sy, f.sw,
                  f.sh, f.source_w, f.source_h);
    s += buf;
  }
  // An empty meta adds no comma either, because a comma before the closing brace would not be
  // valid JSON. A caller passes bare members such as "frameTags": [ ... ], without braces or a
  // leading comma.
  return s + "\n ],\n \"meta\": { \"image\": \"t.png\"" + (meta.empty() ? "" : ", " + meta) + " }\n}\n";
}

// Uses EXPECT rather than ASSERT because the ASSERT macros return without a value and so compile
// only in void functions. After a failed parse the test therefore goes on with whatever the sheet
// holds, and the later mismatches follow from this first one.
quorvel_sheet read(const std::string &json)
{
  quorvel_sheet s;
  std::string why;
  EXPECT_TRUE(quorvel_sheet_parse("t.json", json.data(), json.size(), &s, &why)) << why;
  return s;
}

// The message without its place, which the sheet test checks.
std::string what(const std::string &why)
{
  // The marker is 9 characters long, hence the 9 skipped below. A text without it comes back
  // whole, so an empty message stays empty and can be compared with an empty expected error.
  size_t e = why.find(": error: ");
  return e == std::string::npos ? why : why.substr(e + 9);
}

// ---- Cut and place ---------------------------------------------------------

struct cut_case {
  // One row holds both outcomes in the same string: the printed cuts when the step succeeds, or
  // the bare error message when it fails.
  const char *name;
  std::vector<frame_row> frames;
  std::string want;  // "WxH: sheet_x,sheet_y wxh at at_x,at_y; ..." or the error
};

// For a 16x16 picture found at 19,1 in the sheet and placed at 0,0 this gives "16x16: 19,1 16x16
// at 0,0;". The picture's size comes first, then one entry per cut in the order the step produced
// them, so the order is tested too.
std::string cuts_text(const quorvel_import_pictures &p)
{
  std::string t = std::to_string(p.w) + "x" + std::to_string(p.h) + ":";
  for (const quorvel_import_cut &c : p.cuts)
    t += " " + std::to_string(c.sheet_x) + "," + std::to_string(c.sheet_y) + " " + std::to_string(c.w) + "x" +
         std::to_string(c.h) + " at " + std::to_string(c.at_x) + "," + std::to_string(c.at_y) + ";";
  return t;
}

// The picture is taken from the middle of its frame. In "extruded" the margin is (18 - 16) / 2 =
// 1, so the second frame at x 18 is cut at 19,1; in "inner_padding" it is 2 on both axes, so 2,2
// becomes 4,4. "padding_not_even" has 17 - 16 = 1 pixel to share between two sides and is refused.
// In "trim_outside_the_picture" 6 + 12 = 18 passes the 16 pixel width. The place in the picture
// comes from spriteSourceSize alone, whatever the margin.
const cut_case cut_cases[] = {
    {"plain", {{"a", 0, 0, 16, 16, 0, 0, 16, 16, 16, 16, false}, {"b", 16, 0, 16, 16, 0, 0, 16, 16, 16, 16, false}},
     "16x16: 0,0 16x16 at 0,0; 16,0 16x16 at 0,0;"},
    // Padding or extruded edges: the frame's rectangle 18x18 around the 16x16 picture.
    {"extruded", {{"a", 0, 0, 18, 18, 0, 0, 16, 16, 16, 16, false}, {"b", 18, 0, 18, 18, 0, 0, 16, 16, 16, 16, false}},
     "16x16: 1,1 16x16 at 0,0; 19,1 16x16 at 0,0;"},
    {"inner_padding", {{"a", 2, 2, 20, 12, 0, 0, 16, 8, 16, 8, false}}, "16x8: 4,4 16x8 at 0,0;"},
    // Trimmed: the pixels go where spriteSourceSize puts them.
    {"trimmed", {{"a", 0, 0, 12, 14, 2, 1, 12, 14, 16, 16, false}, {"b", 12, 0, 16, 16, 0, 0, 16, 16, 16, 16, false}},
     "16x16: 0,0 12x14 at 2,1; 12,0 16x16 at 0,0;"},
    {"trimmed_and_extruded", {{"a", 10, 20, 6, 4, 5, 6, 4, 2, 16, 16, false}}, "16x16: 11,21 4x2 at 5,6;"},
    {"rotated", {{"a", 0, 0, 16, 16, 0, 0, 16, 16, 16, 16, true}},
     "frames[0].rotated: the picture is rotated in the sheet: export the sheet without rotation (the packer's "
     "\"allow rotation\" off)"},
    {"sizes_differ", {{"a", 0, 0, 16, 16, 0, 0, 16, 16, 16, 16, false}, {"b", 16, 0, 8, 8, 0, 0, 8, 8, 8, 8, false}},
     "frames[1].sourceSize: expected 16 x 16 as frames[0], found 8 x 8: the pictures of a set are all of one size"},
    {"trim_outside_the_picture", {{"a", 0, 0, 12, 14, 6, 1, 12, 14, 16, 16, false}},
     "frames[0].spriteSourceSize: the rectangle 6,1 12 x 14 is not inside the 16 x 16 picture"},
    {"frame_smaller_than_its_picture", {{"a", 0, 0, 15, 16, 0, 0, 16, 16, 16, 16, false}},
     "frames[0].frame: the frame's rectangle is 15 x 16, smaller than the 16 x 16 of spriteSourceSize: the sheet "
     "does not hold the whole picture"},
    {"padding_not_even", {{"a", 0, 0, 17, 16, 0, 0, 16, 16, 16, 16, false}},
     "frames[0].spriteSourceSize: the rectangle 0,0 16 x 16 cannot be in the middle of the frame's 17 x 16"},
    {"nothing_trimmed_to", {{"a", 0, 0, 0, 0, 0, 0, 0, 0, 16, 16, false}},
     "frames[0].spriteSourceSize: the rectangle 0,0 0 x 0 holds no pixel"},
    {"side_beyond_16_bits", {{"a", 0, 0, 70000, 1, 0, 0, 70000, 1, 70000, 1, false}},
     "frames[0].sourceSize: a picture of 70000 x 1 pixels: PictureSizePixels holds sides up to 65535"},
};

TEST(steps, cut_and_place)
{
  for (const cut_case &c : cut_cases) {
    // The parser has to accept the rows that end in an error as well: read() expects success, so a
    // rotated, empty or oversized frame must be reported by the cutting step and not before it.
    quorvel_sheet s = read(sheet_of(c.frames));
    quorvel_import_pictures p;
    std::string why;
    bool ok = quorvel_import_cut_pictures(s, &p, &why);
    // Comparing a single string covers both outcomes. A case that should fail but succeeds shows
    // its cuts in the failure text, and one that should succeed shows the error.
    EXPECT_EQ(ok ? cuts_text(p) : what(why), c.want) << c.name;
  }
}

// ---- The sprite ------------------------------------------------------------

frame_row named(const std::string &name, int i) { return {name, 16 * i, 0, 16, 16, 0, 0, 16, 16, 16, 16, false}; }

// Each tag ends in "; ", the last one too, so the expected strings in the tables must keep that
// trailing space. The ranges are inclusive: "Idle 3-3; " is a tag of one frame.
std::string tags_text(const quorvel_sheet &s)
{
  std::string t;
  for (const quorvel_sheet_tag &g : s.tags)
    t += g.name + " " + std::to_string(g.from) + "-" + std::to_string(g.to) + "; ";
  return t;
}

// Names are printed in the sheet's present order with a space after each, which is how the tests
// see whether choosing a sprite has sorted its frames.
std::string frames_text(const quorvel_sheet &s)
{
  std::string t;
  for (const quorvel_sheet_frame &f : s.frames)
    t += f.name + " ";
  return t;
}

TEST(steps, choose_the_sprite)
{
  // A packer's sheet of two sprites, frames out of order and interleaved.
  const std::string packed =
      sheet_of({named("Hero_Run:1", 0), named("Bat_Fly:0", 1), named("Hero_Run:0", 2), named("Hero_Idle:0", 3),
                named("Bat_Fly:1", 4), named("Hero_Run:2", 5)},
               "\"slices\": [ { \"name\": \"origin\", \"keys\": [ { \"frame\": 2, \"bounds\": { \"x\": 0, \"y\": 0, "
               "\"w\": 16, \"h\": 16 }, \"pivot\": { \"x\": 8, \"y\": 15 } } ] } ]");
  // Frames of the sheet by index: 0 Hero_Run:1, 1 Bat_Fly:0, 2 Hero_Run:0, 3 Hero_Idle:0, 4
  // Bat_Fly:1, 5 Hero_Run:2. The expected values below rest on this order.
  quorvel_sheet s = read(packed);
  std::vector<quorvel_import_sprite> sprites = quorvel_import_sprites(s);
  ASSERT_EQ(sprites.size(), 2u);
  EXPECT_EQ(sprites[0].name, "Hero");
  // For a packer's names the list keeps the sheet's order, so Hero_Run:1 at index 0 comes before
  // Hero_Run:0 at index 2. Sorting by the number after the colon shows only in the chosen sheet,
  // checked further down.
  EXPECT_EQ(sprites[0].frames, (std::vector<int>{0, 2, 3, 5}));
  EXPECT_EQ(sprites[1].name, "Bat");

  // The sheet has no frameTags: the tags expected here come from the middle part of the frame
  // names. Hero's three Run frames become 0-2 and its single Idle frame follows as 3-3. An empty
  // name is not a wildcard when there are several sprites, but an error that lists the choices.
  struct {
    const char *name, *want_frames, *want_tags, *want_error;
  } cases[] = {
      {"Hero", "Hero_Run:0 Hero_Run:1 Hero_Run:2 Hero_Idle:0 ", "Run 0-2; Idle 3-3; ", ""},
      {"Bat", "Bat_Fly:0 Bat_Fly:1 ", "Fly 0-1; ", ""},
      {"Cat", "", "", "frames: no sprite named \"Cat\": choose one of \"Hero\", \"Bat\""},
      {"", "", "", "frames: the sheet packs several sprites: choose one of \"Hero\", \"Bat\""},
  };
  for (const auto &c : cases) {
    quorvel_sheet one;
    std::string why;
    bool ok = quorvel_import_choose(s, c.name, &one, &why);
    // An empty want_error means the choice must succeed. The message is compared in that case too,
    // so a successful choice must leave why empty; it is declared inside the loop for that reason.
    EXPECT_EQ(ok, *c.want_error == 0) << c.name;
    EXPECT_EQ(what(why), c.want_error) << c.name;
    if (ok) {
      EXPECT_EQ(frames_text(one), c.want_frames) << c.name;
      EXPECT_EQ(tags_text(one), c.want_tags) << c.name;
    }
  }
  // A slice's key follows its frame: on Hero_Run:0, the sheet's frame 2,
  // it is Hero's frame 0 once the frames are in the order of N.
  quorvel_sheet hero;
  std::string why;
  ASSERT_TRUE(quorvel_import_choose(s, "Hero", &hero, &why));
  ASSERT_EQ(hero.slices.size(), 1u);
  ASSERT_EQ(hero.slices[0].keys.size(), 1u);
  // In a packer's sheet a slice key counts the frames of the whole sheet, so its number has to be
  // translated. Sheet frame 2 is Hero_Run:0, which sorts to the front of Hero.
  EXPECT_EQ(hero.slices[0].keys[0].frame, 0);
  quorvel_sheet bat;
  ASSERT_TRUE(quorvel_import_choose(s, "Bat", &bat, &why));
  // The key's frame belongs to Hero, so Bat loses the key but keeps the slice itself, now with no
  // keys. Indexing slices[0] relies on that.
  EXPECT_TRUE(bat.slices[0].keys.empty());

  // Each sprite imports as a set of its own, under its own symbol.
  for (const char *name : {"Hero", "Bat"}) {
    quorvel_sheet one;
    ASSERT_TRUE(quorvel_import_choose(s, name, &one, &why)) << why;
    quorvel_import_options o;
    o.file = "t.json";
    o.symbol = name;
    std::string text;
    ASSERT_TRUE(quorvel_import_sheet(one, o, &text, &why)) << why;
    quorvel_result r;
    EXPECT_EQ(quorvel_compile_text_with("t.a", text, quorvel_want_names, &r), 0) << r.err << text;
    // The newline in the searched text pins the end of the symbol, so a longer symbol that merely
    // starts with the name does not match.
    EXPECT_NE(text.find(std::string("Symbol ") + name + "\n"), std::string::npos);
  }

  // One sprite: taken as it is; a name for it is an error.
  quorvel_sheet plain = read(sheet_of({named("hero 0.png", 0), named("hero 1.png", 1)}));
  // An empty list means there is nothing to choose between, not that the sheet has no frames. That
  // is why the empty name, refused for the packed sheet, is accepted here and leaves names and
  // order unchanged.
  EXPECT_TRUE(quorvel_import_sprites(plain).empty());
  quorvel_sheet same;
  EXPECT_TRUE(quorvel_import_choose(plain, "", &same, &why));
  EXPECT_EQ(frames_text(same), "hero 0.png hero 1.png ");
  EXPECT_FALSE(quorvel_import_choose(plain, "Hero", &same, &why));
  EXPECT_EQ(what(why),
            "frames: no sprite named \"Hero\": the sheet is one sprite (its frames name no sprites or layers)");
}

// A sheet whose layers were exported apart: the forms of the frames' names
// and of meta.layers, and which of them make a layer a sprite.
TEST(steps, layers_as_sprites)
{
  // Gives only the "layers" member, so that a caller can append further members of meta after it,
  // as the split sheet below does with its tags and slices.
  auto layers_json = [](const std::vector<std::string> &names) {
    std::string t = "\"layers\": [ ";
    for (size_t i = 0; i < names.size(); i++)
      t += (i ? ", " : "") + std::string("{ \"name\": \"") + names[i] + "\", \"opacity\": 255, \"blendMode\": \"normal\" }";
    return t + " ]";
  };
  // Sprites come out in the order of meta.layers, and a layer's frames by number. In the first
  // case Body has the numbers 10, 2 and 0 at sheet frames 0, 2 and 3, which gives "3 2 0";
  // comparing the numbers as text would put 10 before 2. An empty want means the sheet counts as
  // one sprite. One frame that fits no listed layer, or has text after its number, is enough for
  // that, and so is having frames for only one layer.
  struct {
    const char *name;
    std::vector<std::string> frames, layers;
    const char *want;  // each sprite's name and sheet frames
  } cases[] = {
      {"interleaved, numbers past 9",
       {"hero (Body) 10.png", "hero (Shadow) 0.png", "hero (Body) 2.png", "hero (Body) 0.png", "hero (Shadow) 2.png"},
       {"Shadow", "Body"},
       "Shadow: 1 4; Body: 3 2 0; "},
      {"one frame: no number", {"hero (Body).png", "hero (Shadow).png"}, {"Body", "Shadow"}, "Body: 0; Shadow: 1; "},
      {"never saved: no extension",
       {"Sprite-0001 (Layer 1) 0", "Sprite-0001 (Layer 2) 0", "Sprite-0001 (Layer 1) 1"},
       {"Layer 1", "Layer 2"},
       "Layer 1: 0 2; Layer 2: 1; "},
      {"a title with parentheses: the last one is the layer",
       {"hero (Shadow) (Body) 0.png", "hero (Shadow) (Shadow) 0.png"},
       {"Body", "Shadow"},
       "Body: 0; Shadow: 1; "},
      {"group layers have no frames", {"a (Arm) 0.png", "a (Leg) 0.png"}, {"Limbs", "Arm", "Leg"}, "Arm: 0; Leg: 1; "},
      {"the layers listed, the frames not split", {"hero 0.png", "hero 1.png"}, {"Body", "Shadow"}, ""},
      {"one layer with frames is one sprite", {"hero (Body) 0.png", "hero (Body) 1.png"}, {"Body", "Shadow"}, ""},
      {"a frame of no listed layer", {"hero (Body) 0.png", "hero (Cape) 0.png"}, {"Body", "Shadow"}, ""},
      {"text after the number", {"hero (Body) 0 x.png", "hero (Shadow) 0.png"}, {"Body", "Shadow"}, ""},
      {"no meta.layers: a packer's names win", {"Hero_Run:0", "Bat_Fly:0"}, {}, "Hero: 0; Bat: 1; "},
  };
  for (const auto &c : cases) {
    std::vector<frame_row> frames;
    for (size_t i = 0; i < c.frames.size(); i++)
      frames.push_back(named(c.frames[i], (int)i));
    // Without layers the whole member is left out rather than written as an empty list, so the
    // last case tests a sheet with no meta.layers at all.
    quorvel_sheet s = read(sheet_of(frames, c.layers.empty() ? "" : layers_json(c.layers)));
    std::string got;
    for (const quorvel_import_sprite &p : quorvel_import_sprites(s)) {
      got += p.name + ":";
      for (int f : p.frames)
        got += " " + std::to_string(f);
      got += "; ";
    }
    EXPECT_EQ(got, c.want) << c.name;
  }

  // Tags and slices count one layer's frames: they stay as they are, and
  // a tag past a layer's frames is left out of it with a warning.
  const std::string split = sheet_of(
      {named("hero (Body) 1.png", 0), named("hero (Shadow) 0.png", 1), named("hero (Body) 0.png", 2),
       named("hero (Shadow) 1.png", 3), named("hero (Body) 2.png", 4)},
      layers_json({"Body", "Shadow"}) + ", \"frameTags\": [ " + "{ \"name\": \"run\", \"from\": 0, \"to\": 1 }, " +
          "{ \"name\": \"hit\", \"from\": 2, \"to\": 2 } ], \"slices\": [ { \"name\": \"origin\", \"keys\": [ { "
          "\"frame\": 1, \"bounds\": { \"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16 }, \"pivot\": { \"x\": 8, \"y\": 15 } "
          "} ] } ]");
  // The sheet holds Body 1, Shadow 0, Body 0, Shadow 1, Body 2 in that order. Body thus has three
  // frames and Shadow two, while the tag "hit" is on frame 2, which only Body has.
  quorvel_sheet s = read(split);
  struct {
    const char *name, *want_frames, *want_tags, *want_error;
  } choices[] = {
      {"Body", "hero (Body) 0.png hero (Body) 1.png hero (Body) 2.png ", "run 0-1; hit 2-2; ", ""},
      {"Shadow", "hero (Shadow) 0.png hero (Shadow) 1.png ", "run 0-1; hit 2-2; ", ""},
      {"hero", "", "", "frames: no layer named \"hero\": choose one of \"Body\", \"Shadow\""},
      {"", "", "", "frames: the sheet's layers were exported apart: choose one of \"Body\", \"Shadow\""},
  };
  for (const auto &c : choices) {
    quorvel_sheet one;
    std::string why;
    bool ok = quorvel_import_choose(s, c.name, &one, &why);
    EXPECT_EQ(ok, *c.want_error == 0) << c.name;
    EXPECT_EQ(what(why), c.want_error) << c.name;
    if (!ok)
      continue;
    EXPECT_EQ(frames_text(one), c.want_frames) << c.name;
    // Choosing Shadow still leaves "hit 2-2" in place although it has only frames 0 and 1. The tag
    // is dropped later, by the import, which is where the warning is expected.
    EXPECT_EQ(tags_text(one), c.want_tags) << c.name;
    ASSERT_EQ(one.slices.size(), 1u);
    ASSERT_EQ(one.slices[0].keys.size(), 1u);
    // The key stays at 1 for both layers. Were it read as a frame of the whole sheet, it would
    // point at Shadow's frame 0 and Body would have no key, as happens with a packer's sheet.
    EXPECT_EQ(one.slices[0].keys[0].frame, 1) << c.name;

    // Each imports under its own symbol; Shadow has no frame 2 for "hit".
    quorvel_import_options o;
    o.file = "t.json";
    o.symbol = c.name;
    o.sprite = c.name;
    std::string text;
    std::vector<std::string> warnings;
    ASSERT_TRUE(quorvel_import_sheet(one, o, &text, &why, &warnings)) << why;
    quorvel_result r;
    EXPECT_EQ(quorvel_compile_text_with("t.a", text, quorvel_want_names, &r), 0) << r.err << text;
    EXPECT_NE(text.find("// The layer \"" + std::string(c.name) + "\" of a sheet split by layers"), std::string::npos)
        << text;
    EXPECT_EQ(warnings.size(), std::string(c.name) == "Shadow" ? 1u : 0u) << c.name;
    // The count is tested again because a failed EXPECT does not stop the test, and warnings[0]
    // must not be read from an empty list.
    if (std::string(c.name) == "Shadow" && warnings.size() == 1) {
      EXPECT_NE(warnings[0].find("the tag \"hit\" shows frames 2-2, but the sheet has 2 frames: left out"),
                std::string::npos)
          << warnings[0];
    }
  }
}

// Declared ahead of its definition, which stands with the animation tests, because the next test
// already builds tags with it.
std::string tag_json(const char *name, int from, int to);

// A layer exported without its empty frames: the tags and slices, which
// count the editor's frames, are counted on the frames there are.
TEST(steps, layer_without_its_empty_frames)
{
  const std::string split = sheet_of(
      {named("a (Top) 0.png", 0), named("a (Top) 3.png", 1), named("a (Top) 2.png", 2), named("a (Low) 0.png", 3),
       named("a (Low) 1.png", 4), named("a (Low) 2.png", 5), named("a (Low) 3.png", 6)},
      "\"layers\": [ { \"name\": \"Top\" }, { \"name\": \"Low\" } ], \"frameTags\": [ " +
          tag_json("one", 0, 0) + ", " + tag_json("gap", 1, 2) + ", " + tag_json("end", 2, 3) +
          " ], \"slices\": [ { \"name\": \"origin\", \"keys\": [ "
          "{ \"frame\": 0, \"bounds\": { \"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16 }, \"pivot\": { \"x\": 1, \"y\": 1 } }, "
          "{ \"frame\": 1, \"bounds\": { \"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16 }, \"pivot\": { \"x\": 2, \"y\": 2 } }, "
          "{ \"frame\": 2, \"bounds\": { \"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16 }, \"pivot\": { \"x\": 3, \"y\": 3 } } "
          "] } ]");
  quorvel_sheet s = read(split);
  // Top has the numbers 0, 2 and 3, so the editor's frames 0, 2, 3 become 0, 1, 2 and the tag
  // "end" moves from 2-3 to 1-2. The tag "gap" spans 1-2 and is dropped whole, even though its
  // frame 2 exists. Low has all four frames and serves as the control: nothing in it is
  // renumbered.
  struct {
    const char *name, *want_frames, *want_tags, *want_keys;
  } cases[] = {
      // Frame 1 is not there: "gap" is left out, "end" is frames 1-2, and
      // the keys of frames 1 and 2 both land on frame 1, the later winning.
      {"Top", "a (Top) 0.png a (Top) 2.png a (Top) 3.png ", "one 0-0; end 1-2; ", "0:1 1:3 "},
      {"Low", "a (Low) 0.png a (Low) 1.png a (Low) 2.png a (Low) 3.png ", "one 0-0; gap 1-2; end 2-3; ",
       "0:1 1:2 2:3 "},
  };
  for (const auto &c : cases) {
    quorvel_sheet one;
    std::string why;
    ASSERT_TRUE(quorvel_import_choose(s, c.name, &one, &why)) << why;
    EXPECT_EQ(frames_text(one), c.want_frames) << c.name;
    EXPECT_EQ(tags_text(one), c.want_tags) << c.name;
    std::string keys;
    // Each key prints as frame:pivot_x. The pivots 1, 2 and 3 differ only to show which key
    // survived: "1:3" for Top means that the key of the editor's frame 2 replaced that of frame 1.
    for (const quorvel_sheet_slice_key &k : one.slices[0].keys)
      keys += std::to_string(k.frame) + ":" + std::to_string(k.pivot_x) + " ";
    EXPECT_EQ(keys, c.want_keys) << c.name;
  }
}

// ---- Tags as animations ----------------------------------------------------

std::string tag_json(const char *name, int from, int to)
{
  return std::string("{ \"name\": \"") + name + "\", \"from\": " + std::to_string(from) + ", \"to\": " +
         std::to_string(to) + " }";
}

// A sheet whose tags were exported apart (and its layers too): each frame
// named "TITLE #TAG N.EXT" or "TITLE (LAYER) #TAG N.EXT", N counted from
// the tag's first frame, a frame in two tags there twice. The tags count
// the frames there are; the slices' keys, which count the editor's frames,
// land on them.
TEST(steps, tags_apart)
{
  // Used as a snprintf format, so its one %d must stay its only percent sign. With a one-digit
  // frame the result is under a hundred characters and fits the 128 byte buffer below.
  const std::string key =
      "{ \"frame\": %d, \"bounds\": { \"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16 }, \"pivot\": { \"x\": 8, \"y\": 15 } }";
  // The result begins with a comma because it is always appended after the frameTags member; a
  // caller with nothing before it would get invalid JSON.
  auto keys_json = [&](const std::vector<int> &frames) {
    std::string k;
    for (int f : frames) {
      char buf[128];
      std::snprintf(buf, sizeof buf, key.c_str(), f);
      if (!k.empty())
        k += ", ";
      k += buf;
    }
    return ", \"slices\": [ { \"name\": \"origin\", \"keys\": [ " + k + " ] } ]";
  };
  // In the overlap case the editor's tags are a 0-1 and b 1-2, but the sheet holds four frames, so
  // b becomes 2-3. The key on the editor's frame 2 is the second frame of b and lands on sheet
  // frame 3, hence "0 3 ". In the Shadow case "hit" has no frames: both the tag and the key on
  // frame 2 disappear. Where a name has no tag, or one the sheet does not list, names, order and
  // tags stay as read.
  struct {
    const char *name;
    std::vector<std::string> frames;
    std::string meta;
    const char *sprite, *want_sprites, *want_frames, *want_tags, *want_keys;
  } cases[] = {
      {"tags apart, as exported",
       {"hero #idle 0.aseprite", "hero #run 0.aseprite", "hero #run 1.aseprite"},
       "\"frameTags\": [ " + tag_json("idle", 0, 0) + ", " + tag_json("run", 1, 2) + " ]" + keys_json({0, 2}), "", "",
       "hero #idle 0.aseprite hero #run 0.aseprite hero #run 1.aseprite ", "idle 0-0; run 1-2; ", "0 2 "},
      {"tags that overlap: the shared frame twice",
       {"s #a 0.png", "s #a 1.png", "s #b 0.png", "s #b 1.png"},
       "\"frameTags\": [ " + tag_json("a", 0, 1) + ", " + tag_json("b", 1, 2) + " ]" + keys_json({0, 2}), "", "",
       "s #a 0.png s #a 1.png s #b 0.png s #b 1.png ", "a 0-1; b 2-3; ", "0 3 "},
      {"a lone frame without N, frames out of order",
       {"s #run 1.png", "s #idle.png", "s #run 0.png"},
       "\"frameTags\": [ " + tag_json("idle", 0, 0) + ", " + tag_json("run", 1, 2) + " ]", "", "",
       "s #idle.png s #run 0.png s #run 1.png ", "idle 0-0; run 1-2; ", ""},
      {"the longest tag that fits, a '#' in the title",
       {"my #1 #walk left 0.png", "my #1 #walk 0.png"},
       "\"frameTags\": [ " + tag_json("walk", 0, 0) + ", " + tag_json("walk left", 1, 1) + " ]", "", "",
       "my #1 #walk 0.png my #1 #walk left 0.png ", "walk 0-0; walk left 1-1; ", ""},
      {"N counting the editor's frames: the keys the same",
       {"hero #idle 0.png", "hero #run 1.png", "hero #run 2.png"},
       "\"frameTags\": [ " + tag_json("idle", 0, 0) + ", " + tag_json("run", 1, 2) + " ]" + keys_json({0, 2}), "", "",
       "hero #idle 0.png hero #run 1.png hero #run 2.png ", "idle 0-0; run 1-2; ", "0 2 "},
      {"a frame without a tag: the sheet as it is",
       {"s #run 0.png", "s 1.png"}, "\"frameTags\": [ " + tag_json("run", 0, 0) + " ]", "", "",
       "s #run 0.png s 1.png ", "run 0-0; ", ""},
      {"a tag the sheet does not list: the sheet as it is",
       {"s #jump 0.png", "s #jump 1.png"}, "\"frameTags\": [ " + tag_json("run", 0, 1) + " ]", "", "",
       "s #jump 0.png s #jump 1.png ", "run 0-1; ", ""},
      {"layers and tags apart: one layer",
       {"hero (Body) #run 0.png", "hero (Shadow) #run 0.png", "hero (Body) #run 1.png", "hero (Shadow) #run 1.png",
        "hero (Body) #hit 0.png"},
       "\"layers\": [ { \"name\": \"Body\" }, { \"name\": \"Shadow\" } ], \"frameTags\": [ " +
           tag_json("run", 0, 1) + ", " + tag_json("hit", 2, 2) + " ]" + keys_json({1, 2}),
       "Body", "Body: 0 2 4; Shadow: 1 3; ", "hero (Body) #run 0.png hero (Body) #run 1.png hero (Body) #hit 0.png ",
       "run 0-1; hit 2-2; ", "1 2 "},
      {"layers and tags apart: the other, without the empty tag",
       {"hero (Body) #run 0.png", "hero (Shadow) #run 0.png", "hero (Body) #run 1.png", "hero (Shadow) #run 1.png",
        "hero (Body) #hit 0.png"},
       "\"layers\": [ { \"name\": \"Body\" }, { \"name\": \"Shadow\" } ], \"frameTags\": [ " +
           tag_json("run", 0, 1) + ", " + tag_json("hit", 2, 2) + " ]" + keys_json({1, 2}),
       "Shadow", "Body: 0 2 4; Shadow: 1 3; ", "hero (Shadow) #run 0.png hero (Shadow) #run 1.png ", "run 0-1; ", "1 "},
      {"one layer listed, its tags apart",
       {"Sprite-0001 (Layer 1) #fly 0", "Sprite-0001 (Layer 1) #fly 1"},
       "\"layers\": [ { \"name\": \"Layer 1\" } ], \"frameTags\": [ " + tag_json("fly", 0, 1) + " ]", "", "",
       "Sprite-0001 (Layer 1) #fly 0 Sprite-0001 (Layer 1) #fly 1 ", "fly 0-1; ", ""},
  };
  for (const auto &c : cases) {
    std::vector<frame_row> frames;
    for (size_t i = 0; i < c.frames.size(); i++)
      frames.push_back(named(c.frames[i], (int)i));
    quorvel_sheet s = read(sheet_of(frames, c.meta));
    std::string sprites;
    for (const quorvel_import_sprite &p : quorvel_import_sprites(s)) {
      sprites += p.name + ":";
      for (int f : p.frames)
        sprites += " " + std::to_string(f);
      sprites += "; ";
    }
    // Tags alone never make sprites: want_sprites is empty unless two layers have frames, and the
    // empty sprite name is then the valid choice below.
    EXPECT_EQ(sprites, c.want_sprites) << c.name;
    quorvel_sheet one;
    std::string why;
    ASSERT_TRUE(quorvel_import_choose(s, c.sprite, &one, &why)) << c.name << ": " << why;
    EXPECT_EQ(frames_text(one), c.want_frames) << c.name;
    EXPECT_EQ(tags_text(one), c.want_tags) << c.name;
    std::string keys;
    for (const quorvel_sheet_slice &sl : one.slices)
      for (const quorvel_sheet_slice_key &k : sl.keys)
        keys += std::to_string(k.frame) + " ";
    EXPECT_EQ(keys, c.want_keys) << c.name;

    // The whole import: each tag an animation of the frames there are.
    quorvel_import_options o;
    o.file = "t.json";
    o.symbol = "hero";
    o.sprite = c.sprite;
    std::string text;
    std::vector<std::string> warnings;
    ASSERT_TRUE(quorvel_import_sheet(one, o, &text, &why, &warnings)) << c.name << ": " << why;
    // Reading warnings[0] is fine here because the streamed message is evaluated only when the
    // check fails, and then the list is not empty. No warning is expected even for Shadow, since
    // its empty tag is already gone after the choice.
    EXPECT_TRUE(warnings.empty()) << c.name << ": " << warnings[0];
    quorvel_result r;
    // Stops the test on failure, since the count of animations below means something only for a
    // text that compiled.
    ASSERT_EQ(quorvel_compile_text_with("t.a", text, quorvel_want_all, &r), 0) << r.err << text;
    EXPECT_EQ(r.anims.size(), one.tags.size()) << c.name;
  }
}

TEST(steps, tags_as_animations)
{
  std::vector<frame_row> three = {named("a", 0), named("b", 1), named("c", 2)};
  // With no usable tag the result is one animation without a name that holds all the frames,
  // printed as ": 0 1 2; ". This also applies when every tag was left out, with the warnings kept.
  // In "name_twice" the second "run" takes the name "run 2", so the real "run 2" after it collides
  // in turn and becomes "run 2 2". Asking for a tag that does not exist is an error, not an empty
  // result.
  struct {
    const char *name;
    std::vector<std::string> tags, only;
    std::string want;  // "name: frames; ..." then each warning, or the error
  } cases[] = {
      {"every_tag", {tag_json("run", 0, 1), tag_json("hit", 2, 2)}, {}, "run: 0 1; hit: 2; "},
      {"no_tag", {}, {}, ": 0 1 2; "},
      {"only_some", {tag_json("run", 0, 1), tag_json("hit", 2, 2)}, {"hit"}, "hit: 2; "},
      // Left from frames the artist deleted: left out, named.
      {"frames_missing", {tag_json("run", 0, 1), tag_json("gone", 2, 5)}, {},
       "run: 0 1; warning: meta.frameTags[1]: the tag \"gone\" shows frames 2-5, but the sheet has 3 frames: left "
       "out; "},
      {"every_tag_missing", {tag_json("gone", 4, 5)}, {},
       ": 0 1 2; warning: meta.frameTags[0]: the tag \"gone\" shows frames 4-5, but the sheet has 3 frames: left "
       "out; "},
      // Two tags of one name: both kept, the second made distinct.
      {"name_twice", {tag_json("run", 0, 0), tag_json("run", 1, 1), tag_json("run 2", 2, 2)}, {},
       "run: 0; run 2: 1; run 2 2: 2; warning: meta.frameTags[1].name: a second tag named \"run\": kept as \"run "
       "2\"; warning: meta.frameTags[2].name: a second tag named \"run 2\": kept as \"run 2 2\"; "},
      {"no_such_tag", {tag_json("run", 0, 1)}, {"walk"}, "meta.frameTags: no tag named \"walk\" (the tags: \"run\")"},
  };
  for (const auto &c : cases) {
    std::string meta = "\"frameTags\": [ ";
    for (size_t i = 0; i < c.tags.size(); i++)
      meta += (i ? ", " : "") + c.tags[i];
    quorvel_sheet s = read(sheet_of(three, meta + " ]"));
    std::vector<quorvel_import_animation> anims;
    std::vector<std::string> warnings;
    std::string why, got;
    if (quorvel_import_animations(s, c.only, &anims, &warnings, &why)) {
      for (const quorvel_import_animation &a : anims) {
        got += a.name + ":";
        for (int f : a.frames)
          got += " " + std::to_string(f);
        got += "; ";
      }
      // The place before the marker is cut off as what() does for errors; ": warning: " is 11
      // characters long.
      for (const std::string &w : warnings)
        got += "warning: " + w.substr(w.find(": warning: ") + 11) + "; ";
    } else {
      got = what(why);
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// ---- Slices ----------------------------------------------------------------

TEST(steps, slices_as_places)
{
  std::vector<frame_row> three = {named("a", 0), named("b", 1), named("c", 2)};
  // The pivot counts from the corner of the bounds, so this key is at 2 + 4, 3 + 5 = 6,8 in the
  // picture. The expected position is its negative, -6,-8. The key on frame 2 gives -8,-15 in the
  // same way.
  const std::string key0 = "{ \"frame\": 0, \"bounds\": { \"x\": 2, \"y\": 3, \"w\": 8, \"h\": 8 }, \"pivot\": { \"x\": "
                           "4, \"y\": 5 } }";
  const std::string key2 = "{ \"frame\": 2, \"bounds\": { \"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16 }, \"pivot\": { "
                           "\"x\": 8, \"y\": 15 } }";
  // A box is expected as its first and last column, both inclusive: x 3 and width 10 give 3 and 3
  // + 10 - 1 = 12. Its y and height do not show in the result.
  const std::string box1 = "{ \"frame\": 1, \"bounds\": { \"x\": 3, \"y\": 0, \"w\": 10, \"h\": 16 } }";
  auto slices = [](const std::vector<std::pair<std::string, std::string>> &list) {
    std::string t = "\"slices\": [ ";
    for (size_t i = 0; i < list.size(); i++)
      t += (i ? ", " : "") + std::string("{ \"name\": \"") + list[i].first + "\", \"keys\": [ " + list[i].second +
           " ] }";
    return t + " ]";
  };
  // A key holds until the next one. In "origin_and_box" the origin has keys on frames 0 and 2, so
  // the frames use positions 0, 0 and 1. The box starts only at frame 1, so frame 0 gets the full
  // width 0,15 and the frames use boxes 0, 1 and 1. Without slices the position is 0,0 and the box
  // again the full width. Key order and repeated names matter only for the slices that are read.
  struct {
    const char *name;
    std::string meta, want;  // positions | boxes | each frame's pair, or the error
  } cases[] = {
      {"none", "", "0,0 | 0,15 | 0/0 0/0 0/0"},
      {"origin_and_box", slices({{"origin", key0 + ", " + key2}, {"box", box1}}),
       "-6,-8 -8,-15 | 0,15 3,12 | 0/0 0/1 1/1"},
      // A slice the import does not read is ignored, however its keys run.
      {"other_slice_out_of_order", slices({{"hat", key2 + ", " + key0}, {"origin", key0}}), "-6,-8 | 0,15 | 0/0 0/0 0/0"},
      {"read_slice_out_of_order", slices({{"origin", key2 + ", " + key0}}),
       "meta.slices[0].keys[1].frame: expected a frame after 2 (keys in frame order), up to 2, found 0"},
      {"two_of_a_name", slices({{"origin", key0}, {"origin", key2}}),
       "meta.slices[1]: a second slice named \"origin\": which one is meant is not clear"},
  };
  for (const auto &c : cases) {
    quorvel_sheet s = read(sheet_of(three, c.meta));
    quorvel_import_places p;
    std::string why, got;
    if (quorvel_import_places_of(s, {0, 1, 2}, "origin", "box", 16, false, &p, &why)) {
      for (const quorvel_import_xy &v : p.positions.values)
        got += std::to_string(v.x) + "," + std::to_string(v.y) + " ";
      got += "| ";
      for (const quorvel_import_xy &v : p.boxes.values)
        got += std::to_string(v.x) + "," + std::to_string(v.y) + " ";
      got += "|";
      // Prints two indices per frame, into the list of positions and the list of boxes. Equal
      // values are stored once, so several frames can share an index.
      for (int f = 0; f < 3; f++)
        got += " " + std::to_string(p.positions.of_frame[f]) + "/" + std::to_string(p.boxes.of_frame[f]);
    } else {
      got = what(why);
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// ---- The whole import of real forms ----------------------------------------

// Padded, trimmed and packed exports give descriptions that compile, at
// the pictures' own size; warnings come beside the description.
TEST(steps, real_forms_import)
{
  // "deleted_frames" has one frame and three tags: "gone" 1-3 lies past it and is left out, and
  // the second "run" is kept under another name, which makes the two warnings expected. The size
  // checked is that of the picture, so the 18 x 18 frames of "extruded" must still give 16 16.
  struct {
    const char *name;
    std::string json;
    const char *size;
    size_t warnings;
  } cases[] = {
      {"extruded", sheet_of({{"a", 0, 0, 18, 18, 0, 0, 16, 16, 16, 16, false}, {"b", 18, 0, 18, 18, 0, 0, 16, 16, 16, 16, false}}),
       "PictureSizePixels 16 16", 0},
      {"trimmed", sheet_of({{"a", 0, 0, 12, 14, 2, 1, 12, 14, 16, 16, false}, {"b", 12, 0, 16, 16, 0, 0, 16, 16, 16, 16, false}}),
       "PictureSizePixels 16 16", 0},
      {"deleted_frames", sheet_of({named("a", 0)}, "\"frameTags\": [ " + tag_json("run", 0, 0) + ", " +
                                                      tag_json("gone", 1, 3) + ", " + tag_json("run", 0, 0) + " ]"),
       "PictureSizePixels 16 16", 2},
  };
  for (const auto &c : cases) {
    quorvel_sheet s = read(c.json);
    quorvel_import_options o;
    o.file = "t.json";
    std::string text, why;
    std::vector<std::string> warnings;
    ASSERT_TRUE(quorvel_import_sheet(s, o, &text, &why, &warnings)) << c.name << ": " << why;
    EXPECT_EQ(warnings.size(), c.warnings) << c.name;
    EXPECT_NE(text.find(c.size), std::string::npos) << c.name << "\n" << text;
    quorvel_result r;
    // The compile is checked for the case with warnings too: a tag left out or renamed must still
    // leave a valid description.
    EXPECT_EQ(quorvel_compile_text_with("t.a", text, quorvel_want_names, &r), 0) << c.name << r.err << text;
  }
}

}  // namespace
