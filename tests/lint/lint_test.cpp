// SPDX-License-Identifier: Zlib
// quorvel-lint: a table of descriptions with the exact report each gives
// (in process, through the library), then the command against the
// compiler's own executable for the exit statuses and the messages it
// passes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lint.h"
#include "process.h"
#include "quorvel_api.h"
#include "quorvel_version.h"

namespace fs = std::filesystem;

namespace {

// A complete description on line 1; each case's own lines start at line 2.
#define BODY " PictureSizePixels 8 8 PictureSizeBytes 32 PictureBPP 4 Position 0 0 0 BoundingBox 0 0 7\n"
// Adjacent string literals join, so PRE goes straight in front of a case's own text, and BODY
// begins with a blank so that a symbol can stand right before it. The set so far has one position
// and one bounding box, both 0, and no animation: a Position or BoundingBox that a case adds is
// number 1 by its place.
#define PRE "Symbol t" BODY

// One row of the table: a text that is linted under the name t.a, with the count and the complete
// report it must give.
struct lint_case {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores, which is what GoogleTest accepts.
  const char *name;
  std::string text;
  // Notes are not counted: names_duplicate reports two warnings and a note, and its result is 2.
  int result;  // warnings, or minus the compiler's status
  // Compared as a whole, so the order of the warnings and the last line break count too. It is
  // empty for a text with nothing to report.
  std::string report;
};

// What the compiler does with characters outside any token, one or many.
const char *const stray_tail =
    " to no token: the compiler copies it to its output ahead of the generated C, which will not compile "
    "[stray-character]\n";
// Both tails begin after the verb, so a case writes "belongs" or "belong" itself and appends the
// tail that agrees with it. A case that joins one to a literal with + needs a std::string on one
// side, as two character pointers cannot be added.
const char *const strays_tail =
    " to no token: the compiler copies them to its output ahead of the generated C, which will not compile "
    "[stray-character]\n";

// Columns start at 1 and count bytes, so a tab is one column and a two-byte letter two. A value
// too large is judged again as it is stored: position 300 becomes 300 - 256 = 44, which draws one
// warning for the lost bits and a second because position 44 does not exist. Next 256 is stored as
// 0, an animation that exists, so it draws only the first. In a signed byte 200 becomes 200 - 256
// = -56, and in 16 bits 65544 becomes 65544 - 65536 = 8.
const lint_case cases[] = {
    // One mistake of each kind: one warning, on its line and column.
    {"next_animation", PRE "Animation 0\nFrame 0 1\nNext 5 0\n", 1,
     "t.a:4:6: warning: Next animation 5 does not exist: the set has 1 animation (0) [next-animation]\n"},
    {"next_frame_beyond_an_existing_animation",
     PRE "Animation 0\nFrame 0 1\nNext 1 3\nAnimation 1\nFrame 1 1\nFrame 2 1\nNext 0\n", 1,
     "t.a:4:8: warning: Next frame 3 does not exist: animation 1 has 2 frames (0 to 1) [next-frame]\n"},
    {"frame_position", PRE "Animation 0\nFrame 0 1 1\n", 1,
     "t.a:3:11: warning: Frame position 1 does not exist: the set has 1 position (0) [frame-position]\n"},
    {"frame_box", PRE "Position 1 2 2\nAnimation 0\nFrame 0 1 1 3\n", 1,
     "t.a:4:13: warning: Frame bounding box 3 does not exist: the set has 1 bounding box (0) [frame-box]\n"},
    {"numbering_position", PRE "Position 2 1 1\nAnimation 0\nFrame 0 1 1\n", 1,
     "t.a:2:10: warning: Position numbered 2 is position 1 by its place in the file; frames use the place, the "
     "number is only a comment [numbering]\n"},
    {"numbering_box", PRE "BoundingBox 0 1 2\nAnimation 0\nFrame 0 1\n", 1,
     "t.a:2:13: warning: BoundingBox numbered 0 is bounding box 1 by its place in the file; frames use the place, "
     "the number is only a comment [numbering]\n"},
    {"numbering_animation", PRE "Animation 1\nFrame 0 1\n", 1,
     "t.a:2:11: warning: Animation numbered 1 is animation 0 by its place in the file; Next uses the place, the "
     "number is only a comment [numbering]\n"},
    {"truncated_signed_byte", PRE "Position 1 200 -1\nAnimation 0\nFrame 0 1\n", 1,
     "t.a:2:12: warning: Position x 200 does not fit in a signed byte (-128 to 127): it is stored as -56 "
     "[truncated-value]\n"},
    {"stray_character", PRE "Animation 0,\nFrame 0 1\n", 1,
     "t.a:2:12: warning: character ',' belongs" + std::string(stray_tail)},
    {"zero_delay", PRE "Animation 0\nFrame 0 0\n", 1,
     "t.a:3:9: warning: Frame delay 0: readers that stop at the 0 that ends the frames end animation 0 here, and "
     "the player never shows the frame [zero-delay]\n"},
    {"empty_animation", PRE "Animation 0\nFrame 0 1\nAnimation 1\nNext 0\n", 1,
     "t.a:4:1: warning: animation 1 has no frames: it has nothing to show, and the player stops at it "
     "[empty-animation]\n"},

    // More of the same checks.
    {"truncated_byte", PRE "Animation 0\nFrame 0 1\nNext 256\n", 1,
     "t.a:4:6: warning: Next animation 256 does not fit in a byte (0 to 255): it is stored as 0 [truncated-value]\n"},
    {"truncated_negative_byte", PRE "Animation 0\n  Frame -1 6\n", 1,
     "t.a:3:9: warning: Frame picture -1 does not fit in a byte (0 to 255): it is stored as 255 "
     "[truncated-value]\n"},
    {"truncated_16_bits",
     "Symbol t PictureSizePixels 8 65544 PictureSizeBytes 32 PictureBPP 4 Position 0 0 0 BoundingBox 0 0 7\n"
     "Animation 0 Frame 0 1\n",
     1,
     "t.a:1:30: warning: PictureSizePixels height 65544 does not fit in 16 bits (0 to 65535): it is stored as 8 "
     "[truncated-value]\n"},
    {"truncated_property",
     "Symbol t PictureSizePixels 8 8 PictureSizeBytes 32\nPictureBPP 65540 Position 0 0 0 BoundingBox 0 0 7\n"
     "Animation 0 Frame 0 1\n",
     1,
     "t.a:2:12: warning: PictureBPP 65540 does not fit in 16 bits (0 to 65535): it is stored as 4 "
     "[truncated-value]\n"},
    {"bounding_box_width_kept_whole", PRE "BoundingBox 1 0 7 70000 -5\nAnimation 0 Frame 0 1\n", 0, ""},
    {"next_frame_without_a_frame_argument", PRE "Animation 0\nFrame 0 1\nNext 1\nAnimation 1\nNext 0\n", 2,
     "t.a:4:6: warning: Next frame 0 does not exist: animation 1 has no frames [next-frame]\n"
     "t.a:5:1: warning: animation 1 has no frames: it has nothing to show, and the player stops at it "
     "[empty-animation]\n"},
    {"no_next_into_an_empty_animation_0", PRE "Animation 0\nAnimation 1\nFrame 0 1\n", 3,
     "t.a:2:1: warning: animation 0 has no frames: it has nothing to show, and the player stops at it "
     "[empty-animation]\n"
     "t.a:2:1: warning: animation 0 has no Next, so it goes on at frame 0 of animation 0, which has no frames "
     "[next-frame]\n"
     "t.a:3:1: warning: animation 1 has no Next, so it goes on at frame 0 of animation 0, which has no frames "
     "[next-frame]\n"},
    {"only_the_last_next_counts", PRE "Animation 0\nFrame 0 1\nNext 7\nNext 0 0\n", 0, ""},
    {"stray_runs", "\xef\xbb\xbf" PRE "Animation 0 # Frame 0 1 Next --0\n", 3,
     "t.a:1:1: warning: 3 characters '\\xef\\xbb\\xbf' belong to no token: the compiler copies them to its output "
     "as the first bytes, a UTF-8 byte-order mark, which C and C++ compilers skip [stray-character]\n"
     "t.a:2:13: warning: character '#' belongs" + std::string(stray_tail) + "t.a:2:30: warning: character '-' belongs" +
         stray_tail},
    // What C and C++ compilers accept ahead of the text (checked with gcc,
    // clang and g++ under -Wpedantic -Werror) is said so; none of it stops
    // the set from being written.
    {"stray_accepted", PRE "Animation 0\f\vFrame 0 1 #\n", 2,
     "t.a:2:12: warning: 2 characters '\\x0c\\x0b' belong to no token: the compiler copies them to its output ahead "
     "of the generated C, where C and C++ compilers accept them [stray-character]\n"
     "t.a:2:24: warning: character '#' belongs to no token: the compiler copies it to its output ahead of the "
     "generated C, where it is an empty directive, which C and C++ compilers ignore [stray-character]\n"},
    {"stray_semicolon", PRE "Animation 0; Frame 0 1\n", 1,
     "t.a:2:12: warning: character ';' belongs to no token: the compiler copies it to its output ahead of the "
     "generated C, where C++ accepts it but C under -Wpedantic does not [stray-character]\n"},
    {"stray_after_a_directive", PRE "Animation 0 # Frame 0 1\f\n", 2,
     "t.a:2:13: warning: character '#' belongs to no token: the compiler copies it to its output ahead of the "
     "generated C, where Clang accepts it but GCC under -Wpedantic does not [stray-character]\n"
     "t.a:2:24: warning: character '\\x0c' belongs to no token: the compiler copies it to its output ahead of the "
     "generated C, where Clang accepts it but GCC under -Wpedantic does not [stray-character]\n"},
    // Read together, as the compilers read them: a comment one run opens
    // and the banner closes compiles, one that takes the banner's "/*" in
    // draws -Wcomment, a '/' next to the banner makes a line comment.
    {"stray_comment", PRE "Animation 0 /* Frame 0 1\n", 1,
     "t.a:2:13: warning: 2 characters '/*' belong to no token: the compiler copies them to its output ahead of the "
     "generated C, where C and C++ compilers accept them [stray-character]\n"},
    {"stray_comment_around_a_comma", PRE "Animation 0 /* Frame 0 , 1 */\n", 3,
     "t.a:2:13: warning: 2 characters '/*' belong to no token: the compiler copies them to its output ahead of the "
     "generated C, where C and C++ compilers accept them [stray-character]\n"
     "t.a:2:24: warning: character ',' belongs to no token: the compiler copies it to its output ahead of the "
     "generated C, where C and C++ compilers accept it [stray-character]\n"
     "t.a:2:28: warning: 2 characters '*/' belong to no token: the compiler copies them to its output ahead of the "
     "generated C, where C and C++ compilers accept them [stray-character]\n"},
    {"stray_comment_open_on_the_banner", PRE "Animation 0 /* Frame 0 , 1\n", 2,
     "t.a:2:13: warning: 2 characters '/*' belong to no token: the compiler copies them to its output ahead of the "
     "generated C, where C and C++ compilers warn of them, which -Werror makes an error [stray-character]\n"
     "t.a:2:24: warning: character ',' belongs to no token: the compiler copies it to its output ahead of the "
     "generated C, where C and C++ compilers accept it [stray-character]\n"},
    {"stray_slash_before_the_banner", PRE "Animation 0 / Frame 0 1\n", 1,
     "t.a:2:13: warning: character '/' belongs" + std::string(stray_tail)},

    // Names C or C++ keep for themselves: the array is SYMBOL_set.
    {"reserved_two_underscores", "Symbol __atomic_test_and" BODY "Animation 0 Frame 0 1\n", 1,
     "t.a:1:8: warning: Symbol __atomic_test_and names the array __atomic_test_and_set, a name reserved in C or "
     "C++ (it begins with two underscores): it may collide with the compiler's or the library's own names "
     "[reserved-symbol]\n"},
    {"reserved_capital", "Symbol _Hero" BODY "Animation 0 Frame 0 1\n", 1,
     "t.a:1:8: warning: Symbol _Hero names the array _Hero_set, a name reserved in C or C++ (it begins with an "
     "underscore and a capital letter): it may collide with the compiler's or the library's own names "
     "[reserved-symbol]\n"},
    {"reserved_at_file_scope", "Symbol _hero" BODY "Animation 0 Frame 0 1\n", 1,
     "t.a:1:8: warning: Symbol _hero names the array _hero_set, a name reserved in C or C++ (it begins with an "
     "underscore, which C reserves at file scope): it may collide with the compiler's or the library's own names "
     "[reserved-symbol]\n"},
    {"reserved_in_cxx", "Symbol\n  hero_" BODY "Animation 0 Frame 0 1\n", 1,
     "t.a:2:3: warning: Symbol hero_ names the array hero__set, a name reserved in C or C++ (it holds two "
     "underscores in a row, which C++ reserves): it may collide with the compiler's or the library's own names "
     "[reserved-symbol]\n"},
    {"not_reserved", "Symbol hero_2" BODY "Animation 0 Frame 0 1\n", 0, ""},

    // Animation names: each duplicate at the later name with a note at the
    // first, in the order of the text among the other warnings.
    {"names_distinct", PRE "Animation 0 // idle\nFrame 0 1\nAnimation 1 // run fast\nFrame 0 1\n", 0, ""},
    {"names_duplicate", PRE "Animation 0 // run\nFrame 0 1\nAnimation 1 // run fast\nFrame 0 0\n"
                            "Animation 2 //  run-fast\nFrame 0 1\n", 2,
     "t.a:5:9: warning: Frame delay 0: readers that stop at the 0 that ends the frames end animation 1 here, and "
     "the player never shows the frame [zero-delay]\n"
     "t.a:6:17: warning: animation 2's name 'run-fast' gives t_anim_run_fast, as animation 1's name 'run fast' "
     "does: the set's header cannot declare it for both; rename one of them [duplicate-name]\n"
     "t.a:4:16: note: animation 1 is named here\n"},
    {"names_unusable", PRE "Animation 0 // count\nFrame 0 1\nAnimation 1 // ?!\nFrame 0 1\n"
                           "Animation 2 // caf\xe9\nFrame 0 1\n", 3,
     "t.a:2:16: warning: animation 0's name 'count' gives t_anim_count, which the set's header declares as the "
     "number of animations: rename the animation [unusable-name]\n"
     "t.a:4:16: warning: animation 1's name '?!' has no ASCII letter or digit, so the set's header declares no "
     "constant for it [unusable-name]\n"
     "t.a:6:16: warning: animation 2's name 'caf\\xe9' holds a byte that is not UTF-8 text at column 19: tools "
     "that show the name (the preview, editors) cannot show it as written [unusable-name]\n"},

    // Playing once: the stop pair after the last frame draws nothing; any
    // other pair outside the set still does.
    {"one_shot", PRE "Animation 0\nFrame 0 1\nNext 0 0\nAnimation 1\nFrame 0 1\nNext 255 255\n", 0, ""},
    {"stop_animation_only", PRE "Animation 0\nFrame 0 1\nNext 255\n", 1,
     "t.a:4:6: warning: Next animation 255 does not exist: the set has 1 animation (0) [next-animation]\n"},
    {"stop_pair_into_a_frame", PRE "Animation 0\nFrame 0 1\nNext 0 255\n", 1,
     "t.a:4:8: warning: Next frame 255 does not exist: animation 0 has 1 frame (0) [next-frame]\n"},
    {"several_on_one_line_in_order", PRE "Animation 0 Frame 0 0 300 Next 9\n", 4,
     "t.a:2:21: warning: Frame delay 0: readers that stop at the 0 that ends the frames end animation 0 here, and "
     "the player never shows the frame [zero-delay]\n"
     "t.a:2:23: warning: Frame position 300 does not fit in a byte (0 to 255): it is stored as 44 "
     "[truncated-value]\n"
     "t.a:2:23: warning: Frame position 44 does not exist: the set has 1 position (0) [frame-position]\n"
     "t.a:2:32: warning: Next animation 9 does not exist: the set has 1 animation (0) [next-animation]\n"},
    {"argument_on_the_next_line", PRE "Animation 0\nFrame 1 2\n   3\n", 1,
     "t.a:4:4: warning: Frame position 3 does not exist: the set has 1 position (0) [frame-position]\n"},
    {"columns_count_bytes_and_crlf", PRE "\xc3\xa9 Animation 1\r\n\tFrame 0 0\r\n", 3,
     "t.a:2:1: warning: 2 characters '\\xc3\\xa9' belong" + std::string(strays_tail) +
     "t.a:2:14: warning: Animation numbered 1 is animation 0 by its place in the file; Next uses the place, the "
     "number is only a comment [numbering]\n"
     "t.a:3:10: warning: Frame delay 0: readers that stop at the 0 that ends the frames end animation 0 here, and "
     "the player never shows the frame [zero-delay]\n"},

    // The compiler's errors, as lines an editor jumps to, with its status.
    {"syntax_error", PRE "Animation 0\nFrame 0\n", -1,
     "t.a:3:8: error: unexpected end of file, expecting the delay, a number\n"
     "t.a:3:1: note: Frame is written Frame <picture> <delay> [<position> [<bounding box>]]\n"},
    {"check_failure", "Symbol t\n", -1,
     "t.a:1:1: error: PictureSizePixels not defined: add 'PictureSizePixels <width> <height>'\n"
     "t.a:1:1: error: PictureSizeBytes not defined: add 'PictureSizeBytes <bytes>'\n"
     "t.a:1:1: error: PictureBPP not defined: add 'PictureBPP <bits per pixel>'\n"
     "t.a:1:1: error: no Position defined: add at least one 'Position <index> <x> <y>'\n"
     "t.a:1:1: error: no BoundingBox defined: add at least one 'BoundingBox <index> <x1> <x2> [<mirror width> "
     "[<height>]]'\n"
     "t.a:1:1: error: no Animation defined: add at least one 'Animation <number>'\n"},
    {"unterminated_comment", PRE "Animation 0 Frame 0 1 // no newline", -1,
     "t.a:2:23: error: the file ends inside this comment: end its line with a line break\n"},
    {"echoes_before_an_error", PRE ", Frame 0 1\n", -1,
     "t.a:2:3: error: Frame before any Animation: add 'Animation <number>' above it\n"},
    {"token_too_long", "Symbol " + std::string(16383, 'a') + "\n", -2,
     "t.a:1:8: error: identifier too long (16383 characters or more)\n"},
};

// A fixture without state of its own: each row of the table runs as a separate test, so a failure
// names its row and the other rows still run.
class Lint : public testing::TestWithParam<lint_case> {};

// Lints the row's text in memory, with no file on disk; "t.a" is only the name that the report's
// lines begin with.
TEST_P(Lint, Report)
{
  const lint_case &c = GetParam();
  std::string report;
  // The null in place of a graph asks for the report alone.
  int r = quorvel_lint_string("t.a", c.text, &report, nullptr);
  EXPECT_EQ(r, c.result);
  EXPECT_EQ(report, c.report);
}

// The function at the end names each test after its row instead of its index, so a single row can
// be picked with a test filter and a new row does not rename those after it.
INSTANTIATE_TEST_SUITE_P(Cases, Lint, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<lint_case> &info) { return std::string(info.param.name); });

