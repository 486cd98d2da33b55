// SPDX-License-Identifier: Zlib
// quorvel-import in process: a table of sheets with the animations each
// compiles to, a table of bad sheets with the one message each gives, and
// generated sheets whose compiled import, played tick by tick, shows what
// the editor shows, when the editor shows it.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "import.h"
#include "lint.h"
#include "quorvel/anim_set.h"
#include "quorvel_api.h"
#include "sheet.h"

namespace {

// A sheet in the editor's form: frames of one size laid in a row, with
// the given durations; `meta` is the text of meta's members.
std::string sheet_json(const std::vector<int> &durations, const std::string &meta = "", bool hash = false,
                       int w = 16, int h = 16)
{
  // The layout of the lines matters to tests that expect a fixed place: frame i stands alone on
  // line i + 2, its brace at column 3 in the array form, and the meta object takes one line of its
  // own after the closing bracket. Both forms name frame i "t i.png", as a "filename" member or as
  // the key.
  std::string s = hash ? "{ \"frames\": {\n" : "{ \"frames\": [\n";
  for (size_t i = 0; i < durations.size(); i++) {
    char buf[512];
    // The strings built inside the argument list live until the call returns, so their c_str()
    // pointers hold for the whole snprintf. Frame i starts at column i * w, which puts the frames
    // side by side without a gap.
    std::snprintf(buf, sizeof buf,
                  "%s  %s{ %s\"frame\": { \"x\": %d, \"y\": 0, \"w\": %d, \"h\": %d }, \"rotated\": false, "
                  "\"trimmed\": false, \"spriteSourceSize\": { \"x\": 0, \"y\": 0, \"w\": %d, \"h\": %d }, "
                  "\"sourceSize\": { \"w\": %d, \"h\": %d }, \"duration\": %d }",
                  i ? ",\n" : "", hash ? ("\"t " + std::to_string(i) + ".png\": ").c_str() : "",
                  hash ? "" : ("\"filename\": \"t " + std::to_string(i) + ".png\", ").c_str(), (int)i * w, w, h, w,
                  h, w, h, durations[i]);
    s += buf;
  }
  s += hash ? "\n },\n" : "\n ],\n";
  // The text of `meta` goes in as it is after "image", with the comma put here. It must therefore
  // be bare members, "\"slices\": [...]" for instance, with commas between them but none at either
  // end.
  s += " \"meta\": { \"app\": \"an editor\", \"image\": \"t.png\"" + (meta.empty() ? "" : ", " + meta) + " }\n}\n";
  return s;
}

// One object for frameTags. `name` and `repeat` are spliced in as raw JSON: the caller escapes the
// name itself, and picks between the string form "\"3\"" and the number form "3" of the count. A
// null `repeat` leaves the member out.
std::string tag(const char *name, int from, int to, const char *direction, const char *repeat = nullptr)
{
  std::string s = std::string("{ \"name\": \"") + name + "\", \"from\": " + std::to_string(from) +
                  ", \"to\": " + std::to_string(to) + ", \"direction\": \"" + direction + "\"";
  if (repeat)
    s += std::string(", \"repeat\": ") + repeat;
  return s + " }";
}

// Joins the objects made by tag() into the "frameTags" member that sheet_json takes as part of
// `meta`. The order of the vector is the tag order the import sees.
std::string tags(const std::vector<std::string> &t)
{
  std::string s = "\"frameTags\": [ ";
  for (size_t i = 0; i < t.size(); i++)
    s += (i ? ", " : "") + t[i];
  return s + " ]";
}

// What one trip through reader, import and compiler leaves behind. When `ok` is false, `why` holds
// the refusal and `compiled` was never filled by the compiler, so a test has to check `ok` before
// it reads `compiled`.
struct import_run {
  bool ok;
  std::string why, text;
  quorvel_result compiled;
};

import_run import_text(const std::string &json, const quorvel_import_options &o)
{
  import_run r{};
  quorvel_sheet s;
  // The && keeps the order: the import only sees a sheet that was read, and `why` comes from the
  // first step that refused. The file name in the messages is o.file, which is why the expected
  // errors start with "t.json".
  r.ok = quorvel_sheet_parse(o.file.c_str(), json.data(), json.size(), &s, &r.why) && quorvel_import_sheet(s, o, &r.text, &r.why);
  if (r.ok)
    quorvel_compile_text("t.a", r.text, &r.compiled);
  return r;
}

// The settings shared by the tests. The tick is kept as a fraction of a millisecond, not as a
// double: a rate of num/den Hz gives a tick of 1000 * den / num ms, so 60 Hz is 1000/60. That lets
// the property test compare times in whole numbers, without rounding of its own.
quorvel_import_options options(const char *hz = "60")
{
  quorvel_import_options o;
  o.file = "t.json";
  int64_t num, den;
  quorvel_import_decimal(hz, &num, &den);
  o.tick_ms_num = 1000 * den;
  o.tick_ms_den = num;
  o.tick_text = "at " + std::string(hz) + " Hz";
  return o;
}

// The compiled animations in short: "picture/delay" for each frame (with
// "/position/box" when either is not 0), then "> anim frame".
std::string anims_of(const quorvel_result &r)
{
  // Reading an expected string: "0/6 1/6/0/1 > 0 0" is picture 0 for 6 ticks at position 0 with
  // box 0, then picture 1 for 6 ticks at position 0 with box 1, then back to animation 0, frame 0.
  // Animations are separated by "; ".
  std::string s;
  for (size_t k = 0; k < r.anims.size(); k++) {
    if (k)
      s += "; ";
    for (const quorvel_frame_fact &f : r.anims[k].frames) {
      s += std::to_string(f.picture) + "/" + std::to_string(f.delay);
      if (f.position || f.box)
        s += "/" + std::to_string(f.position) + "/" + std::to_string(f.box);
      s += " ";
    }
    // A looping animation names itself here, "> 1 0" for animation 1, and one that plays a set
    // number of times ends in "> 255 255".
    s += "> " + std::to_string(r.anims[k].next_anim) + " " + std::to_string(r.anims[k].next_frame);
  }
  return s;
}

// The set's positions and boxes in index order, so the indices in anims_of can be looked up here:
// in "-8,-16 -8,-15 | 0..15 3..12", position 1 is -8,-15 and box 1 spans columns 3 to 12, both
// edges included.
std::string positions_of(const quorvel_result &r)
{
  std::string s;
  for (const quorvel_position_fact &p : r.positions)
    s += (s.empty() ? "" : " ") + std::to_string(p.x) + "," + std::to_string(p.y);
  s += " |";
  for (const quorvel_box_fact &b : r.boxes)
    s += " " + std::to_string(b.x1) + ".." + std::to_string(b.x2);
  return s;
}

// The lint's warnings about an import. Until the lint knows the one-shot
// idiom (the reader defines QUORVEL_STOP then), its warning on
// "Next 255 255" is the only one tolerated.
std::string lint_of(const std::string &text)
{
  std::string report;
  quorvel_lint_string("t.a", text, &report, nullptr);
#ifndef QUORVEL_STOP
  std::string kept;
  // Each line is copied with its newline, and the tolerated one is recognized by its wording. An
  // import with nothing else to report thus leaves an empty string, which is what the tests
  // compare with; if the lint words that warning differently, it counts as a finding again.
  for (size_t at = 0; at < report.size();) {
    size_t end = report.find('\n', at);
    std::string line = report.substr(at, end - at + 1);
    if (line.find("Next animation 255 does not exist") == std::string::npos)
      kept += line;
    at = end + 1;
  }
  report = kept;
#endif
  return report;
}

// One row of the mapping table. `name` becomes part of the test's name, so it has to be unique and
// made of letters, digits and underscores. An empty `only` imports each tag, or one animation of
// the whole sheet when there are no tags.
struct map_case {
  const char *name;
  std::string json;
  const char *hz;
  std::vector<std::string> only;  // --tag
  std::string anims;  // anims_of
  std::string places;  // positions_of, or empty: not checked
};

// Slices for sheets of four frames. A position is minus the sum of bounds and pivot: -(2 + 6), -(0
// + 16) is -8,-16 for frame 0, and frame 2 gives -8,-15. Frame 1 has no origin key and keeps frame
// 0's, and frame 3 returns to the first value, so only two positions result. The box spans 3 to 3
// + 10 - 1 = 12 from frame 1 on. This must stay above the tables that use it, as objects in one
// file are initialized in the order they are defined.
const std::string pivot_slices =
    "\"slices\": [ { \"name\": \"origin\", \"color\": \"#0000ffff\", \"keys\": [ "
    "{ \"frame\": 0, \"bounds\": { \"x\": 2, \"y\": 0, \"w\": 12, \"h\": 16 }, \"pivot\": { \"x\": 6, \"y\": 16 } }, "
    "{ \"frame\": 2, \"bounds\": { \"x\": 2, \"y\": 0, \"w\": 12, \"h\": 16 }, \"pivot\": { \"x\": 6, \"y\": 15 } }, "
    "{ \"frame\": 3, \"bounds\": { \"x\": 2, \"y\": 0, \"w\": 12, \"h\": 16 }, \"pivot\": { \"x\": 6, \"y\": 16 } } ] }, "
    "{ \"name\": \"box\", \"color\": \"#ff0000ff\", \"keys\": [ "
    "{ \"frame\": 1, \"bounds\": { \"x\": 3, \"y\": 4, \"w\": 10, \"h\": 12 } } ] } ]";

const map_case map_cases[] = {
    // Each direction, looping: a ping-pong does not show its end frames twice.
    {"forward", sheet_json({100, 100, 100}, tags({tag("a", 0, 2, "forward")})), "60", {}, "0/6 1/6 2/6 > 0 0", ""},
    {"reverse", sheet_json({100, 100, 100}, tags({tag("a", 0, 2, "reverse")})), "60", {}, "2/6 1/6 0/6 > 0 0", ""},
    {"pingpong", sheet_json({100, 100, 100, 100}, tags({tag("a", 0, 3, "pingpong")})), "60", {},
     "0/6 1/6 2/6 3/6 2/6 1/6 > 0 0", ""},
    {"pingpong_reverse", sheet_json({100, 100, 100, 100}, tags({tag("a", 0, 3, "pingpong_reverse")})), "60", {},
     "3/6 2/6 1/6 0/6 1/6 2/6 > 0 0", ""},
    {"pingpong_of_two_and_of_one", sheet_json({100, 100, 100}, tags({tag("a", 0, 1, "pingpong"), tag("b", 2, 2, "pingpong")})),
     "60", {}, "0/6 1/6 > 0 0; 2/6 > 1 0", ""},
    // Repeat: that many passes, then the one-shot stop; a ping-pong counts
    // each sweep; 0 loops; the editor writes the count as a string.
    {"repeat", sheet_json({100, 100}, tags({tag("a", 0, 1, "forward", "\"3\"")})), "60", {},
     "0/6 1/6 0/6 1/6 0/6 1/6 > 255 255", ""},
    {"repeat_as_number_and_once", sheet_json({100, 100}, tags({tag("a", 0, 1, "reverse", "1")})), "60", {},
     "1/6 0/6 > 255 255", ""},
    {"repeat_0_loops", sheet_json({100, 100}, tags({tag("a", 0, 1, "forward", "\"0\"")})), "60", {}, "0/6 1/6 > 0 0", ""},
    {"repeat_pingpong_sweeps", sheet_json({100, 100, 100}, tags({tag("a", 0, 2, "pingpong", "\"3\"")})), "60", {},
     "0/6 1/6 2/6 1/6 0/6 1/6 2/6 > 255 255", ""},
    {"repeat_pingpong_reverse_once", sheet_json({100, 100, 100}, tags({tag("a", 0, 2, "pingpong_reverse", "\"2\"")})),
     "60", {}, "2/6 1/6 0/6 1/6 2/6 > 255 255", ""},
    // Tags in tag order, one animation each, each looping to itself;
    // --tag picks some; no tag gives one of every frame.
    {"tags_in_order", sheet_json({100, 100, 100}, tags({tag("b", 2, 2, "forward"), tag("a", 0, 1, "forward")})), "60",
     {}, "2/6 > 0 0; 0/6 1/6 > 1 0", ""},
    {"only_some_tags", sheet_json({100, 100, 100}, tags({tag("a", 0, 0, "forward"), tag("b", 1, 1, "forward"), tag("c", 2, 2, "forward")})),
     "60", {"c", "a"}, "0/6 > 0 0; 2/6 > 1 0", ""},
    {"no_tags", sheet_json({100, 200, 50}), "60", {}, "0/6 1/12 2/3 > 0 0", "0,0 | 0..15"},
    // Rounding: each frame ends at the tick nearest its end in ms.
    {"rounding_60", sheet_json({100, 100, 100, 25, 25, 30}), "60", {}, "0/6 1/6 2/6 3/2 4/1 5/2 > 0 0", ""},
    {"rounding_50", sheet_json({30, 30, 30, 110}), "50", {}, "0/2 1/1 2/2 3/5 > 0 0", ""},
    {"rounding_30", sheet_json({50, 50, 50, 50, 100}), "30", {}, "0/2 1/1 2/2 3/1 4/3 > 0 0", ""},
    // Shorter than a tick: still shown for one.
    {"never_zero", sheet_json({5, 5, 5, 100}), "60", {}, "0/1 1/1 2/1 3/4 > 0 0", ""},
    // Over 255 ticks: several frames of one picture (5000 ms are 300 ticks).
    {"long_frame", sheet_json({5000, 100, 10000}), "60", {}, "0/255 0/45 1/6 2/255 2/255 2/90 > 0 0", ""},
    // The slices, per frame as their keys say; each value once. Frame 0
    // has no box key yet: the whole width.
    {"slices_per_frame", sheet_json({100, 100, 100, 100}, pivot_slices), "60", {}, "0/6 1/6/0/1 2/6/1/1 3/6/0/1 > 0 0",
     "-8,-16 -8,-15 | 0..15 3..12"},
    {"hash_form", sheet_json({100, 100, 100, 100}, pivot_slices + ", " + tags({tag("a", 1, 3, "reverse")}), true), "60",
     {}, "3/6 2/6/1/0 1/6 > 0 0", "-8,-16 -8,-15 | 3..12"},
};

// GoogleTest finds this overload through the argument's type and prints the case's name in a
// failure, where it would otherwise dump the bytes of the struct.
void PrintTo(const map_case &c, std::ostream *os) { *os << c.name; }

// The parameterized tests run under the suite name "import/mapping", so the plain TEST(mapping,
// ...) cases further down form a suite of their own and need no parameter.
class mapping : public testing::TestWithParam<map_case> {};

TEST_P(mapping, compiles_to)
{
  const map_case &c = GetParam();
  quorvel_import_options o = options(c.hz);
  o.tags = c.only;
  import_run r = import_text(c.json, o);
  // These two stop the test at once, since the checks below read compiled data that exists only
  // after a good import and a good compile. The description is printed along with most failures
  // because it is the quickest way to see which step went wrong.
  ASSERT_TRUE(r.ok) << r.why;
  ASSERT_EQ(r.compiled.status, 0) << r.compiled.err << r.text;
  EXPECT_EQ(anims_of(r.compiled), c.anims) << r.text;
  if (!c.places.empty()) {
    EXPECT_EQ(positions_of(r.compiled), c.places) << r.text;
  }
  EXPECT_EQ(lint_of(r.text), "") << r.text;
  // The same sheet gives the same text.
  EXPECT_EQ(import_text(c.json, o).text, r.text);
}

// The last argument turns the case's name into the test's suffix, as in
// import/mapping.compiles_to/forward, so a single row can be picked with a filter and adding a row
// does not rename the others.
INSTANTIATE_TEST_SUITE_P(import, mapping, testing::ValuesIn(map_cases),
                         [](const testing::TestParamInfo<map_case> &i) { return std::string(i.param.name); });

// Counted from the origin, a box moves with the picture: frame 2's
// picture is one pixel higher, not further left, so only the whole-width
// box of frame 0 and the slice's box differ.
TEST(mapping, boxes_from_the_origin)
{
  quorvel_import_options o = options();
  o.boxes_from_origin = true;
  // Keys carry over to later frames: frame 1 has no origin key and uses frame 0's, and frame 2 has
  // no box key and uses frame 1's. Frame 2's pivot lies at column 0 + 6 instead of 2 + 6, which is
  // what makes the same slice box come out as a third, different box.
  std::string meta = "\"slices\": [ { \"name\": \"origin\", \"keys\": [ "
                     "{ \"frame\": 0, \"bounds\": { \"x\": 2, \"y\": 0, \"w\": 12, \"h\": 16 }, \"pivot\": { \"x\": 6, \"y\": 16 } }, "
                     "{ \"frame\": 2, \"bounds\": { \"x\": 0, \"y\": 0, \"w\": 12, \"h\": 16 }, \"pivot\": { \"x\": 6, \"y\": 16 } } ] }, "
                     "{ \"name\": \"box\", \"keys\": [ { \"frame\": 1, \"bounds\": { \"x\": 3, \"y\": 4, \"w\": 10, \"h\": 12 } } ] } ]";
  import_run r = import_text(sheet_json({100, 100, 100}, meta), o);
  ASSERT_TRUE(r.ok) << r.why;
  ASSERT_EQ(r.compiled.status, 0) << r.text;
  // Positions -8 and -6: frame 0's whole width -8..7, frame 1's box
  // 3..12 at -8 is -5..4, frame 2's at -6 is -3..6.
  EXPECT_EQ(positions_of(r.compiled), "-8,-16 -6,-16 | -8..7 -5..4 -3..6") << r.text;
  EXPECT_EQ(anims_of(r.compiled), "0/6 1/6/0/1 2/6/1/2 > 0 0") << r.text;
  // The edges alone do not tell where they are counted from, so the description has to state it in
  // a comment; the exact wording is checked here.
  EXPECT_NE(r.text.find("// The left and right edges of the slice \"box\", counted from the origin.\n"),
            std::string::npos)
      << r.text;
  EXPECT_EQ(lint_of(r.text), "");
}

TEST(mapping, hash_and_array_forms_give_one_set)
{
  // The sheet has durations that need rounding, carried-over keys, a counted ping-pong and a
  // looping tag, so that a difference between the two readers of "frames" has many places to show
  // up. The comparison covers the description with its comments as well as the compiled bytes.
  std::string meta = pivot_slices + ", " + tags({tag("a", 0, 3, "pingpong", "\"2\""), tag("b", 1, 2, "forward")});
  import_run a = import_text(sheet_json({100, 40, 70, 300}, meta, false), options());
  import_run h = import_text(sheet_json({100, 40, 70, 300}, meta, true), options());
  ASSERT_TRUE(a.ok && h.ok) << a.why << h.why;
  EXPECT_EQ(a.text, h.text);
  EXPECT_EQ(a.compiled.bytes, h.compiled.bytes);
}

TEST(mapping, the_text_says_where_each_number_comes_from)
{
  quorvel_import_options o = options();
  o.symbol = "bat";
  // After C++ and JSON unescaping the tag's name is fly "x" with a newline at its end. Written raw
  // into a // comment, that newline would end the comment and leave the rest to be read as
  // description, hence the \x0a expected below. Frame 1 ends at 5100 ms, tick 306, so it lasts 306
  // - 6 = 300 ticks, split into 255 and 45.
  import_run r = import_text(sheet_json({100, 5000}, tags({tag("fly \\\"x\\\"\\n", 0, 1, "pingpong", "\"2\"")})), o);
  ASSERT_TRUE(r.ok) << r.why;
  for (const char *piece : {"Symbol bat\n", "PictureSizeBytes 256\n", "PictureBPP 8\n",
                            "// tag \"fly \\x22x\\x22\\x0a\": frames 0-1, pingpong, 2 times\n"
                            "Animation 0             // fly \"x\"\n",
                            "Frame 0 6               // frame 0, 100 ms\n",
                            "Frame 1 255             // frame 1, 5000 ms: 300 ticks in 2 frames\n",
                            "Frame 1 45              // frame 1 continued\n",
                            "Next 255 255            // played once: stops on its last frame\n"})
    EXPECT_NE(r.text.find(piece), std::string::npos) << piece << "\nin\n" << r.text;
  // The tag's name is the animation's, for the set's header.
  ASSERT_EQ(r.compiled.names.size(), 1u);
  // `text` keeps the name as a person reads it, without the trailing newline. `id` is the form fit
  // for an identifier: the blank and the quote after it become one underscore, and the closing
  // quote leaves nothing behind.
  EXPECT_EQ(r.compiled.names[0].text, "fly \"x\"");
  EXPECT_EQ(r.compiled.names[0].id, "fly_x");
}

TEST(mapping, tag_names_stay_on_their_line_and_short)
{
  quorvel_import_options o = options();
  // The name is 254 + 2 = 256 bytes long, and a plain cut at 255 would keep half of the two-byte
  // character. The expected name drops that character whole and is 254 bytes long.
  std::string long_name = std::string(254, 'a') + "\xc3\xa9";  // a character across byte 255
  import_run r = import_text(
      sheet_json({100, 100}, tags({tag("  run\\nfast\\t ", 0, 0, "forward", "\"0\""), tag(long_name.c_str(), 1, 1, "forward", "\"0\""),
                                   tag("", 0, 1, "forward", "\"0\"")})),
      o);
  ASSERT_TRUE(r.ok) << r.why;
  ASSERT_EQ(r.compiled.status, 0) << r.compiled.out;
  // Three tags but two names: the tag with the empty name still becomes an animation, as the count
  // of 3 below shows, yet gives no name. In the first name the blanks at both ends go, and the
  // newline inside becomes one blank.
  ASSERT_EQ(r.compiled.names.size(), 2u) << r.text;
  EXPECT_EQ(r.compiled.names[0].text, "run fast");
  EXPECT_EQ(r.compiled.names[1].text, std::string(254, 'a'));
  EXPECT_EQ(r.compiled.anim_count, 3u);
}

TEST(mapping, symbol_from_the_file_name)
{
  // The folder and the last extension are dropped, and characters an identifier cannot hold become
  // underscores. The prefix "sheet_" is added where the rest could not serve as a symbol: a digit
  // or an underscore in front, or a word such as Frame that the description uses itself. A
  // backslash separates folders too.
  EXPECT_EQ(quorvel_import_symbol_of("sprites/hero-walk.v2.json"), "hero_walk_v2");
  EXPECT_EQ(quorvel_import_symbol_of("8bit.json"), "sheet_8bit");
  EXPECT_EQ(quorvel_import_symbol_of("_x.json"), "sheet__x");
  EXPECT_EQ(quorvel_import_symbol_of("Frame.json"), "sheet_Frame");
  EXPECT_EQ(quorvel_import_symbol_of("a\\b\\End.json"), "sheet_End");
}

// One row of the table of refusals. `why` is the message without its "t.json:LINE:COL: error: "
// front; the place is not written down here but checked against `json` by the test.
struct bad_case {
  const char *name;
  std::string json;
  quorvel_import_options o;
  std::string why;
};

// Lets a table row change single options in place: a lambda without captures converts to the plain
// function pointer, and it gets the default options at 60 Hz to edit.
quorvel_import_options with(void (*set)(quorvel_import_options *))
{
  quorvel_import_options o = options();
  set(&o);
  return o;
}

// Replaces one occurrence, counted from 0, so nth = 1 on "\"duration\": 100" damages frames[1].
// When there is no such occurrence the text comes back unchanged; a row built that way from a good
// sheet then fails its test, because the import succeeds where a refusal is expected.
std::string replaced(std::string s, const std::string &from, const std::string &to, int nth = 0)
{
  size_t at = s.find(from);
  for (int k = 0; k < nth && at != std::string::npos; k++)
    at = s.find(from, at + 1);
  if (at != std::string::npos)
    s.replace(at, from.size(), to);
  return s;
}

// A "slices" member with a single slice, whose keys are spliced in as raw JSON. For a sheet with
// two slices the member has to be written out by hand, since two calls would give "slices" twice
// in one object.
std::string slice(const char *name, const std::string &keys)
{
  return std::string("\"slices\": [ { \"name\": \"") + name + "\", \"keys\": [ " + keys + " ] } ]";
}

// A good sheet of three 16 x 16 frames, the base for rows that change one thing in it, so the
// change is the only possible cause of the refusal. It has to be defined before bad_cases, which
// copies from it during initialization.
const std::string three = sheet_json({100, 100, 100});

// The limits are crossed by small margins where possible. position_beyond_a_byte places the
// picture at -(100 + 30) = -130; box_beyond_a_byte ends at 100 + 30 - 1 = 129; with the origin at
// -120 the position is 120, so a box of columns 2 to 11 becomes 122 to 131. 256 x 256 pixels at 8
// bits are 65536 bytes, one too many, and 3 x 3 at 4 bits are 36 bits, four and a half bytes.
const bad_case bad_cases[] = {
    {"not_json", "{ \"frames\": [ }", options(), "not valid JSON"},
    {"cut_short", "{ \"frames\": [\n", options(), "not valid JSON (the text ends too early)"},
    {"not_an_object", "[1, 2]", options(), "expected an object with \"frames\", found [1, 2]"},
    {"no_frames", "{ \"meta\": {} }", options(), "frames: missing: the file has no \"frames\""},
    {"frames_not_a_list", "{ \"frames\": 3 }", options(), "frames: expected an array or an object, found 3"},
    {"empty_frames", "{ \"frames\": [] }", options(), "frames: no frame"},
    {"nested_too_deep", "{ \"frames\": " + std::string(100000, '[') + std::string(100000, ']') + " }", options(),
     "nested more than 64 deep: this is not a sprite sheet"},
    {"key_twice", replaced(sheet_json({100, 100, 100}, "", true), "\"t 2.png\"", "\"t 0.png\""), options(),
     "the key \"t 0.png\" is given twice in one object"},
    {"duration_as_text", replaced(three, "\"duration\": 100", "\"duration\": \"100\"", 1), options(),
     "frames[1].duration: expected a positive number, found \"100\""},
    {"duration_zero", replaced(three, "\"duration\": 100", "\"duration\": 0", 2), options(),
     "frames[2].duration: expected a positive number, found 0"},
    {"duration_negative_hash", replaced(sheet_json({100, 100}, "", true), "\"duration\": 100", "\"duration\": -5"),
     options(), "frames[\"t 0.png\"].duration: expected a positive number, found -5"},
    {"duration_fraction", replaced(three, "\"duration\": 100", "\"duration\": 100.5"), options(),
     "frames[0].duration: expected a positive number, found 100.5"},
    {"no_duration", replaced(three, ", \"duration\": 100", ""), options(),
     "frames[0]: missing \"duration\": the sheet gives no time for this frame"},
    {"frame_missing", replaced(three, "\"frame\": { \"x\": 16, \"y\": 0, \"w\": 16, \"h\": 16 }, ", ""), options(),
     "frames[1]: missing \"frame\""},
    {"frame_field_mistyped", replaced(three, "\"w\": 16", "\"w\": true"), options(),
     "frames[0].frame.w: expected a whole number, 0 or more, found true"},
    {"rotated_mistyped", replaced(three, "\"rotated\": false", "\"rotated\": 0"), options(),
     "frames[0].rotated: expected true or false, found 0"},
    {"sizes_differ", replaced(three, "\"sourceSize\": { \"w\": 16, \"h\": 16 }", "\"sourceSize\": { \"w\": 16, \"h\": 8 }", 2),
     options(), "frames[2].sourceSize: expected 16 x 16 as frames[0], found 16 x 8: the pictures of a set are all of one size"},
    {"rotated", replaced(three, "\"rotated\": false", "\"rotated\": true", 1), options(),
     "frames[1].rotated: the picture is rotated in the sheet: export the sheet without rotation (the packer's "
     "\"allow rotation\" off)"},
    {"frame_smaller", replaced(three, "\"w\": 16, \"h\": 16 }, \"rotated\"", "\"w\": 15, \"h\": 16 }, \"rotated\""), options(),
     "frames[0].frame: the frame's rectangle is 15 x 16, smaller than the 16 x 16 of spriteSourceSize: the sheet "
     "does not hold the whole picture"},
    {"tag_backwards", sheet_json({100, 100}, tags({tag("a", 1, 0, "forward")})), options(),
     "meta.frameTags[0].to: expected a frame from 1 (\"from\") on, found 0"},
    {"tag_direction", sheet_json({100}, tags({tag("a", 0, 0, "backward")})), options(),
     "meta.frameTags[0].direction: expected \"forward\", \"reverse\", \"pingpong\" or \"pingpong_reverse\", "
     "found \"backward\""},
    {"tag_repeat", sheet_json({100}, tags({tag("a", 0, 0, "forward", "\"two\"")})), options(),
     "meta.frameTags[0].repeat: expected a count of 0 or more, found \"two\""},
    {"tag_without_name", sheet_json({100}, "\"frameTags\": [ { \"from\": 0, \"to\": 0 } ]"), options(),
     "meta.frameTags[0]: missing \"name\""},
    {"no_such_tag", sheet_json({100}, tags({tag("a", 0, 0, "forward")})),
     with([](quorvel_import_options *o) { o->tags = {"b"}; }),
     "meta.frameTags: no tag named \"b\" (the tags: \"a\")"},
    {"slice_key_out_of_order",
     sheet_json({100, 100, 100}, slice("origin", "{ \"frame\": 2, \"bounds\": { \"x\": 0, \"y\": 0, \"w\": 1, \"h\": 1 } }, "
                                                 "{ \"frame\": 1, \"bounds\": { \"x\": 0, \"y\": 0, \"w\": 1, \"h\": 1 } }")),
     options(), "meta.slices[0].keys[1].frame: expected a frame after 2 (keys in frame order), up to 2, found 1"},
    {"origin_without_pivot",
     sheet_json({100}, slice("origin", "{ \"frame\": 0, \"bounds\": { \"x\": 0, \"y\": 0, \"w\": 4, \"h\": 4 } }")),
     options(), "meta.slices[0].keys[0]: the slice \"origin\" has no pivot: give it one in the editor"},
    {"position_beyond_a_byte",
     sheet_json({100}, slice("origin", "{ \"frame\": 0, \"bounds\": { \"x\": 100, \"y\": 0, \"w\": 4, \"h\": 4 }, "
                                       "\"pivot\": { \"x\": 30, \"y\": 2 } }")),
     options(), "meta.slices[0].keys[0].pivot: the picture would be placed at -130 -2 from the pivot, beyond a "
                "position's -128 to 127"},
    {"box_beyond_a_byte",
     sheet_json({100}, slice("box", "{ \"frame\": 0, \"bounds\": { \"x\": 100, \"y\": 0, \"w\": 30, \"h\": 4 } }")),
     options(), "meta.slices[0].keys[0].bounds: the box spans columns 100 to 129, beyond a box edge's -128 to 127"},
    {"wide_picture_without_box", sheet_json({100}, "", false, 200, 4), options(),
     "frames[0].sourceSize: a box of the picture's whole width spans columns 0 to 199, beyond a box edge's "
     "-128 to 127: give the frame a box with the slice \"box\""},
    {"box_from_origin_beyond_a_byte",
     sheet_json({100}, "\"slices\": [ " + std::string("{ \"name\": \"origin\", \"keys\": [ { \"frame\": 0, ") +
                           "\"bounds\": { \"x\": 0, \"y\": 0, \"w\": 1, \"h\": 1 }, \"pivot\": { \"x\": -120, \"y\": 0 } } ] }, " +
                           "{ \"name\": \"box\", \"keys\": [ { \"frame\": 0, \"bounds\": { \"x\": 2, \"y\": 0, \"w\": 10, \"h\": 1 } } ] } ]"),
     with([](quorvel_import_options *o) { o->boxes_from_origin = true; }),
     "meta.slices[1].keys[0].bounds: the box spans columns 122 to 131 from the origin, beyond a box edge's "
     "-128 to 127"},
    {"picture_too_large", sheet_json({100}, "", false, 256, 256), options(),
     "frames[0].sourceSize: 256 x 256 pixels at 8 bits are 65536 bytes: PictureSizeBytes holds a whole "
     "number of bytes up to 65535"},
    {"picture_not_whole_bytes", sheet_json({100}, "", false, 3, 3),
     with([](quorvel_import_options *o) { o->bpp = 4; }),
     "frames[0].sourceSize: 3 x 3 pixels at 4 bits are not a whole number of bytes: PictureSizeBytes holds "
     "a whole number of bytes up to 65535"},
    // Sizes the set cannot hold, and sizes whose arithmetic overflowed:
    // each refused at the value at fault, never a wrapped size.
    {"side_beyond_16_bits", sheet_json({100}, "", false, 65536, 1), with([](quorvel_import_options *o) { o->bpp = 1; }),
     "frames[0].sourceSize: a picture of 65536 x 1 pixels: PictureSizePixels holds sides up to 65535"},
    {"bytes_beyond_64_bits", sheet_json({100}, "", false, 2147352580, 1073807362), options(),
     "frames[0].sourceSize: a picture of 2147352580 x 1073807362 pixels: PictureSizePixels holds sides up to 65535"},
    {"trimmed_reach_beyond_an_int",
     "{ \"frames\": [ { \"frame\": { \"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16 }, \"spriteSourceSize\": { \"x\": "
     "2147483647, \"y\": 0, \"w\": 16, \"h\": 16 }, \"duration\": 100 } ] }",
     options(),
     "frames[0].spriteSourceSize: the picture would reach 2147483663 x 16 and no \"sourceSize\" says otherwise: "
     "beyond any size a sheet holds"},
    {"empty_frame_without_source_size",
     "{ \"frames\": [ { \"frame\": { \"x\": 0, \"y\": 0, \"w\": 0, \"h\": 0 }, \"duration\": 100 } ] }", options(),
     "frames[0].frame: the picture is 0 x 0 and no \"sourceSize\" says otherwise: a picture is 1 x 1 or more"},
    {"repeat_beyond_the_set", sheet_json({100, 100}, tags({tag("a", 0, 1, "forward", "\"999999999\"")})), options(),
     "meta.frameTags[0].repeat: the tag would play 2 frames 999999999 times, more frames than a set holds"},
    {"ticks_beyond_the_set", sheet_json({100, 2000000000}), options(),
     "frames[1].duration: 2000000000 ms are 120000000 ticks: the set would be more than the 65535 bytes its "
     "offsets reach"},
    {"bad_symbol", three, with([](quorvel_import_options *o) { o->symbol = "Next"; }),
     "cannot take \"Next\" as the symbol: \"Next\" is a keyword of the description"},
};

void PrintTo(const bad_case &c, std::ostream *os) { *os << c.name; }

class bad_input : public testing::TestWithParam<bad_case> {};

TEST_P(bad_input, one_message)
{
  const bad_case &c = GetParam();
  import_run r = import_text(c.json, c.o);
  EXPECT_FALSE(r.ok);
  // A refusal must not leave a partly written description that a caller could take for a result.
  EXPECT_EQ(r.text, "");
  // "t.json:LINE:COL: error: " and the message, at the first byte of a value.
  unsigned line = 0, col = 0;
  int n = 0;
  // %n is not counted in the return value, so 2 means both numbers were read. It is stored only if
  // the text up to and including "error: " matched; otherwise n stays 0 and the comparison below
  // fails on the whole message.
  ASSERT_EQ(std::sscanf(r.why.c_str(), "t.json:%u:%u: error: %n", &line, &col, &n), 2) << r.why;
  EXPECT_EQ(r.why.substr((size_t)n), c.why);
  // Turns the line and column, both counted from 1, into a byte offset: skip line - 1 newlines,
  // then add col - 1.
  size_t at = 0;
  for (unsigned l = 1; l < line; l++)
    at = c.json.find('\n', at) + 1;
  at += col - 1;
  ASSERT_LE(at, c.json.size()) << r.why;
  // Syntax errors may point at any byte, or just past the end when the text is cut short, so the
  // checks on the value found there apply only to the other messages.
  if (c.why.rfind("not valid JSON", 0) == 0)
    return;
  ASSERT_LT(at, c.json.size()) << r.why;
  // The bytes a JSON value can begin with: object, array, string, number, true, false and null. A
  // place one byte off, on a blank or a colon, is caught here.
  EXPECT_NE(std::string("{[\"-0123456789tfn").find(c.json[at]), std::string::npos) << r.why;
  // What the message says it found is what is written there.
  size_t found = c.why.find(", found ");
  // Messages of the form "found 16 x 8" are left out, because they join two numbers that stand
  // apart in the sheet. For the rest, the quoted value ends at "..." or at a colon that starts an
  // explanation; if neither occurs, both searches give npos and the whole remainder is compared.
  if (found != std::string::npos && c.why.find(" x ", found) == std::string::npos) {
    std::string shown = c.why.substr(found + 8);
    shown = shown.substr(0, std::min(shown.find("..."), shown.find(':')));
    EXPECT_EQ(c.json.substr(at, shown.size()), shown) << r.why;
  }
}

INSTANTIATE_TEST_SUITE_P(import, bad_input, testing::ValuesIn(bad_cases),
                         [](const testing::TestParamInfo<bad_case> &i) { return std::string(i.param.name); });

// Indices beyond the fields: a 257th frame, a 256th tag. (Positions and
// boxes cannot pass 256: each of the 256 pictures has one of each.)
TEST(bad_input, beyond_the_fields)
{
  std::vector<int> many(257, 100);
  import_run r = import_text(sheet_json(many, "", false, 2, 2), options());
  EXPECT_EQ(r.why, "t.json:258:3: error: frames[256]: frame 256 is beyond the pictures a frame can name (0 to 255)");
  // Only the frames shown count: 256 of them import.
  r = import_text(sheet_json(many, tags({tag("a", 0, 255, "forward")}), false, 2, 2), options());
  EXPECT_TRUE(r.ok) << r.why;
  EXPECT_EQ(r.compiled.status, 0);
  std::vector<std::string> t;
  for (int i = 0; i < 256; i++)
    t.push_back(tag("a", 0, 0, "forward"));
  r = import_text(sheet_json({100}, tags(t)), options());
  // The column can be recounted: 64 bytes come before the first tag on the meta line, each tag
  // takes 59 bytes and 2 more for its separator, so the 256th starts at 64 + 255 * 61 + 1 = 15620.
  // Animation numbers stop at 254 because 255 in "Next 255 255" stands for the stop.
  EXPECT_EQ(r.why, "t.json:4:15620: error: meta.frameTags[255]: a set holds up to 255 animations: this is the 256th (import some with --tag)");
  // With 255 tags the sheet is just within the limit. The tags have no repeat, so the last
  // animation loops to itself, and its next_anim is the highest usable number, 254.
  t.pop_back();
  r = import_text(sheet_json({100}, tags(t)), options());
  ASSERT_TRUE(r.ok) << r.why;
  EXPECT_EQ(r.compiled.status, 0);
  EXPECT_EQ(r.compiled.anims.back().next_anim, 254u);
}

// Sheets damaged at random, from a whole one: each is imported, or refused
// with one line that names the file; nothing is left half done.
TEST(bad_input, damaged_sheets_give_one_line)
{
  std::string whole = sheet_json({100, 40, 70, 300}, pivot_slices + ", " + tags({tag("a", 0, 3, "pingpong", "\"2\"")}));
  // The fixed seed makes a failing round come back on the next run. The generator's numbers are
  // set by the C++ standard but those of the distributions are not, so another standard library
  // may damage the sheet in other places.
  std::mt19937 rng(7);
  // Mostly bytes that mean something in JSON, so that the damage often reaches past the first
  // syntax check: structure, digits, and the letters of true, false and null. The last two bytes
  // are not valid UTF-8 on their own. The array ends in a NUL, which is why the highest index
  // drawn is sizeof pieces - 2.
  const char pieces[] = "{}[]\",:0123456789-.e \\\ntruefalsnul\x80\xff";
  int refused = 0;
  for (int round = 0; round < 3000; round++) {
    std::string s = whole;
    for (int k = std::uniform_int_distribution<int>(1, 4)(rng); k > 0; k--) {
      size_t at = std::uniform_int_distribution<size_t>(0, s.size() - 1)(rng);
      char c = pieces[std::uniform_int_distribution<size_t>(0, sizeof pieces - 2)(rng)];
      switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
      case 0:
        s[at] = c;
        break;
      case 1:
        s.insert(at, 1, c);
        break;
      default:
        s.erase(at, 1);
      }
    }
    import_run r = import_text(s, options());
    if (r.ok) {
      EXPECT_EQ(r.compiled.status, 0) << s;
      continue;
    }
    refused++;
    EXPECT_EQ(r.why.rfind("t.json", 0), 0u) << r.why;
    EXPECT_EQ(r.why.find('\n'), std::string::npos) << r.why;
    EXPECT_EQ(r.text, "");
  }
  // Guards the test itself: if the damage seldom led to a refusal, the checks on the message above
  // would hardly run and the test would pass without showing much.
  EXPECT_GT(refused, 1000);
}

