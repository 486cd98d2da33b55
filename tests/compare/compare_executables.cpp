// SPDX-License-Identifier: Zlib
// Runs two executables of the compiler over the same inputs and compares
// their standard output, error stream and exit status byte for byte:
//   compare_executables OLD NEW [--count N] [--seed S] [--show K]
//                       [--fault-library PATH] [--corpus DIR]... [--huge]
// The inputs:
//   cli      every case in tests/cases, run as the command-line tests run it
//   decode   the decode test's sets and the examples, and its banner paths
//   corpus   every file the fuzz replay replays, as a description
//   random   N generated descriptions (random_description in bench/gen.h)
//   companions  quorvel-lint and quorvel-set where they lie beside both
//            executables: the examples, the decode sets and a fifth of the
//            generated descriptions, quorvel-set also with --lint and
//            --lint-werror, its files compared too
//   mended   the faults mended on purpose: these differ from an executable
//            from before the mending, and are listed apart
// Exit status 0 when nothing but the mended faults differs.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli_case.h"
#include "gen.h"

namespace fs = std::filesystem;

namespace {

const fs::path source_dir = fs::path(QUORVEL_CASES).parent_path().parent_path();

struct options {
  std::string old_exe, new_exe;
  long count = 10000;
  uint64_t seed = 1;
  size_t show = 5;
  std::string fault_library;
  std::vector<fs::path> corpus;
  bool huge = false;
  fs::path scratch;  // the comparison's own folder, removed at the end
};

// A fresh, empty folder for the next runs.
fs::path fresh_dir(const options &o)
{
  fs::path dir = o.scratch / "run";
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

struct group {
  std::string name;
  long compared = 0;
  long differ = 0;
  std::map<int, long> statuses;  // of the new executable
};

struct difference {
  std::string group, what, detail;
};

struct tally {
  std::vector<group> groups;
  std::vector<difference> differences;
  std::vector<difference> expected;  // in the mended group
};

const char *stream_name(int i) { return i == 0 ? "stdout" : "stderr"; }

std::string shown(const std::string &s, size_t most = 300)
{
  std::string r;
  for (unsigned char c : s.substr(0, most)) {
    if (c == '\n')
      r += "\\n";
    else if (c == '\\')
      r += "\\\\";
    else if (c < 32 || c >= 127) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      r += hex;
    } else
      r += static_cast<char>(c);
  }
  return s.size() > most ? r + "..." : r;
}

// What differs between two runs, or "" when nothing does.
std::string compare(const process_result &a, const process_result &b)
{
  std::string d;
  if (a.status != b.status)
    d += "  status " + std::to_string(a.status) + " -> " + std::to_string(b.status) + "\n";
  const std::string *streams[2][2] = {{&a.out, &b.out}, {&a.err, &b.err}};
  for (int i = 0; i < 2; i++)
    if (*streams[i][0] != *streams[i][1])
      d += std::string("  ") + stream_name(i) + " (" + std::to_string(streams[i][0]->size()) + " -> " +
           std::to_string(streams[i][1]->size()) + " bytes), " + first_difference(*streams[i][0], *streams[i][1]);
  return d;
}

// Runs `setup` with the old and the new executable at the same time.
void run_both(const options &o, tally *t, group *g, const std::string &what, run_setup setup,
              bool expected_to_differ = false)
{
  run_setup old_setup = setup, new_setup = setup;
  old_setup.program = o.old_exe;
  new_setup.program = o.new_exe;
  std::vector<process_result> r = run_processes({old_setup, new_setup});
  g->compared++;
  g->statuses[r[1].status]++;
  std::string d = compare(r[0], r[1]);
  if (d.empty())
    return;
  g->differ++;
  if (!expected_to_differ) {
    t->differences.push_back({g->name, what, d});
    return;
  }
  d += "  old: status " + std::to_string(r[0].status) + ", stderr \"" + shown(r[0].err) + "\"\n";
  d += "  new: status " + std::to_string(r[1].status) + ", stderr \"" + shown(r[1].err) + "\"\n";
  t->expected.push_back({g->name, what, d});
}

run_setup in_folder(const fs::path &dir, const std::vector<std::string> &args)
{
  run_setup setup;
  setup.dir = dir;
  setup.args = args;
  return setup;
}

void cli_cases(const options &o, tally *t)
{
  group g{"cli cases", 0, 0, {}};
  const fs::path cases = QUORVEL_CASES;
  // The cases of mended faults, which an executable from before differs on.
  const std::set<std::string> mended_cases = {"missing_path_with_newline"};
  for (const std::string &name : all_cli_case_names(cases)) {
    fs::path dir = fresh_dir(o);
    run_both(o, t, &g, name, prepare_cli_case(load_cli_case(cases, QUORVEL_EXAMPLES, name), QUORVEL_EXAMPLES, dir, ""),
             mended_cases.count(name) != 0);
  }
  t->groups.push_back(g);
}

// As tests/decode/compile_check.sh runs them.
void decode_sets(const options &o, tally *t)
{
  group g{"decode sets", 0, 0, {}};
  std::vector<fs::path> sets;
  for (const fs::path &dir : {source_dir / "examples", source_dir / "tests/decode"})
    for (const auto &e : fs::directory_iterator(dir))
      if (e.path().extension() == ".a")
        sets.push_back(e.path());
  std::sort(sets.begin(), sets.end());
  for (const fs::path &set : sets)
    run_both(o, t, &g, set.filename().string(), in_folder(set.parent_path(), {set.filename().string()}));
  const std::string inject = " extern int hero_set; ";
  const std::string paths[] = {
      "d1*/" + inject + "/*/hero.a",
      "d2*\\\n/" + inject + "/*/hero.a",
      "d3*?\?/\n/" + inject + "/*/hero.a",
      "d4\n#error injected\n/hero.a",
      "d5\r\n#error injected\n/hero.a",
  };
  for (const std::string &p : paths) {
    fs::path dir = fresh_dir(o);
    fs::create_directories((dir / p).parent_path());
    fs::copy_file(source_dir / "examples/hero.a", dir / p);
    run_both(o, t, &g, "banner path " + shown(p), in_folder(dir, {p}));
  }
  t->groups.push_back(g);
}

// Every file the fuzz replay reads, as tests/fuzz/run seeds the fuzzer.
void corpus(const options &o, tally *t)
{
  group g{"fuzz corpus", 0, 0, {}};
  std::vector<fs::path> dirs = {source_dir / "tests/cases", source_dir / "examples", source_dir / "tests/fuzz/crashes"};
  dirs.insert(dirs.end(), o.corpus.begin(), o.corpus.end());
  fs::path dir = fresh_dir(o);
  for (const fs::path &d : dirs) {
    std::vector<fs::path> files;
    for (const auto &e : fs::directory_iterator(d))
      if (e.is_regular_file())
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path &f : files) {
      fs::copy_file(f, dir / "fuzz.a", fs::copy_options::overwrite_existing);
      run_both(o, t, &g, f.string(), in_folder(dir, {"fuzz.a"}));
    }
  }
  t->groups.push_back(g);
}