// The folder's path comes from the build as a string macro. The library tests join file names to
// it, and lint() below runs in it unless told otherwise.
const fs::path examples = QUORVEL_EXAMPLES;

// The examples must draw no warning at all, so a new check that fires on one of them shows up
// here.
TEST(LintLibrary, ExamplesAreClean)
{
  for (const char *name : {"hero.a", "walker.a", "mirror.a"}) {
    // Both strings are new for each file, so what one example reports cannot turn up in the
    // comparison for the next.
    std::string report, graph;
    EXPECT_EQ(quorvel_lint_file((examples / name).c_str(), &report, &graph), 0) << name;
    EXPECT_EQ(report, "") << name;
    // A search backwards from position 0 can only match at the very start, so a result of 0 means
    // that the graph begins with "digraph ". The same test for a prefix is used on the command's
    // output further down.
    EXPECT_EQ(graph.rfind("digraph ", 0), 0u) << name;
  }
}

// The two failures differ in status: a path that cannot be opened gives -1, while a folder, named
// here as if it were a description, gives -2. Neither message has a line or column, since no text
// was read.
TEST(LintLibrary, FilesTheCompilerCannotOpenOrRead)
{
  std::string report;
  EXPECT_EQ(quorvel_lint_file("/nonexistent/t.a", &report, nullptr), -1);
  EXPECT_EQ(report, "/nonexistent/t.a: No such file or directory\n");
  // The report is emptied between the calls, so the second comparison sees the second message
  // alone.
  report.clear();
  EXPECT_EQ(quorvel_lint_file(examples.c_str(), &report, nullptr), -2);
  EXPECT_EQ(report, examples.string() + ": Is a directory\n");
}

