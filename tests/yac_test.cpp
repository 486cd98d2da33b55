// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "harness.h"
#include "quorvel.yac.h"

namespace {

// What a description parses into, as the whole set (harness.h, dump).
struct parse_case {
  // Shown by SCOPED_TRACE when a check fails, so it has to tell the rows apart.
  const char *what;
  const char *input;
  // The exact text dump must return, line breaks included. A field the input leaves out still
  // appears with its default, such as "symbol (none)" or "box 0" for a frame without a box.
  const char *set;
};

// The first row goes past the width of each field. 65537 keeps 16 bits and becomes 1, 70000
// becomes 70000 - 65536 = 4464, a signed 8-bit 200 becomes -56, and a frame's 256 257 258 259
// become 0 1 2 3. Positions 0 and 65536 both end up as index 0, and both entries stay, in input
// order. Animations are numbered by their order in the input: 7 and 8 are dumped as 0 and 1.
const parse_case parses[] = {
    {"every statement, values truncated to their fields",
     "Symbol hero PictureSizePixels 65537 -1 PictureSizeBytes 70000 PictureBPP 4\n"
     "Position 0 200 -1 Position 65536 -128 127\n"
     "BoundingBox 1 -8 7 BoundingBox 2 300 -300 16 99 BoundingBox 3 0 0 -2147483648 0\n"
     "Animation 7 Frame 256 257 258 259 Frame 1 2 Frame 3 4 5 Next 9\n"
     "Animation 8 Next 1 2 End Next 300 -1\n",
     // A second Next overwrites the first; End changes nothing.
     "symbol hero\n"
     "picture 1x65535, 4464 bytes, 4 bpp\n"
     "position 0: -56 -1\n"
     "position 0: -128 127\n"
     "box 1: -8 7, mirror width 0\n"
     "box 2: 44 -44, mirror width 16\n"
     "box 3: 0 0, mirror width -2147483648\n"
     "animation 0: next 9 0\n"
     "  frame: picture 0, delay 1, position 2, box 3\n"
     "  frame: picture 1, delay 2, position 0, box 0\n"
     "  frame: picture 3, delay 4, position 5, box 0\n"
     "animation 1: next 44 255\n"},
    {"statements span lines", "Animation 0\nFrame 1 2\n3\nNext\n4\n\n5\nFrame 6 7",
     "symbol (none)\n"
     "picture 0x0, 0 bytes, 0 bpp\n"
     "animation 0: next 4 5\n"
     "  frame: picture 1, delay 2, position 3, box 0\n"
     "  frame: picture 6, delay 7, position 0, box 0\n"},
    {"frames follow the last animation", "Animation 0 Animation 1 Position 0 1 1 Frame 1 1 BoundingBox 0 1 1 Next 3",
     "symbol (none)\n"
     "picture 0x0, 0 bytes, 0 bpp\n"
     "position 0: 1 1\n"
     "box 0: 1 1, mirror width 0\n"
     "animation 0: next 0 0\n"
     "animation 1: next 3 0\n"
     "  frame: picture 1, delay 1, position 0, box 0\n"},
    {"zero counts as not set",
     "PictureBPP 0 PictureBPP 4 PictureSizeBytes 0 PictureSizeBytes 9 PictureSizePixels 0 0 PictureSizePixels 3 4",
     "symbol (none)\npicture 3x4, 9 bytes, 4 bpp\n"},
    {"End is a statement that does nothing", "End Symbol x End", "symbol x\npicture 0x0, 0 bytes, 0 bpp\n"},
};

TEST(Parse, Sets)
{
  for (const parse_case &c : parses) {
    SCOPED_TRACE(c.what);
    run_result r = parse(c.input);
    // ASSERT, not EXPECT: a set from a failed run is not worth comparing. It leaves the whole
    // test, so later rows do not run after a failure here.
    ASSERT_EQ(r.status, 0) << r.err;
    // The scanner echoes characters such as "," and ";" to the output, so an empty output shows
    // that the whole input was taken as tokens.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dump(r.set), c.set);
  }
}

// Unlike parse_case, a row has no label: its input serves as the trace.
struct error_case {
  const char *input;
  const char *err;
  // What was echoed before the run stopped. Rows that leave it out demand that nothing was, which
  // is how "Symbol a Symbol b," proves that the comma after the second name was never scanned.
  const char *out = "";
};

// Every error ends the run with status 1 at once; nothing after the
// offending statement is scanned, so nothing after it is echoed.
const error_case errors[] = {
    {"Symbol 3", "line 1: parse error, unexpected TOK_INT, expecting TOK_IDENT"},
    {"Symbol End", "line 1: parse error, unexpected TOK_GR_END, expecting TOK_IDENT"},
    {"Symbol\n\n", "line 3: parse error, unexpected $, expecting TOK_IDENT"},
    {"Animation 0\nFrame 1\n", "line 3: parse error, unexpected $, expecting TOK_INT"},
    {"Animation 0\nFrame 1", "line 2: parse error, unexpected $, expecting TOK_INT"},
    {"Animation 0 Next 1 2 3", "line 1: parse error, unexpected TOK_INT"},
    {"BoundingBox 0 1 2 3 Frame", "line 1: parse error, unexpected TOK_GR_FRAME, expecting TOK_INT"},
    {"BoundingBox 0 1\nx", "line 2: parse error, unexpected TOK_IDENT, expecting TOK_INT"},
    {"Position 1 2 \"ab\"", "line 1: parse error, unexpected TOK_STRING, expecting TOK_INT"},
    {"End \"ab\" End", "line 1: parse error, unexpected TOK_STRING"},
    {"\n7", "line 2: parse error, unexpected TOK_INT"},
    {"hero", "line 1: parse error, unexpected TOK_IDENT"},
    {"PictureSizePixels 1", "line 1: parse error, unexpected $, expecting TOK_INT"},
    {"Frame , 1 2\n", "line 1: Frame before any Animation!", ","},
    {"\nNext\n1 x", "line 2: Next before any Animation!"},
    {"Symbol a Symbol b", "SymbolName already defined!"},
    {"Symbol a Symbol b,", "SymbolName already defined!"},
    {"Symbol a Symbol b//", "SymbolName already defined!"},
    {"PictureSizePixels 1 0 PictureSizePixels 2 2,", "PictureSizePixels already defined!"},
    {"PictureSizeBytes 1 PictureSizeBytes 2,", "PictureSizeBytes already defined!"},
    {"PictureBPP 1 PictureBPP 2,", "PictureBPP already defined!"},
    {"; Frame 1", "line 1: parse error, unexpected $, expecting TOK_INT", ";"},
};

// The checks are EXPECTs, so a row that fails still reports its status, message and output
// together, and the rows after it run.
TEST(Parse, Errors)
{
  for (const error_case &c : errors) {
    SCOPED_TRACE(c.input);
    run_result r = parse(c.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(c.err) + "\n");
    EXPECT_EQ(r.out, c.out);
  }
}

// The line count does not wrap past 2^31 - 1 lines: messages show the true
// line, and the 32-bit yylineno stops at its limit.
TEST(Parse, LinesPastThe32BitLimit)
{
  // Exactly the shortest length that is refused, so an off-by-one in the limit shows up here.
  const std::string long_name(16383, 'a');
  // The input is a std::string because one row is joined from long_name at run time.
  struct {
    std::string input;
    const char *err;
    // Differs by row: an identifier that is too long ends the run with 2, the other errors with 1.
    int status;
  } cases[] = {
      {"\n\nhero", "line 2147483649: parse error, unexpected TOK_IDENT", 1},
      {"\n\n99999999999", "line 2147483649: integer out of range", 1},
      {"\n\nFrame 1 2", "line 2147483649: Frame before any Animation!", 1},
      {"\n\n" + long_name, "line 2147483649: identifier too long (16383 characters or more)", 2},
      {"// a comment\n\\\n\"a\nb\" End", "line 2147483650: parse error, unexpected TOK_STRING", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.err);
    // The second argument is the number of the first line. Starting at 2147483647, two newlines
    // lead to 2147483649. The last row has three, one each after a comment, after a backslash and
    // inside a string, and so reaches 2147483650.
    run_result r = parse(c.input, INT32_MAX);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, std::string(c.err) + "\n");
    // The 32-bit counter stays at its maximum while the message above it shows the larger number.
    EXPECT_EQ(r.probe.lineno, INT32_MAX);
  }
  run_result r = parse("\nx", int64_t{1} << 32);
  EXPECT_EQ(r.err, "line 4294967297: parse error, unexpected TOK_IDENT\n");
}

