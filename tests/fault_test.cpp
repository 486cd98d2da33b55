// SPDX-License-Identifier: Zlib
// Faults injected into the real executable (fault/inject.c, by LD_PRELOAD),
// in the manner of SQLite's out-of-memory tests: over the examples and a
// few cases, fail the first, second, third ... allocation of the run in
// turn, fail the input after N bytes, and fail the standard output after N
// bytes. Every run that meets a fault must end with status 2 and exactly one
// line on the error stream (after what the run reports anyway), and must
// never leave on the standard output text that could pass for a complete set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli_case.h"
#include "gen.h"

namespace fs = std::filesystem;

namespace {

struct input {
  std::string name;
  std::vector<std::string> args;  // empty: NAME.a
  std::string text;  // of NAME.a
};

std::vector<input> inputs()
{
  std::vector<input> v;
  for (const char *example : {"hero", "walker", "mirror"})
    v.push_back({example, {}, read_file(fs::path(QUORVEL_EXAMPLES) / (std::string(example) + ".a"))});
  for (const char *c : {"frame_before_animation", "unterminated_string", "syntax_error_after_echo"})
    v.push_back({c, {}, read_file(fs::path(QUORVEL_CASES) / (std::string(c) + ".a"))});
  // More than the output buffer holds, and several heap blocks.
  v.push_back({"large", {}, generate_description(3000)});
  // A message longer than the diagnostics' own buffer.
  v.push_back({"long_missing_path", {"missing/" + std::string(600, 'x') + ".a"}, ""});
  return v;
}

void PrintTo(const input &in, std::ostream *os) { *os << in.name; }

struct fault_run {
  process_result result;
  long allocations;
  long faults;
};

// One run of INPUT with the faults `env` asks for.
fault_run run_with(const input &in, const std::vector<std::string> &env)
{
  fs::path dir = new_scratch_dir("fault");
  if (!in.text.empty())
    write_file(dir / (in.name + ".a"), in.text);
  run_setup setup;
  setup.program = QUORVEL_BIN;
  setup.args = in.args.empty() ? std::vector<std::string>{in.name + ".a"} : in.args;
  setup.dir = dir;
  fs::path report = dir / "report";
  setup.env = env;
  setup.env.push_back("LD_PRELOAD=" QUORVEL_FAULT_LIBRARY);
  setup.env.push_back("QUORVEL_FAULT_REPORT=" + report.string());
  fault_run r{run_process(setup), -1, -1};
  sscanf(read_file(report).c_str(), "allocations %ld faults %ld", &r.allocations, &r.faults);
  fs::remove_all(dir);
  return r;
}

// The points at which to fail a stream of `size` bytes: every one of the
// first few, then every `stride`th, and the last few.
std::vector<long> fault_points(long size, long stride)
{
  std::vector<long> points;
  for (long n = 0; n <= size; n += n < 16 || n > size - 4 ? 1 : stride)
    points.push_back(n);
  if (points.back() != size)
    points.push_back(size);
  return points;
}

void expect_one_line_and_status_2(const process_result &r, const std::string &line)
{
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, line + "\n");
}

class Faults : public testing::TestWithParam<input> {};

TEST_P(Faults, EveryAllocationInTurn)
{
  fault_run clean = run_with(GetParam(), {});
  ASSERT_GE(clean.allocations, 0) << "the fault library reported nothing";
  if (clean.allocations == 0)
    GTEST_SKIP() << "the run needs no allocation";
  for (long n = 1; n <= clean.allocations; n++) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(clean.allocations));
    fault_run r = run_with(GetParam(), {"QUORVEL_FAIL_ALLOC=" + std::to_string(n)});
    EXPECT_EQ(r.faults, 1);
    expect_one_line_and_status_2(r.result, "Out of memory!");
    EXPECT_EQ(r.result.out.find("_set[]"), std::string::npos) << r.result.out;
  }
}

TEST_P(Faults, ReadFailingAfterNBytes)
{
  const input &in = GetParam();
  if (in.text.empty())
    GTEST_SKIP() << "nothing to read";
  long size = static_cast<long>(in.text.size());
  for (long n : fault_points(size, size / 40 + 1)) {
    SCOPED_TRACE("read failing after " + std::to_string(n) + " of " + std::to_string(size) + " bytes");
    fault_run r = run_with(in, {"QUORVEL_FAIL_READ=" + std::to_string(n)});
    EXPECT_EQ(r.faults, 1);
    expect_one_line_and_status_2(r.result, in.name + ".a: Input/output error");
    EXPECT_EQ(r.result.out, "");
  }
}

TEST_P(Faults, WriteFailingAfterNBytes)
{
  fault_run clean = run_with(GetParam(), {});
  const std::string &out = clean.result.out;
  if (out.empty())
    GTEST_SKIP() << "nothing to write";
  long size = static_cast<long>(out.size());
  for (long n : fault_points(size, size / 40 + 1)) {
    SCOPED_TRACE("output failing after " + std::to_string(n) + " of " + std::to_string(size) + " bytes");
    fault_run r = run_with(GetParam(), {"QUORVEL_FAIL_WRITE=" + std::to_string(n)});
    if (n == size) {  // all of it fits: the run is as without the fault
      EXPECT_EQ(r.faults, 0);
      EXPECT_EQ(r.result.status, clean.result.status);
      EXPECT_TRUE(r.result.out == out);
      continue;
    }
    // What the run had to say anyway, then the one line of the failure.
    EXPECT_EQ(r.faults, 1);
    EXPECT_EQ(r.result.status, 2);
    EXPECT_EQ(r.result.err, clean.result.err + "error writing to the standard output: No space left on device\n");
    EXPECT_TRUE(r.result.out == out.substr(0, static_cast<size_t>(n)));
  }
}

// Short writes are no failure: the whole text still arrives.
TEST_P(Faults, ShortWrites)
{
  fault_run clean = run_with(GetParam(), {});
  fault_run r = run_with(GetParam(), {"QUORVEL_SHORT_WRITES=7"});
  EXPECT_EQ(r.result.status, clean.result.status);
  EXPECT_TRUE(r.result.out == clean.result.out);
  EXPECT_EQ(r.result.err, clean.result.err);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Faults, testing::ValuesIn(inputs()),
                         [](const testing::TestParamInfo<input> &info) { return info.param.name; });

// A small run takes its first heap block and its input buffer from static
// storage: it needs no allocation, so no lack of memory can fail it. A
// larger one allocates, and there the first failing allocation is
// exhausted memory (status 2), never a failed open (status 1).
TEST(Faults, SmallRunNeedsNoAllocation)
{
  fault_run r = run_with(inputs()[0], {"QUORVEL_FAIL_ALLOC=1"});
  EXPECT_EQ(r.allocations, 0);
  EXPECT_EQ(r.faults, 0);
  EXPECT_EQ(r.result.status, 0);
  EXPECT_NE(r.result.out.find("_set[]"), std::string::npos);
}

TEST(Faults, FirstAllocationOfALargeRunIsOutOfMemory)
{
  for (const input &in : inputs())
    if (in.name == "large") {
      fault_run r = run_with(in, {"QUORVEL_FAIL_ALLOC=1"});
      EXPECT_EQ(r.faults, 1);
      expect_one_line_and_status_2(r.result, "Out of memory!");
    }
}

}  // namespace