// In one process with the compiler: the lint leaves nothing behind that
// changes a compile, and a compile leaves nothing that changes the lint.
TEST(LintLibrary, SharesTheProcessWithTheCompiler)
{
  // The same bytes go to the compiler and to the lint, so a difference further down can only come
  // from state kept between calls.
  std::string hero = read_file(examples / "hero.a");
  quorvel_result r;
  ASSERT_EQ(quorvel_compile_text("hero.a", hero, &r), 0);
  // Copied out because r is filled again by the compiles that follow; this is the output that the
  // last compile of hero.a must match.
  std::string fresh = r.out;

  // A compile that leaves something to trip over: the stray comma is copied to the output and Next
  // 3 names no animation, yet the compiler accepts the text with status 0. The lint of hero.a
  // right after it must still find nothing.
  ASSERT_EQ(quorvel_compile_text("bad.a", PRE "Animation 0 Frame 0 1 , Next 3\n", &r), 0);
  std::string report, graph;
  EXPECT_EQ(quorvel_lint_string("hero.a", hero, &report, &graph), 0);
  EXPECT_EQ(report, "");

  // The file on disk takes its turn between two texts in memory, so both ways in are tried in the
  // same process. Its clean result leaves the report empty.
  EXPECT_EQ(quorvel_lint_file((examples / "hero.a").c_str(), &report, nullptr), 0);
  // The same text is linted twice on purpose. Each call must count 1 warning, not 1 and then 2.
  EXPECT_EQ(quorvel_lint_string("bad.a", PRE "Animation 0 Frame 0 1 Next 3\n", &report, nullptr), 1);
  EXPECT_EQ(quorvel_lint_string("bad.a", PRE "Animation 0 Frame 0 1 Next 3\n", &report, nullptr), 1);
  // quorvel_lint_string adds to the report it is given, so the two calls leave the same line
  // twice. The column is that of the 3: "Animation 0 Frame 0 1 Next " takes up 27 bytes.
  EXPECT_EQ(report,
            "bad.a:2:28: warning: Next animation 3 does not exist: the set has 1 animation (0) [next-animation]\n"
            "bad.a:2:28: warning: Next animation 3 does not exist: the set has 1 animation (0) [next-animation]\n");

  ASSERT_EQ(quorvel_compile_text("hero.a", hero, &r), 0);
  // After all the lints above, the compiler must give byte for byte what it gave at the start.
  EXPECT_EQ(r.out, fresh);
  // The lint of a result the caller compiled is the lint of the text.
  ASSERT_EQ(quorvel_compile_text("bad.a", PRE "Animation 0 Frame 0 1 Next 3\n", &r), 0);
  std::string again;
  // The same count of 1 as from the text, here from a compile already done by the caller, with
  // nothing compiled by this test in between.
  EXPECT_EQ(quorvel_lint_result("bad.a", r, &again, nullptr), 1);
  // The string again holds the line once and report holds it twice, so doubling the first compares
  // the two without writing the text out anew.
  EXPECT_EQ(again + again, report);
}