void random_descriptions(const options &o, tally *t)
{
  group g{"generated", 0, 0, {}};
  fs::path dir = fresh_dir(o);
  for (long i = 0; i < o.count; i++) {
    uint64_t seed = o.seed + static_cast<uint64_t>(i);
    write_file(dir / "gen.a", random_description(seed));
    size_t before = t->differences.size();
    run_both(o, t, &g, "seed " + std::to_string(seed), in_folder(dir, {"gen.a"}));
    if (t->differences.size() > before) {  // keep the input for a closer look
      fs::path kept = fs::temp_directory_path() / ("quorvel-compare-seed-" + std::to_string(seed) + ".a");
      fs::copy_file(dir / "gen.a", kept, fs::copy_options::overwrite_existing);
      t->differences.back().what += " (input kept in " + kept.string() + ")";
    }
  }
  t->groups.push_back(g);
}

// The files a run left in DIR/out, named and shown for a comparison.
std::string files_in(const fs::path &dir)
{
  std::string s;
  std::vector<fs::path> files;
  if (fs::is_directory(dir / "out"))
    for (const auto &e : fs::directory_iterator(dir / "out"))
      files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path &f : files)
    s += "== " + f.filename().string() + "\n" + read_file(f);
  return s;
}

void companions(const options &o, tally *t)
{
  const fs::path old_dir = fs::path(o.old_exe).parent_path(), new_dir = fs::path(o.new_exe).parent_path();
  for (const char *tool : {"quorvel-lint", "quorvel-set"})
    if (!fs::exists(old_dir / tool) || !fs::exists(new_dir / tool))
      return;
  group g{"companions", 0, 0, {}};
  std::vector<std::pair<std::string, std::string>> inputs;  // what, text
  for (const fs::path &dir : {source_dir / "examples", source_dir / "tests/decode"})
    for (const auto &e : fs::directory_iterator(dir))
      if (e.path().extension() == ".a")
        inputs.push_back({e.path().filename().string(), read_file(e.path())});
  std::sort(inputs.begin(), inputs.end());
  for (long i = 0; i < o.count / 5; i++)
    inputs.push_back({"seed " + std::to_string(o.seed + static_cast<uint64_t>(i)),
                      random_description(o.seed + static_cast<uint64_t>(i))});
  for (const auto &[what, text] : inputs) {
    fs::path dir = fresh_dir(o);
    write_file(dir / "in.a", text);
    run_setup lint = in_folder(dir, {"in.a"});
    lint.program = (old_dir / "quorvel-lint").string();
    run_setup new_lint = lint;
    new_lint.program = (new_dir / "quorvel-lint").string();
    lint.name = new_lint.name = "quorvel-lint";
    std::vector<run_setup> runs = {lint, new_lint};
    const std::vector<std::vector<std::string>> flags = {{}, {"--lint"}, {"--lint-werror"}};
    for (const auto &f : flags)
      for (const fs::path &exe_dir : {old_dir, new_dir}) {
        fs::path d = dir / ((exe_dir == old_dir ? "old" : "new") + std::to_string(runs.size()));
        fs::create_directories(d);
        write_file(d / "in.a", text);
        run_setup set = in_folder(d, f);
        set.args.insert(set.args.end(), {"in.a", "out"});
        set.program = (exe_dir / "quorvel-set").string();
        set.name = "quorvel-set";
        runs.push_back(set);
      }
    std::vector<process_result> r = run_processes(runs);
    for (size_t k = 0; k < r.size(); k += 2) {
      g.compared++;
      g.statuses[r[k + 1].status]++;
      std::string d = compare(r[k], r[k + 1]);
      if (k > 0) {
        std::string a = files_in(runs[k].dir), b = files_in(runs[k + 1].dir);
        if (a != b)
          d += "  files (" + std::to_string(a.size()) + " -> " + std::to_string(b.size()) + " bytes), " +
               first_difference(a, b);
      }
      if (!d.empty()) {
        g.differ++;
        std::string run = k == 0 ? "quorvel-lint" : "quorvel-set";
        for (const std::string &a : runs[k].args)
          run += " " + a;
        t->differences.push_back({g.name, what + ": " + run, d});
      }
    }
  }
  t->groups.push_back(g);
}