// Generated sheets: frames of random durations (a tick or more, some over
// 255 ticks), random tags of every direction and repeat, an origin and a
// box slice with random keys.
struct generated {
  // A sheet together with the facts it was written from. The expected timeline is worked out from
  // `durations` and `tags` here, not from what the reader made of the JSON, so a mistake in the
  // reader cannot hide itself.
  std::string json;
  std::vector<int> durations;
  std::vector<quorvel_sheet_tag> tags;
  const char *hz;
};

generated generate(std::mt19937 &rng)
{
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  static const char *const rates[] = {"60", "50", "30", "59.94", "120"};
  generated g;
  g.hz = rates[pick(0, 4)];
  double tick = 1000.0 / std::atof(g.hz);
  int n = pick(1, 12);
  for (int i = 0; i < n; i++)
    g.durations.push_back(pick(0, 9) == 0 ? pick(4000, 12000) : pick((int)tick + 1, 700));
  std::string meta;
  static const char *const dirs[] = {"forward", "reverse", "pingpong", "pingpong_reverse"};
  std::vector<std::string> t;
  for (int k = pick(0, 4); k > 0; k--) {
    quorvel_sheet_tag x{};
    x.from = pick(0, n - 1);
    x.to = pick(x.from, n - 1);
    // `dirs` is indexed with the enum's value further down, so its strings must stand in the order
    // of quorvel_sheet_direction.
    x.direction = (quorvel_sheet_direction)pick(0, 3);
    x.repeat = pick(0, 2) == 0 ? 0 : pick(1, 4);
    x.name = "tag" + std::to_string(g.tags.size());
    g.tags.push_back(x);
    // A count of 0 is written as "0" about half the time and left out otherwise; both must loop.
    std::string rep = x.repeat || pick(0, 1) ? "\"" + std::to_string(x.repeat) + "\"" : "";
    t.push_back(tag(x.name.c_str(), x.from, x.to, dirs[x.direction], rep.empty() ? nullptr : rep.c_str()));
  }
  if (!t.empty())
    meta = tags(t);
  std::string slices;
  for (const char *name : {"origin", "box"}) {
    if (pick(0, 3) == 0)
      continue;
    std::string keys;
    // Half the slices or more begin at frame 0. The others may begin later, so some frames come
    // before the first key and get the default. Steps of 1 to 3 leave gaps where a key carries
    // over, and the frames only ever increase, as the import demands.
    for (int f = pick(0, 1) ? 0 : pick(0, n - 1); f < n; f += pick(1, 3)) {
      // The ranges keep each value within a signed byte, so a generated sheet is never refused: a
      // position's x lies between -16 and 3, and a box between columns 0 and 15 before that shift
      // is added.
      keys += (keys.empty() ? "" : ", ") + std::string("{ \"frame\": ") + std::to_string(f) + ", \"bounds\": { \"x\": " +
              std::to_string(pick(0, 8)) + ", \"y\": " + std::to_string(pick(0, 8)) + ", \"w\": " + std::to_string(pick(1, 8)) +
              ", \"h\": 4 }, \"pivot\": { \"x\": " + std::to_string(pick(-3, 8)) + ", \"y\": " + std::to_string(pick(0, 16)) + " } }";
    }
    slices += (slices.empty() ? "" : ", ") + std::string("{ \"name\": \"") + name + "\", \"keys\": [ " + keys + " ] }";
  }
  if (!slices.empty())
    meta += (meta.empty() ? "" : ", ") + std::string("\"slices\": [ ") + slices + " ]";
  g.json = sheet_json(g.durations, meta, pick(0, 1), 16, 16);
  return g;
}