// Draws one sound link and each kind of broken one, and compares the whole graph, so a change to
// its layout or colours has to be made here as well.
TEST(LintGraph, LinksAndBrokenLinks)
{
  std::string report, graph;
  // The five warnings are the delay 0 in animation 0, the missing frame 9 in animation 1, the
  // empty animation 2, its Next to the missing animation 7, and the same missing animation in
  // animation 3. The graph is written in spite of them.
  ASSERT_EQ(quorvel_lint_string("t.a",
                                PRE "Animation 0 Frame 3 6 Frame 4 0 Next 1 0\n"
                                    "Animation 1 Frame 5 2 Next 1 9\n"
                                    "Animation 2 Next 7\n"
                                    "Animation 3 Frame 6 1 Next 7 2\n",
                                &report, &graph),
            5);
  // An edge leaves the last frame of its animation, as a0:f1 does, or the title where there are no
  // frames. It enters the frame that Next names, or the title when only the frame is missing, as
  // with frame 9 of animation 1. For a missing animation it enters a box of its own: missing7 is
  // declared once, ahead of its first edge, though two animations lead to it.
  EXPECT_EQ(graph,
            "digraph \"t_set\" {\n"
            "  rankdir=LR;\n"
            "  node [shape=plaintext, fontname=\"Helvetica\", fontsize=11];\n"
            "  edge [fontname=\"Helvetica\", fontsize=10, labeldistance=2.5];\n"
            "  a0 [label=<<table border=\"0\" cellborder=\"1\" cellspacing=\"0\" cellpadding=\"4\">"
            "<tr><td port=\"title\" bgcolor=\"lightgrey\"><b>animation 0</b></td></tr>"
            "<tr><td port=\"f0\" align=\"left\">0: picture 3, delay 6</td></tr>"
            "<tr><td port=\"f1\" align=\"left\">1: picture 4, <font color=\"red\">delay 0</font></td></tr>"
            "</table>>];\n"
            "  a1 [label=<<table border=\"0\" cellborder=\"1\" cellspacing=\"0\" cellpadding=\"4\">"
            "<tr><td port=\"title\" bgcolor=\"lightgrey\"><b>animation 1</b></td></tr>"
            "<tr><td port=\"f0\" align=\"left\">0: picture 5, delay 2</td></tr></table>>];\n"
            "  a2 [label=<<table border=\"0\" cellborder=\"1\" cellspacing=\"0\" cellpadding=\"4\">"
            "<tr><td port=\"title\" bgcolor=\"lightgrey\"><b>animation 2</b></td></tr>"
            "<tr><td><font color=\"red\">no frames</font></td></tr></table>>];\n"
            "  a3 [label=<<table border=\"0\" cellborder=\"1\" cellspacing=\"0\" cellpadding=\"4\">"
            "<tr><td port=\"title\" bgcolor=\"lightgrey\"><b>animation 3</b></td></tr>"
            "<tr><td port=\"f0\" align=\"left\">0: picture 6, delay 1</td></tr></table>>];\n"
            "  a0:f1 -> a1:f0 [taillabel=\"frame 0\"];\n"
            "  a1:f0 -> a1:title [taillabel=\"frame 9 (missing)\", style=dashed, color=red, fontcolor=red];\n"
            "  missing7 [shape=box, style=dashed, color=red, fontcolor=red, label=\"animation 7\\nmissing\"];\n"
            "  a2:title -> missing7 [taillabel=\"frame 0\", style=dashed, color=red, fontcolor=red];\n"
            "  a3:f0 -> missing7 [taillabel=\"frame 2\", style=dashed, color=red, fontcolor=red];\n"
            "}\n");
}