// The faults mended on purpose: an executable from before the mending
// differs here, one from after does not.
void mended(const options &o, tally *t)
{
  group g{"mended faults", 0, 0, {}};
  {
    // A read failure names the path on one line, also when it holds a line break.
    fs::path dir = fresh_dir(o);
    fs::create_directory(dir / "dir\nwith nl");
    run_both(o, t, &g, "directory named \"dir\\nwith nl\"", in_folder(dir, {"dir\nwith nl"}), true);
    // So does an open failure.
    run_both(o, t, &g, "missing file \"no\\nsuch/x.a\"", in_folder(dir, {"no\nsuch/x.a"}), true);
  }
  if (!o.fault_library.empty()) {
    // No memory for the input stream is exhausted memory, not a failed open.
    fs::path dir = fresh_dir(o);
    fs::copy_file(source_dir / "examples/hero.a", dir / "hero.a");
    run_setup setup = in_folder(dir, {"hero.a"});
    setup.env = {"LD_PRELOAD=" + o.fault_library, "QUORVEL_FAIL_ALLOC=1"};
    run_both(o, t, &g, "fopen without memory", setup, true);
  }
  if (o.huge) {
    // More than 2^31 lines: the line number must not wrap (2.15 GB of input).
    fs::path dir = fresh_dir(o);
    std::string block = std::string(16382, '\n') + "End";
    {
      FILE *f = fopen((dir / "huge.a").c_str(), "wb");
      for (long i = 0; i <= (2147483647L + 200000) / 16382; i++)
        fwrite(block.data(), 1, block.size(), f);
      fputs("\nhero\n", f);
      fclose(f);
    }
    run_both(o, t, &g, "2^31 lines and a syntax error", in_folder(dir, {"huge.a"}), true);
  }
  t->groups.push_back(g);
}

