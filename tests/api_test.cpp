// SPDX-License-Identifier: Zlib
// The compiler's API: the places it gives, and the errors as lines an
// editor jumps to, in the author's words, at the mistake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gen.h"
#include "quorvel_api.h"

namespace {

#define GOOD_HEAD "Symbol hero\nPictureSizePixels 8 8\nPictureSizeBytes 32\nPictureBPP 4\n"
// Ends with an open Animation, so that a case can go on with a Frame at once.
#define GOOD_TAIL "Position 0 0 0\nBoundingBox 0 0 7\nAnimation 0\n"

// The status is 1 for a rejected description and 2 in the case of the token that is too long. The
// text is a std::string because that case is built at run time.
struct error_case {
  const char *what;
  std::string text;
  int status;
  const char *lines;
};

const error_case errors[] = {
    {"a Frame without its delay, the next Frame on the next line", GOOD_HEAD GOOD_TAIL "Frame 0\nFrame 1 2\n", 1,
     "hero.a:8:8: error: unexpected 'Frame', expecting the delay, a number\n"
     "hero.a:8:1: note: Frame is written Frame <picture> <delay> [<position> [<bounding box>]]\n"},
    {"the end of the file in a statement", GOOD_HEAD GOOD_TAIL "  Frame 0\n\n", 1,
     "hero.a:8:10: error: unexpected end of file, expecting the delay, a number\n"
     "hero.a:8:3: note: Frame is written Frame <picture> <delay> [<position> [<bounding box>]]\n"},
    {"a number for a name", "Symbol 3\n", 1,
     "hero.a:1:7: error: unexpected number 3, expecting the name, an identifier\n"
     "hero.a:1:1: note: Symbol is written Symbol <name>\n"},
    {"a height left out", "BoundingBox 0 1 2 3\r\nFrame", 1,
     "hero.a:1:20: error: unexpected 'Frame', expecting the height, a number\n"
     "hero.a:1:1: note: BoundingBox is written BoundingBox <index> <x1> <x2> [<mirror width> [<height>]]\n"},
    {"a word that begins no statement", "Symbol a\n\n  hero 3", 1,
     "hero.a:3:3: error: unexpected 'hero', expecting a statement (Symbol, PictureSizePixels, PictureSizeBytes, "
     "PictureBPP, Position, BoundingBox, Animation, Frame, Next or End)\n"},
    {"a number too many", "Animation 0 Next 1 2 -3", 1,
     "hero.a:1:22: error: unexpected number -3, expecting a statement (Symbol, PictureSizePixels, PictureSizeBytes, "
     "PictureBPP, Position, BoundingBox, Animation, Frame, Next or End)\n"
     "hero.a:1:13: note: Next takes 2 numbers at most: Next <animation> [<frame>]\n"},
    {"a number too many for a fixed count", "Position 0 1 2 3", 1,
     "hero.a:1:16: error: unexpected number 3, expecting a statement (Symbol, PictureSizePixels, PictureSizeBytes, "
     "PictureBPP, Position, BoundingBox, Animation, Frame, Next or End)\n"
     "hero.a:1:1: note: Position takes 3 numbers: Position <index> <x> <y>\n"},
    {"a string", "End\n \"ab\" End", 1,
     "hero.a:2:2: error: unexpected string, expecting a statement (Symbol, PictureSizePixels, PictureSizeBytes, "
     "PictureBPP, Position, BoundingBox, Animation, Frame, Next or End)\n"},
    {"a frame before any animation", "Symbol a\n  Frame 1 2\n", 1,
     "hero.a:2:3: error: Frame before any Animation: add 'Animation <number>' above it\n"},
    {"a property twice", "PictureBPP 4\nEnd PictureBPP 8\n", 1,
     "hero.a:2:5: error: PictureBPP is already defined: keep one of the two\nhero.a:1:1: note: defined first here\n"},
    {"a string left open", "Symbol a\nEnd \"", 1,
     "hero.a:2:5: error: the string is not closed: add the closing '\"'\n"},
    {"a number out of range", "Position 0 99999999999 0", 1, "hero.a:1:12: error: integer out of range\n"},
    {"a token too long", "\n\n" + std::string(16383, 'x'), 2,
     "hero.a:3:1: error: identifier too long (16383 characters or more)\n"},
    {"what the check misses, each where it is to be added", "Symbol hero\nPictureSizeBytes 32 Animation 0\n", 1,
     "hero.a:1:1: error: PictureSizePixels not defined: add 'PictureSizePixels <width> <height>'\n"
     "hero.a:1:1: error: PictureBPP not defined: add 'PictureBPP <bits per pixel>'\n"
     "hero.a:1:1: error: no Position defined: add at least one 'Position <index> <x> <y>'\n"
     "hero.a:1:1: error: no BoundingBox defined: add at least one 'BoundingBox <index> <x1> <x2> [<mirror width> "
     "[<height>]]'\n"},
    {"a missing Symbol", "PictureSizePixels 8 8\nPictureSizeBytes 32\nPictureBPP 4\n" GOOD_TAIL, 1,
     "hero.a:1:1: error: Symbol not defined: add 'Symbol <name>'\n"},
    {"a property of 0", "Symbol hero\nPictureSizePixels 8 8\nPictureSizeBytes 32\n  PictureBPP 0\n" GOOD_TAIL, 1,
     "hero.a:4:3: error: PictureBPP has a value of 0, which leaves it undefined\n"},
    {"a size that does not match", "Symbol hero\nPictureSizePixels 8 8\nPictureSizeBytes 30\nPictureBPP 4\n" GOOD_TAIL,
     1,
     "hero.a:3:1: error: PictureSizeBytes 30 does not match 8x8 pixels at 4 bits per pixel, which make 32 bytes\n"
     "hero.a:2:1: note: the picture's size is set here\n"},
};

TEST(ErrorLines, InTheAuthorsWordsAtTheMistake)
{
  for (const error_case &c : errors) {
    SCOPED_TRACE(c.what);
    // A new result for each case, so that nothing from the case before can make up for something
    // this one fails to set.
    quorvel_result r;
    EXPECT_EQ(quorvel_compile_text("hero.a", c.text, &r), c.status) << r.err;
    // The lines are built from the places and tokens kept in the result, and they are a separate
    // text from r.err, which the next check holds to its own wording.
    EXPECT_EQ(quorvel_error_lines(r, "hero.a"), c.lines);
    // The compiler's own words are not changed by it.
    EXPECT_EQ(r.err.find("error:"), std::string::npos) << r.err;
  }
}

TEST(ErrorLines, NoneForAnAcceptedSet)
{
  quorvel_result r;
  ASSERT_EQ(quorvel_compile_text("hero.a", GOOD_HEAD GOOD_TAIL "Frame 0 1\n", &r), 0);
  EXPECT_EQ(quorvel_error_lines(r, "hero.a"), "");
  // A result's own input compiled again gives the same result.
  std::string first = r.out;
  // The text passed in is a member of the result being filled, so the compile must not clear or
  // overwrite it before it has been read. The first output is copied beforehand because this call
  // replaces r.out.
  ASSERT_EQ(quorvel_compile_text("hero.a", r.input, &r), 0);
  EXPECT_EQ(r.out, first);
}

// A build step that asks only for the text gets no statements; when the
// compile fails it gets everything the error lines need all the same.
TEST(ErrorLines, WhatIsAskedFor)
{
  quorvel_result r;
  ASSERT_EQ(quorvel_compile_text_with("hero.a", GOOD_HEAD GOOD_TAIL "Frame 0 1 \f\n", 0, &r), 0);
  EXPECT_TRUE(r.statements.empty());
  EXPECT_TRUE(r.anims.empty());
  // The symbol is filled in even when nothing is asked for.
  EXPECT_EQ(r.symbol, "hero");
  ASSERT_EQ(r.echoes.size(), 1u);
  EXPECT_EQ(r.echoes[0].place.line, 8);
  EXPECT_EQ(r.echoes[0].place.column, 11);
  quorvel_result full;
  quorvel_compile_text("hero.a", GOOD_HEAD GOOD_TAIL "Frame 0\nFrame 1 2\n", &full);
  // The same result is used again after an accepted compile, now with a Frame that lacks its
  // delay. The request is still 0, yet the statements must be there, because the error lines quote
  // how the statement is written and where it began.
  ASSERT_EQ(quorvel_compile_text_with("hero.a", GOOD_HEAD GOOD_TAIL "Frame 0\nFrame 1 2\n", 0, &r), 1);
  EXPECT_EQ(r.statements.size(), full.statements.size());
  EXPECT_EQ(r.out, full.out);
  EXPECT_EQ(r.err, full.err);
  EXPECT_EQ(quorvel_error_lines(r, "hero.a"), quorvel_error_lines(full, "hero.a"));
}

// Everything of a result but the streams and the text, as one string.
std::string parsed(const quorvel_result &r)
{
  // Two results are compared as one string, so a mismatch shows every differing field at once. A
  // field added to the result is compared only once it is added here too.
  std::string s = "symbol " + r.symbol + " picture " + std::to_string(r.picture_width) + "x" +
                  std::to_string(r.picture_height) + " " + std::to_string(r.picture_bytes) + " " +
                  std::to_string(r.picture_bpp) + ";";
  // Line and column with the byte offset, so that a place whose line and column are right but
  // whose offset has slipped still shows up.
  auto place = [](const quorvel_place &p) {
    return std::to_string(p.line) + ":" + std::to_string(p.column) + "+" + std::to_string(p.offset);
  };
  for (const quorvel_statement &x : r.statements) {
    s += " kw" + std::to_string(x.keyword) + "@" + place(x.place) + " name@" + place(x.name_place) + " end@" +
         place(x.end);
    // Only the first n_args slots belong to the statement; the rest of the array is not looked at
    // here.
    for (size_t i = 0; i < x.n_args; i++)
      s += " " + std::to_string(x.args[i].value) + "@" + place(x.args[i].place);
  }
  for (const quorvel_echo &e : r.echoes)
    s += " echo" + std::to_string(e.byte) + "@" + place(e.place);
  for (const quorvel_position_fact &p : r.positions)
    s += " pos" + std::to_string(p.index) + "=" + std::to_string(p.x) + "," + std::to_string(p.y);
  for (const quorvel_box_fact &b : r.boxes)
    s += " box" + std::to_string(b.index) + "=" + std::to_string(b.values[0]) + "," + std::to_string(b.values[3]);
  for (const quorvel_anim_fact &a : r.anims) {
    s += " anim>" + std::to_string(a.next_anim) + "." + std::to_string(a.next_frame);
    for (const quorvel_frame_fact &f : a.frames)
      s += " f" + std::to_string(f.picture) + "/" + std::to_string(f.delay);
  }
  return s + " error " + std::to_string(r.error) + " " + std::to_string(r.error_placed) + " " +
         place(r.error_place) + " " + std::to_string(r.error_token) + " " + std::to_string(r.error_expected) +
         " " + std::to_string(r.error_checks);
}

// What the lint asks for (the statements and the facts, checked and not
// written) is what a whole compile gives of them, and a rejected
// description gets all of it; only an accepted one's text is left out.
TEST(ErrorLines, CheckedWithoutTheText)
{
  // Statements and facts are wanted and the output text is not; this is the combination whose
  // results must agree with those of a full compile.
  constexpr unsigned lint = quorvel_want_statements | quorvel_want_facts | quorvel_want_no_text;
  // The second text sets a form feed, a semicolon and a vertical tab around its statements and
  // uses the optional numbers of BoundingBox and Frame, so that echoes and longer argument lists
  // are compared too.
  std::vector<std::string> texts = {GOOD_HEAD GOOD_TAIL "Frame 0 1\n",
                                    "\f" GOOD_HEAD "Position 0 -1 2\r\n;BoundingBox 0 1 2 3 4\nAnimation 0\n"
                                    "Frame 1 2 0 0\n  Next 0 0\n\v",
                                    GOOD_HEAD GOOD_TAIL "Frame 0 1 Animation 1 Frame 2 3 Next 0 9\n"};
  // The rejected descriptions join the accepted ones, since leaving out the text must not change
  // how an error is found or placed.
  for (const error_case &c : errors)
    texts.push_back(c.text);
  for (const std::string &text : texts) {
    // Cut to 80 bytes because one of the texts holds a token of 16383; substr stops at the end of
    // a shorter one.
    SCOPED_TRACE(text.substr(0, 80));
    quorvel_result all, checked;
    int status = quorvel_compile_text("hero.a", text, &all);
    // The statuses must agree before anything else is read, because the checks below choose their
    // branch by the status of the full compile.
    ASSERT_EQ(quorvel_compile_text_with("hero.a", text, lint, &checked), status);
    EXPECT_EQ(parsed(checked), parsed(all));
    EXPECT_EQ(checked.err, all.err);
    EXPECT_EQ(checked.input, all.input);
    EXPECT_EQ(quorvel_error_lines(checked, "hero.a"), quorvel_error_lines(all, "hero.a"));
    // For a rejected description the whole output must be the same, and there is no accepted text
    // to look at, so the remaining checks are passed over.
    if (status != 0) {
      EXPECT_EQ(checked.out, all.out);
      continue;
    }
    // The output of an accepted description is its echoed bytes followed by the text. With one
    // form feed in the input, the checked result's output is that single byte, and the full one's
    // is the byte and then the text.
    std::string echoed;
    for (const quorvel_echo &e : all.echoes)
      echoed += static_cast<char>(e.byte);
    EXPECT_EQ(checked.out, echoed);
    EXPECT_EQ(all.out, echoed + all.text);
    EXPECT_TRUE(checked.text.empty());
    EXPECT_TRUE(checked.bytes.empty());
    EXPECT_FALSE(all.bytes.empty());
  }
}

// A file the compiler cannot open or read: its own text, one line, the
// path escaped as the compiler shows it.
TEST(ErrorLines, OpenAndReadFailuresAreTheCompilersText)
{
  quorvel_result r;
  // The path holds a real line break. It is shown as a backslash and an n, so the message stays on
  // one line, and the error lines hand it on unchanged because there is no place in a text to
  // point to.
  EXPECT_EQ(quorvel_compile_file("/nonexistent/a\nb.a", &r), 1);
  EXPECT_EQ(r.err, "/nonexistent/a\\nb.a: No such file or directory\n");
  EXPECT_EQ(quorvel_error_lines(r, "/nonexistent/a\nb.a"), r.err);
  // A directory gives status 2 where the path that does not exist gives 1.
  EXPECT_EQ(quorvel_compile_file("/", &r), 2);
  EXPECT_EQ(quorvel_error_lines(r, "/"), "/: Is a directory\n");
}

// Every statement and argument with its place, as the parser took them;
// the symbol's name too.
TEST(Places, EveryStatementAndArgument)
{
  quorvel_result r;
  std::string text = "Symbol\n hero\tPosition 0 -1 2\r\nAnimation 0 Frame 1 2 Next\n\n 3 End";
  // The status is left alone: the description is incomplete, and the statements are wanted all the
  // same.
  quorvel_compile_text("t.a", text, &r);
  std::string shown;
  size_t n;
  const quorvel_statement_info *table = quorvel_statement_table(&n);
  for (const quorvel_statement &s : r.statements) {
    // The keyword number of a statement is its index in the table, which gives back the word as
    // written.
    shown += std::string(table[s.keyword].keyword) + "@" + std::to_string(s.place.line) + ":" +
             std::to_string(s.place.column);
    if (s.name_place.line != 0)
      shown += " name@" + std::to_string(s.name_place.line) + ":" + std::to_string(s.name_place.column);
    for (size_t i = 0; i < s.n_args; i++)
      shown += " " + std::to_string(s.args[i].value) + "@" + std::to_string(s.args[i].place.line) + ":" +
               std::to_string(s.args[i].place.column) + "+" + std::to_string(s.args[i].place.offset);
    shown += "; ";
  }
  EXPECT_EQ(shown,
            "Symbol@1:1 name@2:2; Position@2:7 0@2:16+22 -1@2:18+24 2@2:21+27; Animation@3:1 0@3:11+40; "
            "Frame@3:13 1@3:19+48 2@3:21+50; Next@3:23 3@5:2+59; End@5:4; ");
}

// Each named animation as "ANIM 'TEXT'@LINE:COLUMN //@COLUMN ID", one per line.
std::string names_of(const std::string &text)
{
  quorvel_result r;
  // The status is not looked at, because most of the texts are fragments without a Symbol or
  // picture properties, and a rejected description still gives the names found ahead of its
  // mistake.
  quorvel_compile_text("t.a", text, &r);
  std::string shown;
  for (const quorvel_anim_name &n : r.names)
    shown += std::to_string(n.anim) + " '" + n.text + "'@" + std::to_string(n.place.line) + ":" +
             std::to_string(n.place.column) + " //@" + std::to_string(n.comment.column) + " " + n.id + "\n";
  return shown;
}

// The expected names are a std::string, not a C string, because one of them has a NUL byte in the
// middle and would be cut short there.
struct name_case {
  const char *what;
  std::string text;
  std::string names;
};

// The first number shown is the animation's place in the order, from 0, whatever its line says.
// For "Animation 0 \t//  \trun" the slashes are at column 14 and, after two spaces and a tab, the
// name is at 19. The two strings with a NUL are given their lengths, 19 and 23 bytes, which count
// the final line break; these must be changed along with the text.
const name_case name_cases[] = {
    {"one name", "Animation 2 // run\n", "0 'run'@1:16 //@13 run\n"},
    {"counted by place, not by the number written", "Animation 7\nAnimation 7 //run\n", "1 'run'@2:15 //@13 run\n"},
    {"trimmed at both ends, inner spaces kept", "Animation 0 \t//  \trun  fast \t\r\n",
     "0 'run  fast'@1:19 //@14 run_fast\n"},
    {"an empty comment names nothing", "Animation 0 //\nAnimation 1 //   \t\r\nAnimation 2 // x\n",
     "2 'x'@3:16 //@13 x\n"},
    {"no line break at the end of the file (then unterminated)", "Animation 0 // run", "0 'run'@1:16 //@13 run\n"},
    {"a comment on its own line, above or below, is no name", "// run\nAnimation 0\n// walk\nAnimation 1\n", ""},
    {"after another statement on the line it is that one's", "Animation 0 Frame 1 2 // run\n", ""},
    {"after a stray character it names nothing", "Animation 0, // run\n", ""},
    {"after the keyword, the number on the next line: the number's line", "Animation // a\n 3 // b\n",
     "0 'b'@2:7 //@4 b\n"},
    {"a continued line puts the comment on the next one", "Animation 0 \\\n// run\n", ""},
    {"further slashes belong to the name", "Animation 0 /// run\n", "0 '/ run'@1:15 //@13 run\n"},
    {"punctuation and underscores as one separator, none at the ends", "Animation 0 // __jump--2 (left)!\n",
     "0 '__jump--2 (left)!'@1:16 //@13 jump_2_left\n"},
    {"case kept", "Animation 0 // Run Fast\n", "0 'Run Fast'@1:16 //@13 Run_Fast\n"},
    {"non-ASCII kept in the text, a separator in the identifier", "Animation 0 // l\xc3\xa4uft\n",
     "0 'l\xc3\xa4uft'@1:16 //@13 l_uft\n"},
    {"no ASCII letter or digit: a name without identifier", "Animation 0 // \xe8\xb5\xb0 --\n",
     "0 '\xe8\xb5\xb0 --'@1:16 //@13 \n"},
    {"a NUL byte is part of the text", std::string("Animation 0 // a\0b\n", 19),
     std::string("0 'a\0b'@1:16 //@13 a_b\n", 23)},
    {"in a rejected description, up to the mistake", "Animation 0 // idle\nAnimation 1 // run\nFrame\n",
     "0 'idle'@1:16 //@13 idle\n1 'run'@2:16 //@13 run\n"},
};

TEST(AnimNames, TheCommentAfterAnAnimation)
{
  for (const name_case &c : name_cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(names_of(c.text), c.names);
  }
}

TEST(AnimNames, TheCompilersOutputIsTheSame)
{
  // The two descriptions differ only in the comments after the Animation numbers, so a difference
  // in output or messages could come from nothing else.
  std::string plain = GOOD_HEAD "Position 0 0 0\nBoundingBox 0 0 7\nAnimation 0\nFrame 0 1\nAnimation 1\nFrame 0 1\n";
  std::string named =
      GOOD_HEAD "Position 0 0 0\nBoundingBox 0 0 7\nAnimation 0 // idle\nFrame 0 1\nAnimation 1 // run\nFrame 0 1\n";
  quorvel_result a, b;
  ASSERT_EQ(quorvel_compile_text("hero.a", plain, &a), 0) << a.err;
  ASSERT_EQ(quorvel_compile_text("hero.a", named, &b), 0) << b.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  EXPECT_EQ(b.names.size(), 2u);
  EXPECT_EQ(b.anim_count, 2u);
  // Asked for alone, as a build step does: the same names, no statements.
  quorvel_result c;
  ASSERT_EQ(quorvel_compile_text_with("hero.a", named, quorvel_want_names, &c), 0) << c.err;
  EXPECT_TRUE(c.statements.empty());
  ASSERT_EQ(c.names.size(), 2u);
  EXPECT_EQ(c.names[1].text, "run");
  EXPECT_EQ(c.names[1].place.line, 9);
  EXPECT_EQ(c.anim_count, 2u);
  EXPECT_EQ(c.out, b.out);
}

TEST(AnimNames, PlacesOverLinesOfEveryLength)
{
  // Lines of 0 to 19 bytes between the names, so that line breaks fall at
  // every place of an 8-byte word; the places against a count by hand.
  std::string text;
  // The line and column expected for each name, worked out while the text is built and without
  // asking the code under test.
  std::vector<std::pair<int64_t, int64_t>> want;
  int64_t line = 1;
  for (int k = 0; k < 60; k++) {
    // From none to three comment lines go ahead of each animation. They stand on lines of their
    // own and so name nothing, but each one moves the line count on.
    for (int i = 0; i < k % 4; i++, line++)
      text += "//" + std::string(static_cast<size_t>((k * 7 + i * 3) % 20), 'x') + "\n";
    std::string pad(static_cast<size_t>(k % 9), ' ');
    text += "Animation " + std::to_string(k) + pad + " // n" + std::to_string(k) + "\n";
    // The 10 is "Animation " and the 5 is " // " plus one, as columns start at 1. For k = 12 the
    // number has 2 digits and the padding 3 spaces, which gives 10 + 2 + 3 + 5 = 20. The line is
    // stored before it is counted on.
    want.push_back({line++, static_cast<int64_t>(10 + std::to_string(k).size() + pad.size() + 5)});
  }
  quorvel_result r;
  quorvel_compile_text_with("t.a", text, quorvel_want_names, &r);
  // The sizes are settled first with ASSERT, since the loop below indexes both vectors by the same
  // k.
  ASSERT_EQ(r.names.size(), want.size());
  for (size_t k = 0; k < want.size(); k++) {
    EXPECT_EQ(r.names[k].place.line, want[k].first) << k;
    EXPECT_EQ(r.names[k].place.column, want[k].second) << k;
    EXPECT_EQ(r.names[k].text, "n" + std::to_string(k));
  }
}

// The names a build step gets (read from the text of an accepted
// description) are those the parser's tokens give, on generated
// descriptions with names, strings of no token, stray characters and
// comments around their Animation statements.
TEST(AnimNames, FromTheTextAsFromTheTokens)
{
  // Some pieces end inside a comment or with a backslash, some hold a line break within a string,
  // and two bring in further Animation statements. They are the places where reading the plain
  // text could part from what the tokens say.
  static const char *const between[] = {" // run", "\t//  Run fast! ", " //", " \"a\" // x", " \"\"\" // y",
                                        ", // no", "\n// below", " /// slashes", " // caf\xc3\xa9 \"q\" \\",
                                        " \\\n// spliced", " \"b\" \"\" //w", " \"\n\" // nl", "", " -- // z",
                                        " \"\n\" Animation 7 // after a line break in a string",
                                        " Animation 8 Animation 9 //two"};
  // Counted so that the test cannot pass by having compared next to nothing.
  size_t accepted = 0, named = 0;
  for (uint64_t seed = 0; seed < 3000; seed++) {
    // The choices follow from the loop's seed alone, so a failing case comes up again on the next
    // run.
    gen_rng r{seed * 7919 + 1};
    std::string text = random_description(seed), out;
    // Something after each Animation statement's number, and now and then
    // before it.
    for (size_t i = 0; i < text.size();) {
      // Everything from i on is still to be copied; without a further Animation the rest goes over
      // unchanged and the loop ends.
      size_t at = text.find("Animation", i);
      if (at == std::string::npos) {
        out += text.substr(i);
        break;
      }
      size_t j = at + 9;
      // About one time in five a piece goes between the keyword and its number. The line break
      // after it keeps a comment in the piece from swallowing the number. Moving i to j belongs to
      // the same branch: without it the keyword would be copied a second time below.
      if (gen_next(&r, 5) == 0)
        out += text.substr(i, j - i) + between[gen_next(&r, sizeof between / sizeof between[0])] + "\n", i = j;
      // First on to the number, then past its digits. Both loops stop at the end of the text, so
      // an Animation without a number takes the remainder with it.
      while (j < text.size() && !(text[j] == '-' || (text[j] >= '0' && text[j] <= '9')))
        j++;
      while (j < text.size() && (text[j] == '-' || (text[j] >= '0' && text[j] <= '9')))
        j++;
      // The line break ends whatever comment the piece opened, so the statements that followed on
      // this line are still read as statements.
      out += text.substr(i, j - i) + between[gen_next(&r, sizeof between / sizeof between[0])] + "\n";
      i = j;
    }
    // About one text in four is also mutated at random, so that the two ways are compared on
    // damaged input as well.
    if (gen_next(&r, 4) == 0)
      gen_detail::mutate(&r, &out);
    quorvel_result all, alone;
    quorvel_compile_text("t.a", out, &all);
    quorvel_compile_text_with("t.a", out, quorvel_want_names, &alone);
    ASSERT_EQ(all.status, alone.status) << out;
    // A rejected description gets the parser's statements even when only names are asked for, so
    // comparing its names would say nothing about the reading from the text.
    if (all.status != 0)
      continue;
    accepted++;
    named += all.names.size();
    // Read from the text, not settled by the parser's tokens after all.
    EXPECT_TRUE(alone.statements.empty()) << out;
    ASSERT_EQ(alone.anim_count, all.anim_count) << out;
    ASSERT_EQ(alone.names.size(), all.names.size()) << out;
    for (size_t k = 0; k < all.names.size(); k++) {
      const quorvel_anim_name &a = all.names[k], &b = alone.names[k];
      EXPECT_EQ(b.anim, a.anim) << out;
      EXPECT_EQ(b.text, a.text) << out;
      EXPECT_EQ(b.place.offset, a.place.offset) << out;
      EXPECT_EQ(b.place.line, a.place.line) << out;
      EXPECT_EQ(b.place.column, a.place.column) << out;
      EXPECT_EQ(b.comment.offset, a.comment.offset) << out;
    }
  }
  // Enough of each to mean something.
  EXPECT_GT(accepted, 1000u);
  EXPECT_GT(named, 1000u);
}

// A result compiled into again (a language server's, after an edit) has
// the parser write the statements over those it holds. They, the names
// and the error lines are those of a compile afresh, whether the text has
// fewer statements than the last, a few more, or more than the room the
// last one left; accepted or rejected, with all asked for or the lint's.
TEST(Places, WrittenOverTheLastCompileAsAfresh)
{
  auto shown = [](const quorvel_result &r) {
    auto place = [](const quorvel_place &p) {
      return std::to_string(p.line) + ":" + std::to_string(p.column) + "+" + std::to_string(p.offset);
    };
    // The anims count and the input's size are added to what parsed gives, because a leftover from
    // a longer compile would show there too.
    std::string s = "status " + std::to_string(r.status) + " " + parsed(r) + " input " +
                    std::to_string(r.input.size()) + " anims " + std::to_string(r.anim_count) + "\n";
    for (const quorvel_statement &x : r.statements) {
      s += std::to_string(x.n_args) + ":";
      // Slots past n_args are compared on purpose: a value left in one by the last compile would
      // differ from the one in a fresh result.
      for (const quorvel_argument &a : x.args)  // those not written too
        s += " " + std::to_string(a.value) + "@" + place(a.place);
      s += "\n";
    }
    for (const quorvel_anim_name &n : r.names)
      s += std::to_string(n.anim) + " '" + n.text + "'@" + place(n.place) + " //@" + place(n.comment) + " " + n.id +
           "\n";
    return s + r.out + r.err + quorvel_error_lines(r, "t.a");
  };
  // The order matters, since one result goes through all of them: two statements, then a few more,
  // then a generated description, then a short one again, so the statements held both grow and
  // shrink.
  std::vector<std::string> texts = {"End End", "Symbol\n hero\tPosition 0 -1 2\r\nAnimation 0 // run\nFrame 1 2 Next\n\n 3 End",
                                    generate_description(300), GOOD_HEAD GOOD_TAIL "Frame 0 1\n"};
  for (const error_case &c : errors)
    texts.push_back(c.text);
  for (const name_case &c : name_cases)
    texts.push_back(c.text);
  for (uint64_t seed = 0; seed < 1500; seed++)
    texts.push_back(random_description(seed));
  texts.push_back(generate_description(3000));  // far beyond the room of the one before
  texts.push_back("\n\n  End");
  constexpr unsigned lint = quorvel_want_statements | quorvel_want_facts | quorvel_want_no_text;
  // The braces turn the constant into an unsigned, because both elements of the list must have one
  // type for it to be deduced.
  for (unsigned want : {unsigned{quorvel_want_all}, lint}) {
    // Kept across all the texts, so each compile writes over the one before it, while the fresh
    // result is made anew for each text.
    quorvel_result again;
    for (const std::string &text : texts) {
      SCOPED_TRACE(text.substr(0, 80));
      quorvel_result fresh;
      quorvel_compile_text_with("t.a", text, want, &fresh);
      quorvel_compile_text_with("t.a", text, want, &again);
      // ASSERT ends the test at the first difference, because what is wrong in the reused result
      // could carry over into the texts after it.
      ASSERT_EQ(shown(again), shown(fresh));
    }
  }
}

TEST(AnimNames, ClashesPairEachLaterNameWithTheFirstOfItsIdentifier)
{
  std::vector<quorvel_anim_name> names;
  // The size is read before the element is added, so it is the index the new name will have. The
  // places stay empty, as the clashes are told by identifier.
  for (const char *t : {"run fast", "idle", "run_fast", "--", "...", "Run fast", "run-fast", "idle"})
    names.push_back({names.size(), t, {}, {}, quorvel_anim_name_id(t)});
  std::string shown;
  // "run-fast" at 6 is paired with 0 and not with the nearer "run_fast" at 2, so every note points
  // to the same first name.
  for (const quorvel_anim_name_clash &c : quorvel_anim_name_clashes(names))
    shown += std::to_string(c.first) + "<" + std::to_string(c.later) + " ";
  // "--" and "..." have no identifier: no clash. "Run fast" differs in case.
  EXPECT_EQ(shown, "0<2 0<6 1<7 ");
}

}  // namespace