// Playing once: the stop pair is drawn as an edge to a "stop" node, not as
// a broken link.
TEST(LintGraph, StopPair)
{
  std::string report, graph;
  // Neither animation 255 nor frame 255 exists, but the two together mean stop, so the count is 0.
  // With only one of the numbers at 255 the link counts as broken, as stop_animation_only and
  // stop_pair_into_a_frame in the table show.
  ASSERT_EQ(quorvel_lint_string("t.a", PRE "Animation 0 Frame 3 6 Next 255 255\nAnimation 1 Frame 1 1 Next 255 255\n",
                                &report, &graph),
            0);
  EXPECT_EQ(report, "");
  // Keeps the graph from the stop node on. The text searched for begins with the end of the last
  // animation's table, and the 12 skips that part, "</table>>];" and its line break, so the rest
  // starts at the two blanks before "stop".
  std::string edges = graph.substr(graph.find("</table>>];\n  stop") + 12);
  // Both animations lead to the same node, which is declared once, and their edges carry neither a
  // frame label nor the red dashes of a broken link.
  EXPECT_EQ(edges,
            "  stop [shape=box, style=rounded, label=\"stop\"];\n"
            "  a0:f0 -> stop;\n"
            "  a1:f0 -> stop;\n"
            "}\n");
}

