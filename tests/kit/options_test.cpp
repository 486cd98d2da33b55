// SPDX-License-Identifier: Zlib
// The option reader (tools/common/options.h) over a table of command lines,
// each with what the reader makes of it word by word, and the help and
// usage-error texts it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

namespace {

// Runs the option reader over argument lists built in memory and compares what it gives, and the
// help and error texts, with exact strings. The table and the program description below it are
// shared by the tests, while trace() turns one command line into one string, so that a case is a
// single comparison. The order of the table matters: for an option, the reader's item holds the
// index of its entry here, and the help lists the entries in this same order.
const option_entry table[] = {
    {"stamp", 0, "FILE", "write FILE after every run"},
    {"directory", 'C', "DIR", "run in DIR"},
    {"lint", 0, nullptr, "run the checks"},
    {"graph", 'g', nullptr, "print the graph\non the standard output"},
    {"werror", 'w', nullptr, "warnings fail"},
    {"output", 'o', "FILE", "write into FILE"},
};
// The line break in the usage string starts a second usage line in the help. The 6 is the number
// of entries in the table, which the pointer before it cannot tell: an option added above needs
// this number raised too.
const option_program program = {
    "quorvel-demo", "9.8.7", "[options] IN OUT\n--list", "Does a demonstration.\n", table, 6, "Exit status: 0.\n"};

// What the reader gives for ARGS, one item a word: NAME or NAME=VALUE for
// an option of the table, [OPERAND], help, version, and ! PROBLEM, which
// ends the trace.
std::string trace(std::vector<std::string> args)
{
  // The reader takes the first word as the program's name, so no expected trace shows it and the
  // cases leave it out.
  args.insert(args.begin(), "/usr/bin/quorvel-demo");
  std::vector<char *> argv;
  // The pointers go into the strings of args itself, so args must not grow or be changed from here
  // until the reader is done.
  for (std::string &a : args)
    argv.push_back(a.data());
  // The null ends argv as it does for main, and the count passed to option_start leaves it out.
  argv.push_back(nullptr);
  option_reader r = option_start(&program, static_cast<int>(args.size()), argv.data());
  option_item it;
  std::string out;
  while (option_next(&r, &it)) {
    if (!out.empty())
      out += ' ';
    // The reader's own kinds are sorted out first, because the last branch uses it.what as an
    // index into the table, which only holds for an option listed there.
    if (it.what == option_operand) {
      out += "[" + std::string(it.value) + "]";
    } else if (it.what == option_help) {
      out += "help";
    } else if (it.what == option_version) {
      out += "version";
    } else if (it.what == option_problem) {
      out += "! " + it.problem;
      break;
    } else {
      out += table[it.what].name;
      // Null means that no value belongs to the option, while an empty value still prints its "=":
      // --lint gives lint(--lint), but --stamp= gives stamp=(--stamp).
      if (it.value != nullptr)
        out += "=" + std::string(it.value);
      // The spelling shows which form was met: -Cd and --directory=d both trace as directory=d,
      // then end in (-C) and (--directory).
      out += "(" + it.spelled + ")";
    }
  }
  return out;
}

struct reading {
  std::vector<std::string> args;
  const char *expected;
};

TEST(Options, CommandLinesWordByWord)
{
  // An option that needs a value takes the next word whatever it looks like, so --stamp --lint
  // gives the value "--lint" and no lint item. Among joined letters the first that takes a value
  // uses up the rest of the word: in -gof, g stands alone and o gets "f".
  const reading cases[] = {
      {{}, ""},
      {{"in", "out"}, "[in] [out]"},
      // Values: the next word, after '=', attached to a letter.
      {{"--stamp", "s", "in"}, "stamp=s(--stamp) [in]"},
      {{"--stamp=s"}, "stamp=s(--stamp)"},
      {{"--stamp="}, "stamp=(--stamp)"},
      {{"--stamp=a=b"}, "stamp=a=b(--stamp)"},
      {{"--stamp", "--lint"}, "stamp=--lint(--stamp)"},
      {{"--stamp", ""}, "stamp=(--stamp)"},
      {{"-C", "d"}, "directory=d(-C)"},
      {{"-Cd"}, "directory=d(-C)"},
      {{"--directory=d"}, "directory=d(--directory)"},
      // Letters together, the last one may take a value.
      {{"-gw"}, "graph(-g) werror(-w)"},
      {{"-gwo", "f"}, "graph(-g) werror(-w) output=f(-o)"},
      {{"-gof"}, "graph(-g) output=f(-o)"},
      {{"-gx"}, "graph(-g) ! unknown option '-x'"},
      // The end of the options, and the words that are always operands.
      {{"--", "--lint", "-g", "--"}, "[--lint] [-g] [--]"},
      {{"--lint", "--", "-"}, "lint(--lint) [-]"},
      {{"-"}, "[-]"},
      {{"in", "--lint"}, "[in] lint(--lint)"},
      // Built in.
      {{"--help"}, "help"},
      {{"-h"}, "help"},
      {{"--version"}, "version"},
      {{"--help=x"}, "! option '--help' takes no value"},
      // Problems, one line each, naming the option as written.
      {{"--bogus"}, "! unknown option '--bogus'"},
      {{"--bogus=1"}, "! unknown option '--bogus'"},
      {{"-x"}, "! unknown option '-x'"},
      {{"--stam", "s"}, "! unknown option '--stam'"},  // no prefixes
      {{"--Lint"}, "! unknown option '--Lint'"},
      {{"--lint=yes"}, "! option '--lint' takes no value"},
      {{"--stamp"}, "! option '--stamp' needs a value (FILE)"},
      {{"in", "-C"}, "[in] ! option '-C' needs a value (DIR)"},
      {{"-go"}, "graph(-g) ! option '-o' needs a value (FILE)"},
      {{"--\n"}, "! unknown option '--\\n'"},
      {{"---lint"}, "! unknown option '---lint'"},
  };
  for (const reading &c : cases) {
    std::string shown;
    // The brackets make empty words visible when a case fails: --stamp followed by an empty word
    // is shown as <--stamp><>.
    for (const std::string &a : c.args)
      shown += "<" + a + ">";
    EXPECT_EQ(trace(c.args), c.expected) << shown;
  }
}

// The name in the message is the last part of argv[0], so a renamed program speaks under its new
// name. With an empty argv[0], or no words at all, the name from the program description is used.
TEST(Options, UsageErrorIsOneLineAndTheWayToHelp)
{
  struct invoked {
    const char *argv0, *name;
  };
  const invoked cases[] = {
      {"/usr/bin/quorvel-demo", "quorvel-demo"},
      {"build/test/quorvel-demo", "quorvel-demo"},
      {"demo-renamed", "demo-renamed"},
      {"", "quorvel-demo"},
  };
  for (const invoked &c : cases) {
    // argv needs writable characters, so the words are copied into arrays; 64 bytes hold the
    // longest name in the cases.
    char a0[64], a1[] = "--bogus";
    snprintf(a0, sizeof a0, "%s", c.argv0);
    char *argv[] = {a0, a1, nullptr};
    option_reader r = option_start(&program, 2, argv);
    option_item it;
    // These two checks stop the test, since it.problem is only worth comparing once the reader has
    // reported a problem.
    ASSERT_TRUE(option_next(&r, &it));
    ASSERT_EQ(it.what, option_problem);
    EXPECT_EQ(option_usage_error(r, it.problem), std::string(c.name) + ": unknown option '--bogus'\nTry '" + c.name +
                                                     " --help'.\n")
        << c.argv0;
  }
  char *none[] = {nullptr};
  option_reader r = option_start(&program, 0, none);
  EXPECT_EQ(option_usage_error(r, option_missing_operand("IN")), "quorvel-demo: missing operand: IN\n"
                                                                 "Try 'quorvel-demo --help'.\n");
}

TEST(Options, ProblemsAProgramFindsItself)
{
  // These functions return the bare problem, without the program's name or the line about --help;
  // option_usage_error puts those around it, as the missing operand in the test above shows.
  EXPECT_EQ(option_missing_operand("DESCRIPTION OUTDIR"), "missing operand: DESCRIPTION OUTDIR");
  EXPECT_EQ(option_extra_operand("b.a"), "extra operand 'b.a'");
  EXPECT_EQ(option_bad_value("--scale", "a whole number from 1 to 32", "0x1"),
            "option '--scale' takes a whole number from 1 to 32, not '0x1'");
  EXPECT_EQ(option_conflict("--tick-rate", "--tick-ms"), "options '--tick-rate' and '--tick-ms' cannot be given together");
  // A word with a line break stays on the one line.
  EXPECT_EQ(option_extra_operand("a\nb\tc\x01"), "extra operand 'a\\nb\\tc\\x01'");
}

TEST(Options, HelpListsEveryOptionInAColumn)
{
  // The help column follows the widest left part: "  -C, --directory DIR" is 21 characters, and
  // two blanks more put every text after 23. The second line of --graph's text is indented by the
  // same 23.
  EXPECT_EQ(option_help_text(program),
            "Usage: quorvel-demo [options] IN OUT\n"
            "       quorvel-demo --list\n"
            "\n"
            "Does a demonstration.\n"
            "\n"
            "Options:\n"
            "      --stamp FILE     write FILE after every run\n"
            "  -C, --directory DIR  run in DIR\n"
            "      --lint           run the checks\n"
            "  -g, --graph          print the graph\n"
            "                       on the standard output\n"
            "  -w, --werror         warnings fail\n"
            "  -o, --output FILE    write into FILE\n"
            "  -h, --help           print this text and exit\n"
            "      --version        print the version and exit\n"
            "\n"
            "Exit status: 0.\n");
  EXPECT_EQ(option_version_text(program), "quorvel-demo 9.8.7\n");
  // A left part past the column puts its help on the next line.
  const option_entry wide[] = {{"a-very-long-option-name", 0, "VALUE", "help"}, {"h", 0, nullptr, "not -h"}};
  // The empty usage leaves no blank after "Usage: p", and the two nulls leave out the description
  // and the closing text. The first option's left part is 37 characters, past the column at 26, so
  // its text moves down a line. The entry named "h" has no letter, so it shows as --h and -h stays
  // with the help.
  const option_program p = {"p", "1", "", nullptr, wide, 2, nullptr};
  EXPECT_EQ(option_help_text(p), "Usage: p\n"
                                 "\n"
                                 "Options:\n"
                                 "      --a-very-long-option-name VALUE\n"
                                 "                          help\n"
                                 "      --h                 not -h\n"
                                 "  -h, --help              print this text and exit\n"
                                 "      --version           print the version and exit\n");
}

}  // namespace
