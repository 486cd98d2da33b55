// SPDX-License-Identifier: Zlib
// Animation names in the companions: what quorvel-set refuses and the lint
// warns about, and the constants of the set's header.
#include <gtest/gtest.h>

#include <string>

#include "anim_names.h"
#include "quorvel_api.h"

namespace {

// A description whose animations are named as given, one a line.
std::string described(std::initializer_list<const char *> animations)
{
  std::string s = "Symbol hero\nPictureSizePixels 8 8\nPictureSizeBytes 32\nPictureBPP 4\nPosition 0 0 0\n"
                  "BoundingBox 0 0 7\n";
  // Each text is joined straight to the number, so it brings its own space, and an empty one
  // leaves the animation unnamed. With " // run" the slashes are at column 13 and the name at
  // column 16. Every line is written with the number 0, so the numbers in the messages can only
  // come from the order of the lines.
  for (const char *a : animations)
    s += std::string("Animation 0") + a + "\nFrame 0 1\n";
  return s;
}

// Each problem as "LINE:COLUMN CHECK[!] MESSAGE", ! when refused, and its note.
std::string problems_of(const std::string &text)
{
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns a string.
  quorvel_result r;
  EXPECT_EQ(quorvel_compile_text("hero.a", text, &r), 0) << r.err;
  std::string shown;
  for (const anim_names_problem &p : anim_names_problems(r.symbol, r.names)) {
    shown += std::to_string(p.place.line) + ":" + std::to_string(p.place.column) + " " + p.check +
             (p.refused ? "! " : " ") + p.message + "\n";
    // The second place and text are read only when the problem is marked as having a note; the
    // note goes on a line of its own, indented by two spaces.
    if (p.noted)
      shown += "  " + std::to_string(p.note_place.line) + ":" + std::to_string(p.note_place.column) + " " + p.note + "\n";
  }
  return shown;
}

struct problem_case {
  const char *what;
  std::string text;
  const char *problems;
};

// Columns count bytes from 1. The name 'ab\xff' starts at column 16, so its bad byte is at 18. The
// literal "\x01" "b" is split because a hex escape takes in every hex digit after it, and b is
// one.
const problem_case problem_cases[] = {
    {"distinct names, some unnamed", described({" // idle", "", " // run fast", " // Run fast", " //"}), ""},
    {"one name twice", described({" // run", " // idle", " // run"}),
     "11:16 duplicate-name! animation 2 is named 'run', as animation 0 is: the set's header cannot declare "
     "hero_anim_run for both; rename one of them\n"
     "  7:16 animation 0 is named here\n"},
    {"two names of one identifier, each later one against the first",
     described({" // run fast", " // run-fast", " // run_fast!"}),
     "9:16 duplicate-name! animation 1's name 'run-fast' gives hero_anim_run_fast, as animation 0's name 'run fast' "
     "does: the set's header cannot declare it for both; rename one of them\n"
     "  7:16 animation 0 is named here\n"
     "11:16 duplicate-name! animation 2's name 'run_fast!' gives hero_anim_run_fast, as animation 0's name 'run fast' "
     "does: the set's header cannot declare it for both; rename one of them\n"
     "  7:16 animation 0 is named here\n"},
    {"the count's identifier", described({" // idle", " // count!"}),
     "9:16 unusable-name! animation 1's name 'count!' gives hero_anim_count, which the set's header declares as "
     "the number of animations: rename the animation\n"},
    {"no identifier: no constant, not refused", described({" // --", " // \xe8\xb5\xb0\xe3\x82\x8b"}),
     "7:16 unusable-name animation 0's name '--' has no ASCII letter or digit, so the set's header declares no "
     "constant for it\n"
     "9:16 unusable-name animation 1's name '\xe8\xb5\xb0\xe3\x82\x8b' has no ASCII letter or digit, so the set's "
     "header declares no constant for it\n"},
    {"bytes that are not UTF-8, a control character", described({" // ab\xff", " // a\x01" "b", " // \xc3\xa4 ok"}),
     "7:16 unusable-name animation 0's name 'ab\\xff' holds a byte that is not UTF-8 text at column 18: tools that "
     "show the name (the preview, editors) cannot show it as written\n"
     "9:16 unusable-name animation 1's name 'a\\x01b' holds a control character at column 17: tools that show the "
     "name (the preview, editors) cannot show it as written\n"},
    {"overlong and surrogate forms are not UTF-8", described({" // a\xc0\xaf", " // b\xed\xa0\x80"}),
     "7:16 unusable-name animation 0's name 'a\\xc0\\xaf' holds a byte that is not UTF-8 text at column 17: tools "
     "that show the name (the preview, editors) cannot show it as written\n"
     "9:16 unusable-name animation 1's name 'b\\xed\\xa0\\x80' holds a byte that is not UTF-8 text at column 17: "
     "tools that show the name (the preview, editors) cannot show it as written\n"},
};

TEST(AnimNamesProblems, RefusedOrWarnedAtTheName)
{
  for (const problem_case &c : problem_cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(problems_of(c.text), c.problems);
  }
}

TEST(AnimNamesDeclarations, OneConstantForEachIdentifierAndTheCount)
{
  // The second animation has no name and the fourth, '--', gives no identifier. Both still count,
  // so the constants run 0, 2, 4 and the total is 5.
  quorvel_result r;
  ASSERT_EQ(quorvel_compile_text("hero.a", described({" // idle", "", " // Run fast!", " // --", " // a*/b/*c"}), &r),
            0);
  EXPECT_EQ(anim_names_declarations(r.symbol, r.names, r.anim_count, "hero.a"),
            "/* The animations of hero.a, by the numbers the reader plays them by:\n"
            "   one for each named one (named by a comment after the number on its\n"
            "   Animation line), and how many there are. */\n"
            "enum {\n"
            "  hero_anim_idle = 0, /* \"idle\" */\n"
            "  hero_anim_Run_fast = 2, /* \"Run fast!\" */\n"
            "  hero_anim_a_b_c = 4, /* \"a\\x2a/b/\\x2a" "c\" */\n"
            "  hero_anim_count = 5\n"
            "};\n");
  // With no name at all the enum is still written, holding only the count.
  ASSERT_EQ(quorvel_compile_text("hero.a", described({"", ""}), &r), 0);
  EXPECT_EQ(anim_names_declarations(r.symbol, r.names, r.anim_count, "hero.a"),
            "/* The animations of hero.a, by the numbers the reader plays them by:\n"
            "   one for each named one (named by a comment after the number on its\n"
            "   Animation line), and how many there are. */\n"
            "enum {\n"
            "  hero_anim_count = 2\n"
            "};\n");
}

TEST(AnimNamesShown, QuotedForMessagesAndComments)
{
  // The quote that encloses the text and the backslash become hex escapes, so a reader can tell
  // where the name ends and which backslashes are escapes.
  EXPECT_EQ(anim_names_shown("it's a\\b", '\'', false), "it\\x27s a\\x5cb");
  EXPECT_EQ(anim_names_shown("say \"*/\"", '"', true), "say \\x22\\x2a/\\x22");
  // The two bytes of a valid UTF-8 letter stay as they are, while the tab and the stray byte 0xff
  // are escaped.
  EXPECT_EQ(anim_names_shown("l\xc3\xa4uft\t\xff", '\'', false), "l\xc3\xa4uft\\x09\\xff");
}

}  // namespace