// ---------------------------------------------------------------------------
// The command, beside the compiler's executable.

using outcome = process_result;

// Runs `program` with `args` in `dir`, its streams into files.
outcome run(const char *program, const char *argv0, const std::vector<std::string> &args, const fs::path &dir)
{
  run_setup setup;
  // The path of the executable and the name it is run under are set apart, so the tests need not
  // know where the build put the program when they expect a message to begin with "quorvel-lint:".
  setup.program = program;
  setup.name = argv0;
  setup.args = args;
  // Files are given to the programs by names relative to this folder, which keeps the scratch
  // folder's path out of the expected messages.
  setup.dir = dir;
  return run_process(setup);
}

// Runs the lint command, in the folder of the examples unless a test passes its own. Tests that
// write files must pass their dir, or the command will look for them among the examples.
outcome lint(const std::vector<std::string> &args, const fs::path &dir = examples)
{
  return run(QUORVEL_LINT_BIN, "quorvel-lint", args, dir);
}

// Gives each test a scratch folder for the files it writes. GoogleTest makes a new object for
// every test and calls SetUp before the body and TearDown after it, so no file is handed on from
// one test to the next.
class LintCommand : public testing::Test {
protected:
  void SetUp() override { dir = new_scratch_dir("lint"); }
  // Runs even when an ASSERT has left the test's body early, so a failed test does not leave its
  // folder behind.
  void TearDown() override { fs::remove_all(dir); }
  // The name has to be relative: joined to dir, an absolute path would replace it, and the file
  // would land outside the scratch folder.
  void write(const std::string &name, const std::string &text) { write_file(dir / name, text); }
  fs::path dir;
};