// The editor's timeline of a tag: the frames shown, each with its time in
// ms, those of one pass when it loops. Found by walking the frames as the
// editor's player does, one step at a time.
std::vector<std::pair<int, int64_t>> editor_timeline(const quorvel_sheet_tag &t, const std::vector<int> &durations)
{
  std::vector<int> order;
  int n = t.to - t.from + 1;
  bool pingpong = t.direction == sheet_pingpong || t.direction == sheet_pingpong_reverse;
  int step = t.direction == sheet_reverse || t.direction == sheet_pingpong_reverse ? -1 : 1;
  int at = step > 0 ? t.from : t.to;
  // A looping ping-pong needs one sweep out and one back to make a full pass; a repeat count on a
  // ping-pong counts single sweeps.
  int sweeps = t.repeat == 0 ? (pingpong ? 2 : 1) : t.repeat;
  for (int s = 0; s < sweeps; s++) {
    for (int k = 0; k < n; k++) {
      // A later sweep starts on the frame where the last one ended, which is already in the list,
      // so it is skipped. Frames 0 to 2 looping give 0 1 2, then 1 0, and the closing 0 is dropped
      // after the loop, leaving 0 1 2 1. A ping-pong of one frame is listed once, whatever its
      // count.
      if (!(pingpong && s > 0 && k == 0))
        order.push_back(at);
      if (k + 1 < n)
        at += step;
    }
    if (pingpong)
      step = -step;
    else
      at = step > 0 ? t.from : t.to;
  }
  // A looping ping-pong comes back to its first frame as the next pass.
  if (t.repeat == 0 && pingpong && n > 1)
    order.pop_back();
  std::vector<std::pair<int, int64_t>> out;
  // Neighbors with the same picture are merged, because the player's side of the comparison only
  // notices a change of picture. A forward tag of one 100 ms frame played 3 times becomes a single
  // entry of 300 ms.
  for (int f : order) {
    if (!out.empty() && out.back().first == f)
      out.back().second += durations[f];
    else
      out.push_back({f, durations[f]});
  }
  return out;
}