void usage()
{
  std::cerr << "usage: compare_executables OLD NEW [--count N] [--seed S] [--show K] "
               "[--fault-library PATH] [--corpus DIR]... [--huge]\n";
  exit(2);
}

options parse_options(int argc, char **argv)
{
  options o;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc)
        usage();
      return argv[++i];
    };
    if (a == "--count")
      o.count = std::atol(value().c_str());
    else if (a == "--seed")
      o.seed = std::strtoull(value().c_str(), nullptr, 10);
    else if (a == "--show")
      o.show = static_cast<size_t>(std::atol(value().c_str()));
    else if (a == "--fault-library")
      o.fault_library = fs::absolute(value()).string();
    else if (a == "--corpus")
      o.corpus.push_back(value());
    else if (a == "--huge")
      o.huge = true;
    else if (a.rfind("--", 0) == 0)
      usage();
    else
      positional.push_back(fs::absolute(a).string());
  }
  if (positional.size() != 2)
    usage();
  o.old_exe = positional[0];
  o.new_exe = positional[1];
  return o;
}

void report(const options &o, const tally &t)
{
  std::cout << "old: " << o.old_exe << "\nnew: " << o.new_exe << "\n\n";
  long compared = 0, differ = 0;
  for (const group &g : t.groups) {
    std::cout << "  " << g.name << std::string(16 - g.name.size(), ' ') << g.compared << " compared, " << g.differ
              << " differ;  runs by status of the new one:";
    for (const auto &[status, n] : g.statuses)
      std::cout << " " << status << ": " << n;
    std::cout << "\n";
    compared += g.compared;
  }
  differ = static_cast<long>(t.differences.size());
  std::cout << "\nseed " << o.seed << ", " << o.count << " generated descriptions\n";
  if (!t.expected.empty()) {
    std::cout << "\nexpected differences (faults mended on purpose):\n";
    for (const difference &d : t.expected)
      std::cout << "- " << d.what << "\n" << d.detail;
  }
  if (differ > 0) {
    std::cout << "\nfirst differences:\n";
    for (size_t i = 0; i < t.differences.size() && i < o.show; i++)
      std::cout << "- " << t.differences[i].group << ": " << t.differences[i].what << "\n" << t.differences[i].detail;
  }
  std::cout << "\n" << compared << " runs compared, " << differ << " unexpected differences, " << t.expected.size()
            << " expected\n";
}

}  // namespace

int main(int argc, char **argv)
{
  options o = parse_options(argc, argv);
  o.scratch = new_scratch_dir("compare");
  tally t;
  cli_cases(o, &t);
  decode_sets(o, &t);
  corpus(o, &t);
  random_descriptions(o, &t);
  companions(o, &t);
  mended(o, &t);
  report(o, t);
  fs::remove_all(o.scratch);
  return t.differences.empty() ? 0 : 1;
}