// The same examples as in the library test, now through the executable, where exit status and both
// streams can be seen.
TEST_F(LintCommand, ExamplesLintClean)
{
  for (const char *name : {"hero.a", "walker.a", "mirror.a"}) {
    // With --werror a warning would give status 3, so the 0 expected here says that there was
    // none.
    outcome o = lint({"--werror", name});
    EXPECT_EQ(o.status, 0) << name;
    EXPECT_EQ(o.out, "") << name;
    EXPECT_EQ(o.err, "") << name;
  }
}

// What the compiler rejects comes out as quorvel_error_lines gives it,
// with the compiler's status; a file it cannot open or read, in the
// compiler's words exactly.
TEST_F(LintCommand, CompilerErrors)
{
  // Texts that end too soon, the empty one among them, stand beside texts with a statement out of
  // place or characters that belong to no token.
  const char *rejected[] = {
      PRE "Animation 0\nFrame 0\n", "", PRE "// no newline", PRE "Animation 0 Frame 0 1 Symbol u\n",
      PRE ", Frame 0 1\n",         "#; Symbol 3\n", PRE "Animation 0 \" Frame 0 1\n",
  };
  for (const char *text : rejected) {
    write("t.a", text);
    // Three results are set side by side: the compiler's executable gives the status to match, the
    // lint command is the one under test, and the library compiles the same text in this process
    // to give the lines expected on the error stream.
    outcome q = run(QUORVEL_BIN, "quorvel", {"t.a"}, dir);
    // Both options are given to show that they change nothing once the compiler rejects a text: no
    // graph is printed, and the status stays the compiler's.
    outcome l = lint({"--graph", "--werror", "t.a"}, dir);
    quorvel_result r;
    quorvel_compile_text("t.a", text, &r);
    // A text the compiler came to accept would no longer test a rejection, so the test stops here
    // and shows which one it was.
    ASSERT_NE(q.status, 0) << text;
    EXPECT_EQ(l.status, q.status) << text;
    EXPECT_EQ(l.out, "") << text;
    EXPECT_EQ(l.err, quorvel_error_lines(r, "t.a")) << text;
    // The comparison above would also hold if both sides were empty. This one requires a message,
    // and one that begins with the file's name.
    EXPECT_EQ(l.err.rfind("t.a:", 0), 0u) << text;
  }
  fs::create_directories(dir / "d\nx");
  // Two of these are folders, "." and the one just made, and the other two do not exist. Two names
  // hold a line break, one in each group.
  for (const char *path : {"missing.a", ".", "d\nx", "no\ndir/x.a"}) {
    outcome q = run(QUORVEL_BIN, "quorvel", {path}, dir);
    outcome l = lint({path}, dir);
    EXPECT_EQ(l.status, q.status) << path;
    EXPECT_EQ(l.err, q.err) << path;
    // Exactly one line break, the one that ends the message. If a break in the path came through
    // as it is, there would be two, and the second line could pass for a message of its own.
    EXPECT_EQ(std::count(l.err.begin(), l.err.end(), '\n'), 1) << path;
  }
}