// Where the editor's slice puts frame `f`: its key from that frame or
// before, or null.
const quorvel_sheet_slice_key *slice_key(const quorvel_sheet &s, const char *name, int f)
{
  // The last key at or before `f` wins, which relies on the keys being in frame order. The pointer
  // refers into `s` and holds only as long as that sheet is left alone.
  const quorvel_sheet_slice_key *at = nullptr;
  for (const quorvel_sheet_slice &sl : s.slices)
    if (sl.name == name)
      for (const quorvel_sheet_slice_key &k : sl.keys)
        if (k.frame <= f)
          at = &k;
  return at;
}

TEST(property, the_player_shows_what_the_editor_shows)
{
  std::mt19937 rng(20261222);
  int tags_checked = 0;
  for (int round = 0; round < 400; round++) {
    generated g = generate(rng);
    quorvel_import_options o = options(g.hz);
    // Alternate rounds cover both ways of counting box edges.
    o.boxes_from_origin = round % 2;
    import_run r = import_text(g.json, o);
    ASSERT_TRUE(r.ok) << r.why << "\n" << g.json;
    ASSERT_EQ(r.compiled.status, 0) << r.compiled.err << r.text;
    ASSERT_EQ(lint_of(r.text), "") << r.text;
    quorvel_set set = quorvel_set_of(r.compiled.bytes.data(), r.compiled.bytes.size());
    quorvel_sheet sheet;
    std::string why;
    ASSERT_TRUE(quorvel_sheet_parse("t.json", g.json.data(), g.json.size(), &sheet, &why));
    std::vector<quorvel_sheet_tag> t = g.tags;
    // Without tags the import makes one animation of all frames. The zeroed tag describes the same
    // thing: from frame 0, forward, looping.
    if (t.empty()) {
      quorvel_sheet_tag all{};
      all.to = (int)g.durations.size() - 1;
      t.push_back(all);
    }
    ASSERT_EQ(quorvel_anims_num(set), t.size());
    for (unsigned k = 0; k < t.size(); k++) {
      std::vector<std::pair<int, int64_t>> want = editor_timeline(t[k], g.durations);
      // The player's timeline: the picture at each tick, as runs.
      unsigned long pass = 0;
      // The length of one pass in ticks. For a tag with a count the repeats are already unrolled
      // into the frames, so the pass is the entire playback.
      for (const quorvel_frame_fact &f : r.compiled.anims[k].frames)
        pass += f.delay;
      quorvel_player p;
      ASSERT_TRUE(quorvel_player_start(set, &p, k, 0));
      std::vector<std::pair<int, unsigned long>> got;  // picture, start tick
      for (unsigned long tick = 0; tick < pass; tick++) {
        quorvel_frame f;
        ASSERT_TRUE(quorvel_player_frame(set, &p, &f));
        if (got.empty() || (int)f.picture != got.back().first) {
          got.push_back({(int)f.picture, tick});
          // The pivot on the origin; the box's edges, or the whole width.
          int x, y;
          quorvel_box b;
          ASSERT_TRUE(quorvel_player_position(set, &p, &x, &y) && quorvel_player_box(set, &p, &b));
          const quorvel_sheet_slice_key *og = slice_key(sheet, "origin", (int)f.picture);
          // The expected places are computed from the sheet's keys, not taken from the
          // description. Picture numbers serve as frame numbers, since the import keeps them
          // equal.
          EXPECT_EQ(x, og ? -(og->bounds.x + og->pivot_x) : 0) << r.text;
          EXPECT_EQ(y, og ? -(og->bounds.y + og->pivot_y) : 0) << r.text;
          const quorvel_sheet_slice_key *bx = slice_key(sheet, "box", (int)f.picture);
          int shift = o.boxes_from_origin ? x : 0;
          // The player gives edges at 16 times the pixel column, so a box of columns 3 to 12 is
          // expected as 48 and 192. Without a key the box is the whole width of the 16-pixel
          // picture, 0 to 15, and `shift` moves it by the position when edges count from the
          // origin.
          EXPECT_EQ(b.left, 16 * ((bx ? bx->bounds.x : 0) + shift)) << r.text;
          EXPECT_EQ(b.right, 16 * ((bx ? bx->bounds.x + bx->bounds.w - 1 : 15) + shift)) << r.text;
        }
        bool playing = quorvel_player_advance(set, &p, 1);
        // A looping animation plays on after each tick. One with a count does so until its last
        // tick has passed, and must stop exactly then, neither a tick early nor late.
        ASSERT_EQ(playing, t[k].repeat == 0 || tick + 1 < pass) << "tick " << tick << "\n" << r.text;
      }
      if (t[k].repeat == 0) {
        quorvel_frame f;
        ASSERT_TRUE(quorvel_player_frame(set, &p, &f));
        EXPECT_EQ(p.frame, 0u) << "a loop starts again at its first frame";
      } else {
        EXPECT_FALSE(quorvel_player_playing(&p));
      }
      // This has to stop the test on a mismatch, because the loop below uses indices of `want` to
      // read `got`.
      ASSERT_EQ(got.size(), want.size()) << r.text;
      // Within half a tick: |start * tick - ms| <= tick / 2, tick = num / den ms.
      int64_t ms = 0;
      // One step more than there are entries: the extra one compares the end of the pass, so the
      // last frame's length is checked too.
      for (size_t i = 0; i <= want.size(); i++) {
        int64_t ticks = i < want.size() ? (int64_t)got[i].second : (int64_t)pass;
        if (i < want.size()) {
          EXPECT_EQ(got[i].first, want[i].first) << "tag " << k << " frame " << i << "\n" << r.text;
        }
        // Both sides are multiplied by the tick's denominator to stay in whole numbers. With a
        // tick of 1000/60 ms, a frame due at 325 ms and shown from tick 20 is off by 20 * 1000 -
        // 325 * 60 = 500; twice that is 1000, exactly the limit allowed.
        int64_t off = ticks * o.tick_ms_num - ms * o.tick_ms_den;
        EXPECT_LE(2 * std::llabs(off), o.tick_ms_num)
            << "tag " << k << " frame " << i << " starts at tick " << ticks << ", " << ms << " ms\n" << r.text;
        if (i < want.size())
          ms += want[i].second;
      }
      tags_checked++;
    }
  }
  // Each round checks at least one animation, so a total above 400 shows that some sheets had
  // several tags.
  EXPECT_GT(tags_checked, 400);
}

}  // namespace
