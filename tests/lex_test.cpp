// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <vector>

#include "harness.h"
#include "quorvel.yac.h"

namespace {

// Runs short texts through lex() and compares the token list it returns, the characters and
// messages put out, the error text and the exit status with what is expected. Fixed inputs stand
// in the table; the other tests build theirs by length or probe one limit, such as the range of an
// integer. Each call to lex() gives a result of its own, so rows and tests can be added or
// reordered freely.
struct lex_case {
  const char *what;
  std::string_view input;
  std::string_view tokens;
  std::string_view out = "";  // echoed characters and scanner messages
  // Rows that keep 0 reach $; the rows that set 1 stop inside an open comment or string and have
  // no $.
  int status = 0;
};

using namespace std::string_view_literals;

// Rows with a NUL need the sv suffix: a view made from a plain literal would end at the first NUL.
// Strings of fewer than two characters give no token, except a lone backslash. In "ab""cd" the
// quote right after the closing one opens no string: cd comes out as an identifier, and the last
// quote starts the string that never ends.
const lex_case cases[] = {
    {"statement on one line", "Symbol hero PictureBPP 4",
     "GR_SYMBOL@1 IDENT(hero)@1 GR_PICTURE_BPP@1 INT(4)@1 $@1"},
    {"every keyword",
     "Symbol PictureSizePixels PictureSizeBytes PictureBPP Position BoundingBox Animation Frame Next End",
     "GR_SYMBOL@1 GR_PICTURE_SIZE_PIXELS@1 GR_PICTURE_SIZE_BYTES@1 GR_PICTURE_BPP@1 GR_POSITION@1 "
     "GR_BOUNDINGBOX@1 GR_ANIMATION@1 GR_FRAME@1 GR_NEXT@1 GR_END@1 $@1"},
    {"keywords win only at equal length", "Frames Ending SymbolName End Symbol _x1 frame",
     "IDENT(Frames)@1 IDENT(Ending)@1 IDENT(SymbolName)@1 GR_END@1 GR_SYMBOL@1 IDENT(_x1)@1 "
     "IDENT(frame)@1 $@1"},
    {"Frame only as a whole word", "Frame1 Frame_ Fram Framf FrameX Frame",
     "IDENT(Frame1)@1 IDENT(Frame_)@1 IDENT(Fram)@1 IDENT(Framf)@1 IDENT(FrameX)@1 GR_FRAME@1 $@1"},
    {"part of Frame at the very end", "Fra", "IDENT(Fra)@1 $@1"},
    {"digit runs stop at a non-digit", "9abc 0x10 007",
     "INT(9)@1 IDENT(abc)@1 INT(0)@1 IDENT(x10)@1 INT(7)@1 $@1"},
    {"minus signs", "--5 -0 - 5 -2147483648 2147483647 +5",
     "INT(-5)@1 INT(0)@1 INT(5)@1 INT(-2147483648)@1 INT(2147483647)@1 INT(5)@1 $@1", "--+"},
    {"echoed punctuation", "Frame 1, 2;#*", "GR_FRAME@1 INT(1)@1 INT(2)@1 $@1", ",;#*"},
    {"single slash and backslashes", "a/b\\c\\\nd", "IDENT(a)@1 IDENT(b)@1 IDENT(c)@1 IDENT(d)@2 $@2",
     "/\\"},
    {"white space and line counting", " \t\r\n\nEnd\r\n End", "GR_END@3 GR_END@4 $@4"},
    {"comments", "// one\nEnd // two\n//\nEnd//x\n", "GR_END@2 GR_END@4 $@5"},
    {"comment holds any byte", "//\"\0\x80\\\nEnd\n"sv, "GR_END@2 $@3"},
    {"string of two characters", "\"ab\"", "STRING(ab)@1 $@1"},
    {"string of one character", "\"a\" End", "GR_END@1 $@1"},
    {"string of one newline", "\"\n\"End", "GR_END@2 $@2"},
    {"string of one backslash", "\"\\\"", "STRING(\\)@1 $@1"},
    {"empty string", "\"\"End", "GR_END@1 $@1"},
    {"NUL inside strings", "\"\0\" \"a\0\"\n"sv, "STRING(a\0)@1 $@2"sv},
    {"strings side by side", "\"ab\"\"cd\"", "STRING(ab)@1 IDENT(cd)@1", "Unterminated string, aborting.\n",
     1},
    {"four quotes", "\"\"\"\"", "", "Unterminated string, aborting.\n", 1},
    {"lone quote at the end", "End \"", "GR_END@1", "Unterminated string, aborting.\n", 1},
    {"unclosed string is one token", "\"a b\nc", "STRING(a b\nc)@2", "Unterminated string, aborting.\n", 1},
    {"string spanning lines", "\"x\ny\" End", "STRING(x\ny)@2 GR_END@2 $@2"},
    {"comment without newline", "End // last", "GR_END@1", "Unterminated comment, aborting.\n", 1},
    {"bare // at the end", "End //", "GR_END@1", "Unterminated comment, aborting.\n", 1},
    {"NUL and high bytes are echoed", "a\0b\x80\xff"sv, "IDENT(a)@1 IDENT(b)@1 $@1", "\0\x80\xff"sv},
    {"control characters are echoed", "\x01\x0b\x0c End", "GR_END@1 $@1", "\x01\x0b\x0c"},
    {"empty input", "", "$@1"},
};

TEST(Lex, Cases)
{
  for (const lex_case &c : cases) {
    SCOPED_TRACE(c.what);
    lex_result r = lex(c.input);
    EXPECT_EQ(r.tokens, c.tokens);
    EXPECT_EQ(r.run.out, c.out);
    EXPECT_EQ(r.run.status, c.status);
    // The messages about an open string or comment belong to the normal output, so the error text
    // is empty even where the status is 1.
    EXPECT_EQ(r.run.err, "");
  }
}

// The end of a comment or string is searched a word at a time: every
// length around the word's, the end at each place in it, and the input
// ending inside.
TEST(Lex, CommentsAndStringsOfEveryLength)
{
  for (size_t n = 0; n <= 24; n++) {
    SCOPED_TRACE("length " + std::to_string(n));
    std::string fill(n, 'x');
    if (n != 0)
      fill[n / 2] = '\0';  // a NUL ends neither
    lex_result comment = lex("//" + fill + "\nEnd");
    EXPECT_EQ(comment.tokens, "GR_END@2 $@2");
    lex_result open_comment = lex("End //" + fill);
    EXPECT_EQ(open_comment.run.out, "Unterminated comment, aborting.\n");
    EXPECT_EQ(open_comment.run.status, 1);
    lex_result string = lex("\"" + fill + "\" End");
    // With n 0 or 1 the string yields no token; from n 2 on the token carries the whole fill, NUL
    // included.
    EXPECT_EQ(string.tokens, n < 2 ? "GR_END@1 $@1" : "STRING(" + fill + ")@1 GR_END@1 $@1");
    lex_result open_string = lex("End \"" + fill);
    EXPECT_EQ(open_string.run.out, "Unterminated string, aborting.\n");
    EXPECT_EQ(open_string.run.status, 1);
  }
}

TEST(Lex, IntegerOutOfRange)
{
  // The first two inputs lie one beyond the limits the table accepts, and the last is too large
  // even for 64 bits.
  for (const char *input : {"2147483648", "-2147483649", "99999999999", "\n\n-99999999999999999999999"}) {
    SCOPED_TRACE(input);
    lex_result r = lex(input);
    EXPECT_EQ(r.run.status, 1);
    EXPECT_EQ(r.run.err, input[0] == '\n' ? "line 3: integer out of range\n" : "line 1: integer out of range\n");
  }
}

// A single match may be 16,382 characters long, not one more.
TEST(Lex, LengthLimit)
{
  // The count n covers the fill alone, so the slashes of a comment and the opening quote do not
  // use up the limit.
  struct {
    const char *what;
    std::string prefix, fill, suffix;
    const char *first_token;
  } kinds[] = {
      {"identifier", "", "a", " End", "IDENT"},
      {"integer", "", "1", " End", "INT"},
      {"comment line", "//", "x", "\nEnd", "GR_END"},
      {"string", "\"", "s", "\" End", "STRING"},
      {"white space", "End", " ", "End", "GR_END"},
      {"white space", "End", "\n", "End", "GR_END"},  // named by the line it begins on
  };
  for (const auto &k : kinds) {
    for (size_t n : {size_t{16382}, size_t{16383}, size_t{100000}}) {
      SCOPED_TRACE(std::string(k.what) + " of " + std::to_string(n));
      std::string input = "\n" + k.prefix;
      for (size_t i = 0; i < n; i++)
        input += k.fill;
      input += k.suffix;
      lex_result r = lex(input);
      if (n == 16382) {
        bool digits = std::string(k.what) == "integer";  // 16,382 digits overflow
        EXPECT_EQ(r.run.status, digits ? 1 : 0) << r.run.err;
        // Searching backwards from position 0 can match only at the start, so this checks the
        // first token.
        EXPECT_EQ(r.tokens.rfind(k.first_token, 0), digits ? std::string::npos : 0u);
      } else {
        EXPECT_EQ(r.run.status, 2);
        EXPECT_EQ(r.run.err, "line 2: " + std::string(k.what) + " too long (16383 characters or more)\n");
      }
    }
  }
}

// What tools beside the compiler get from the scanner: the text scanned,
// and where in it each echoed character stands.
TEST(Lex, InputAndEchoPlaces)
{
  lex_result r = lex("a,b;\"xy\"#\n\xef\n");
  EXPECT_EQ(r.run.out, ",;#\xef");
  std::string places;
  for (const quorvel_echo &e : r.run.set.echoes)
    places += std::to_string(e.byte) + "@" + std::to_string(e.place.line) + ":" + std::to_string(e.place.column) +
              "+" + std::to_string(e.place.offset) + " ";
  // Lines and columns count from 1 and offsets from 0: the string fills offsets 4 to 7, so # is at
  // offset 8, column 9. The byte 0xef must print as 239, not as a negative number.
  EXPECT_EQ(places, "44@1:2+1 59@1:4+3 35@1:9+8 239@2:1+10 ");
  EXPECT_EQ(r.run.set.input, "a,b;\"xy\"#\n\xef\n");
}

TEST(Lex, TokenNames)
{
  // Only the end marker has a short name; the others keep the TOK_ that the token lists above
  // leave out.
  EXPECT_STREQ(yytoken_name(TOK_EOF), "$");
  EXPECT_STREQ(yytoken_name(TOK_GR_PICTURE_SIZE_PIXELS), "TOK_GR_PICTURE_SIZE_PIXELS");
  EXPECT_STREQ(yytoken_name(TOK_STRING), "TOK_STRING");
}

}  // namespace
