// Runs every case in tests/cases against the real executable (see
// cli_case.h for what a case is). QUORVEL_UPDATE=1 rewrites the expected
// files from what the executable does; QUORVEL_VALGRIND=1 runs every case
// under valgrind, which turns any memory error into status 99.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "cli_case.h"

namespace fs = std::filesystem;

namespace {

const fs::path cases_dir = QUORVEL_CASES;
const fs::path examples_dir = QUORVEL_EXAMPLES;

process_result run_case(const cli_case &c)
{
  fs::path dir = new_scratch_dir("cli");
  run_setup setup = prepare_cli_case(c, examples_dir, dir, QUORVEL_BIN);
  setup.valgrind = getenv("QUORVEL_VALGRIND") != nullptr;
  process_result r = run_process(setup);
  fs::remove_all(dir);
  return r;
}

bool updating()
{
  const char *u = getenv("QUORVEL_UPDATE");
  return u != nullptr && std::string(u) == "1";
}

// An expected stream: no file when it is empty.
void update_expected(const fs::path &p, const std::string &text)
{
  if (text.empty())
    fs::remove(p);
  else
    write_file(p, text);
}

std::string test_name(const testing::TestParamInfo<std::string> &info)
{
  std::string n = info.param;
  std::replace_if(n.begin(), n.end(), [](char c) { return !isalnum(c); }, '_');
  return n;
}

class Cli : public testing::TestWithParam<std::string> {};

TEST_P(Cli, Case)
{
  const std::string &name = GetParam();
  process_result o = run_case(load_cli_case(cases_dir, name));
  fs::path base = cases_dir / name;
  if (updating()) {
    write_file(base.string() + ".status", std::to_string(o.status) + "\n");
    update_expected(base.string() + ".stdout", o.out);
    update_expected(base.string() + ".stderr", o.err);
    return;
  }
  EXPECT_EQ(o.status, std::atoi(read_file(base.string() + ".status").c_str())) << "stderr: " << o.err;
  std::string want_out = read_file(base.string() + ".stdout");
  std::string want_err = read_file(base.string() + ".stderr");
  EXPECT_TRUE(o.out == want_out) << "stdout: " << first_difference(want_out, o.out);
  EXPECT_TRUE(o.err == want_err) << "stderr: " << first_difference(want_err, o.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, Cli, testing::ValuesIn(cli_case_names(cases_dir)), test_name);

// Variants of examples/hero.a that must give the set of a plain description:
// hero.a itself, or hero.a with one line replaced. The output is that set's,
// under the variant's name in the banner, after the characters the scanner
// echoes.
struct variant {
  const char *name;
  std::string echoed;
  const char *line = nullptr;  // the line of hero.a that is replaced ...
  const char *by = nullptr;  // ... by this one
};

using namespace std::string_literals;

const variant variants[] = {
    {"crlf_line_ends", ""},
    {"lone_cr_line_ends", ""},
    {"no_final_newline", ""},
    {"utf8_bom", "\xef\xbb\xbf"},
    {"invalid_utf8", "\xc3(\xff\xfe\xed\xa0\x80"},
    {"nul_bytes", "\0\0\0"s},
    {"plus_sign", "+"},
    {"stray_characters_echoed", ",;;"},
    {"leading_zeros", ""},
    {"second_argument_ignored", ""},
    {"eight_bit_field_256", "", "Frame 3 10", "Frame 0 10 255 255"},
    {"int_range_limits", "", "Position 1 0 0", "Position 1 0 -1"},
};

std::string replace_line(std::string text, const char *line, const char *by)
{
  if (line != nullptr) {
    size_t at = text.find(std::string(line) + "\n");
    EXPECT_NE(at, std::string::npos) << "no line \"" << line << "\" in hero.a";
    if (at != std::string::npos)
      text.replace(at, strlen(line), by);
  }
  return text;
}

class HeroVariant : public testing::TestWithParam<variant> {};

TEST_P(HeroVariant, GivesThePlainSet)
{
  const variant &v = GetParam();
  cli_case c = load_cli_case(cases_dir, v.name);
  // The plain description, under the name the variant is run with.
  cli_case plain = c;
  plain.name = fs::path(c.args.at(0)).stem().string();
  plain.input = replace_line(read_file(examples_dir / "hero.a"), v.line, v.by);
  plain.has_input = true;
  plain.args = {c.args.at(0)};
  plain.redirect.clear();
  process_result want = run_case(plain);
  ASSERT_EQ(want.status, 0) << want.err;
  process_result o = run_case(c);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  std::string expected = v.echoed + want.out;
  EXPECT_TRUE(o.out == expected) << "stdout: " << first_difference(expected, o.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeroVariant, testing::ValuesIn(variants),
                         [](const testing::TestParamInfo<variant> &info) { return std::string(info.param.name); });

}  // namespace