// The version is given without a file operand, which any other run without one is refused for
// except --help.
TEST_F(LintCommand, Version)
{
  outcome v = lint({"--version"}, dir);
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "quorvel-lint " QUORVEL_VERSION_STRING "\n");
  EXPECT_EQ(v.err, "");
}

// Goes through the statuses the command adds to the compiler's own: 0 when it has done its work,
// even with warnings; 3 for warnings under --werror; and 2 for a wrong command line.
TEST_F(LintCommand, ExitStatuses)
{
  write("warn.a", PRE "Animation 0\nFrame 0 0\n");
  outcome o = lint({"warn.a"}, dir);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
  // Only the beginning is compared, because the zero_delay case in the table already holds the
  // rest of the sentence. The second 0 of "Frame 0 0" stands at column 9.
  EXPECT_EQ(o.err.rfind("warn.a:3:9: warning: Frame delay 0:", 0), 0u) << o.err;

  outcome e = lint({"--werror", "warn.a"}, dir);
  EXPECT_EQ(e.status, 3);
  // The option changes the status alone: the line still says "warning", not "error", and matches
  // the run without it byte for byte.
  EXPECT_EQ(e.err, o.err);

  // Options may follow the file's name. The graph goes to the standard output and the warnings to
  // the error stream, so the graph can be sent on to another program without the messages mixed
  // in, even when the status is 3.
  outcome g = lint({"warn.a", "--graph", "--werror"}, dir);
  EXPECT_EQ(g.status, 3);
  EXPECT_EQ(g.err, o.err);
  EXPECT_EQ(g.out.rfind("digraph \"t_set\" {\n", 0), 0u);

  // A wrong command line: one line naming the problem, the way to help,
  // status 2.
  const char *const help = "Try 'quorvel-lint --help'.\n";
  outcome none = lint({}, dir);
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  // The last line of this text is the same for every mistake below, so only the line in front of
  // it differs.
  EXPECT_EQ(none.err, std::string("quorvel-lint: missing operand: FILE.a\n") + help);
  outcome bad = lint({"--graf", "warn.a"}, dir);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, std::string("quorvel-lint: unknown option '--graf'\n") + help);
  // The command takes one file. The same name given twice is still an extra operand.
  outcome two = lint({"warn.a", "warn.a"}, dir);
  EXPECT_EQ(two.status, 2);
  EXPECT_EQ(two.err, std::string("quorvel-lint: extra operand 'warn.a'\n") + help);
  // An option alone is no operand, so this fails for want of a file just as the empty command line
  // does.
  EXPECT_EQ(lint({"--graph"}, dir).status, 2);
  outcome usage = lint({"--help"}, dir);
  EXPECT_EQ(usage.status, 0);
  // Help that was asked for is not an error, so it goes to the standard output with status 0 and
  // leaves the error stream empty.
  EXPECT_EQ(usage.out.rfind("Usage: quorvel-lint [--graph] [--werror] FILE.a\n", 0), 0u) << usage.out;
  EXPECT_EQ(usage.err, "");

  // A file whose name begins with a dash would be read as option letters; after "--" it is taken
  // as an operand. The text has nothing to warn of, so --werror still gives 0.
  write("-w.a", PRE "Animation 0 Frame 0 1\n");
  EXPECT_EQ(lint({"--werror", "--", "-w.a"}, dir).status, 0);
}

}  // namespace