// The keyword lookup takes keywords of any length, also two of one length.
TEST(StatementTable, KeywordsOfEqualLength)
{
  // Three of the four keywords have length 4, so length alone cannot pick the entry. "Fizz",
  // "Buzz" and "Bazz" also share their last two letters.
  constexpr t_statement_entry table[] = {
      {"Fizz", TOK_GR_SYMBOL, 0, {}},
      {"Buzz", TOK_GR_END, 0, {}},
      {"Go", TOK_GR_FRAME, 0, {}},
      {"Bazz", TOK_GR_NEXT, 0, {}},
  };
  // Built as a constant, so that the static_assert below can check it during the build.
  constexpr t_keyword_index ix = keyword_index_of(table, 4);
  static_assert(keyword_index_fits(ix, table, 4));
  // The result is the entry's position in the table, not its token.
  EXPECT_EQ(keyword_lookup(ix, table, "Fizz"), 0);
  EXPECT_EQ(keyword_lookup(ix, table, "Buzz"), 1);
  EXPECT_EQ(keyword_lookup(ix, table, "Go"), 2);
  EXPECT_EQ(keyword_lookup(ix, table, "Bazz"), 3);
  // Near misses: the same length with one letter changed, one letter short or long, the empty
  // string, another case, and two keywords run together. Each must give -1, not the entry it
  // resembles.
  for (const char *other : {"Fuzz", "Fiz", "Fizzz", "", "G", "go", "FizzBuzz"})
    EXPECT_EQ(keyword_lookup(ix, table, other), -1) << other;
  // Four of one length do not fit the index: the build says so.
  constexpr t_statement_entry crowded[] = {
      {"Aaaa", TOK_GR_SYMBOL, 0, {}}, {"Bbbb", TOK_GR_SYMBOL, 0, {}},
      {"Cccc", TOK_GR_SYMBOL, 0, {}}, {"Dddd", TOK_GR_SYMBOL, 0, {}},
  };
  // Three of one length fit above and four do not, which pins the limit from both sides.
  static_assert(!keyword_index_fits(keyword_index_of(crowded, 4), crowded, 4));
}

// The language's keywords are the table's: the scanner finds every one,
// and the fuzzer's dictionary holds every one.
TEST(StatementTable, ScannerAndFuzzDictionaryFollowIt)
{
  std::ifstream f(QUORVEL_FUZZ_DICT);
  // Stops here if the dictionary cannot be opened; otherwise each keyword would be reported as
  // missing.
  ASSERT_TRUE(f) << QUORVEL_FUZZ_DICT;
  std::set<std::string> dict;
  // Takes lines that are a quoted word and nothing else, and strips the quotes: "Frame" with its
  // quotes is 7 characters, of which 5 are kept from index 1. The size check comes first because a
  // lone quote would make size() - 2 wrap around.
  for (std::string line; std::getline(f, line);)
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
      dict.insert(line.substr(1, line.size() - 2));
  for (const t_statement_entry &s : statement_table) {
    std::string kw(s.keyword);
    EXPECT_EQ(dict.count(kw), 1u) << kw << " is missing from " << QUORVEL_FUZZ_DICT;
    lex_result r = lex(kw);
    EXPECT_EQ(r.tokens, std::string(yytoken_name(s.token)).substr(4) + "@1 $@1") << kw;
  }
}

}  // namespace
