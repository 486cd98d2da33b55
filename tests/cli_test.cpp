// SPDX-License-Identifier: Zlib
// Runs every case in tests/cases against the real executable (see
// cli_case.h for what a case is). QUORVEL_UPDATE=1 rewrites the expected
// files from what the executable does. The same runner serves every
// launcher:
//   QUORVEL_LAUNCHER  words run before the program (see run_setup), e.g.
//                     "valgrind -q --error-exitcode=99" (a memory error is
//                     status 99) or "wine64 cmd /c"
//   QUORVEL_PROGRAM   the program instead of the one built beside the
//                     runner, e.g. a Windows quorvel.exe under wine
//   QUORVEL_LAUNCHER_UNSTARTED
//                     what the launcher writes when it could not start the
//                     program at all: such a run is tried again
//   QUORVEL_SKIP      a file of the cases that cannot pass under that
//                     launcher, a row each, with why:
//                       skip NAME REASON         not run
//                       status-only NAME REASON  only the status compared
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "cli_case.h"

namespace fs = std::filesystem;

namespace {

const fs::path cases_dir = QUORVEL_CASES;
const fs::path examples_dir = QUORVEL_EXAMPLES;

std::string from_environment(const char *name, const char *otherwise)
{
  const char *value = getenv(name);
  return value != nullptr && *value != '\0' ? value : otherwise;
}

// A run the launcher could not start at all (QUORVEL_LAUNCHER_UNSTARTED,
// its words for that) is tried again, twice at most, and said so: the
// program did not run, so nothing of it was tested.
process_result run_case(const cli_case &c)
{
  const std::string unstarted = from_environment("QUORVEL_LAUNCHER_UNSTARTED", "");
  for (int attempt = 1;; attempt++) {
    fs::path dir = new_scratch_dir("cli");
    run_setup setup = prepare_cli_case(c, examples_dir, dir, from_environment("QUORVEL_PROGRAM", QUORVEL_BIN));
    setup.launcher = split_words(from_environment("QUORVEL_LAUNCHER", ""));
    process_result r = run_process(setup);
    fs::remove_all(dir);
    bool started = unstarted.empty() || r.status == 0 ||
                   (r.out.find(unstarted) == std::string::npos && r.err.find(unstarted) == std::string::npos);
    if (started || attempt == 3)
      return r;
    fprintf(stderr, "%s: the launcher could not start the program (try %d of 3): again\n", c.name.c_str(), attempt);
  }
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

struct skipped {
  bool status_only;
  std::string reason;
};

// The rows of QUORVEL_SKIP by case name.
std::map<std::string, skipped> skip_list()
{
  std::map<std::string, skipped> list;
  std::string path = from_environment("QUORVEL_SKIP", "");
  if (path.empty())
    return list;
  std::istringstream rows(read_file(path));
  for (std::string row; std::getline(rows, row);) {
    std::istringstream words(row);
    std::string how, name, reason;
    words >> how >> name;
    std::getline(words >> std::ws, reason);
    if (how == "skip" || how == "status-only")
      list[name] = {how == "status-only", reason};
    else if (!how.empty() && how[0] != '#')
      list["(" + row + ")"] = {false, "a row that is neither skip nor status-only"};
  }
  return list;
}

const std::map<std::string, skipped> skips = skip_list();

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
  auto skip = skips.find(name);
  if (skip != skips.end() && !skip->second.status_only)
    GTEST_SKIP() << name << ": " << skip->second.reason;
  process_result o = run_case(load_cli_case(cases_dir, examples_dir, name));
  fs::path base = cases_dir / name;
  if (updating()) {
    write_file(base.string() + ".status", std::to_string(o.status) + "\n");
    update_expected(base.string() + ".stdout", o.out);
    update_expected(base.string() + ".stderr", o.err);
    return;
  }
  EXPECT_EQ(o.status, std::atoi(read_file(base.string() + ".status").c_str())) << "stderr: " << o.err;
  if (skip != skips.end())
    GTEST_SKIP() << name << ": only the status compared: " << skip->second.reason;
  std::string want_out = read_file(base.string() + ".stdout");
  std::string want_err = read_file(base.string() + ".stderr");
  EXPECT_TRUE(o.out == want_out) << "stdout: " << first_difference(want_out, o.out);
  EXPECT_TRUE(o.err == want_err) << "stderr: " << first_difference(want_err, o.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, Cli, testing::ValuesIn(cli_case_names(cases_dir)), test_name);

// A mistyped row would run the case it means to skip, or quietly skip
// nothing; an edit that does not apply would test another input.
TEST(CaseTable, SkipsNameCasesAndEditsApply)
{
  std::vector<std::string> names = all_cli_case_names(cases_dir);
  for (const auto &[name, skip] : skips) {
    EXPECT_TRUE(std::find(names.begin(), names.end(), name) != names.end()) << "no case " << name << " to skip";
    EXPECT_NE(skip.reason, "") << name << " skipped without a reason";
  }
  std::string hero = read_file(examples_dir / "hero.a");
  for (const std::string &name : names) {
    fs::path edit = cases_dir / (name + ".edit");
    std::string text = hero, error;
    if (fs::exists(edit)) {
      EXPECT_TRUE(apply_edit(read_file(edit), &text, &error)) << edit << ": " << error;
      EXPECT_NE(text, hero) << edit << " changes nothing";
    }
  }
}

// Variants of examples/hero.a that must give the set of a plain description:
// hero.a itself, or hero.a changed by one row of a NAME.edit. The output is
// that set's, under the variant's name in the banner, after the characters
// the scanner echoes.
struct variant {
  const char *name;
  std::string echoed;
  const char *plain = "";  // the edit that gives the plain description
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
    {"eight_bit_field_256", "", "line 15 Frame 0 10 255 255"},
    {"int_range_limits", "", "line 6 Position 1 0 -1"},
};

class HeroVariant : public testing::TestWithParam<variant> {};

TEST_P(HeroVariant, GivesThePlainSet)
{
  const variant &v = GetParam();
  auto skip = skips.find(v.name);
  if (skip != skips.end())
    GTEST_SKIP() << v.name << ": " << skip->second.reason;
  cli_case c = load_cli_case(cases_dir, examples_dir, v.name);
  // The plain description, under the name the variant is run with.
  cli_case plain = c;
  plain.name = fs::path(c.args.at(0)).stem().string();
  plain.input = read_file(examples_dir / "hero.a");
  std::string error;
  ASSERT_TRUE(apply_edit(v.plain, &plain.input, &error)) << error;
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
