// Runs every case in tests/cases against the real executable.
//
// A case is named by its NAME.status file (the expected exit status); beside
// it stand NAME.stdout and NAME.stderr (the expected streams, byte for byte)
// and usually NAME.a, the description. Optional files change how it runs:
//   NAME.args      the arguments, one per line, instead of "NAME.a"
//   NAME.redirect  "closed", "full" or "broken-pipe": what the standard
//                  output is instead of a file
//   NAME.gen       instead of NAME.a, for inputs too large to keep: lines of
//                  "COUNT TEXT", TEXT (with the escapes \n \r \t \\ \xHH)
//                  repeated COUNT times; the case then runs in a temporary
//                  folder holding the generated NAME.a
// The executable runs in the cases folder as "quorvel", so paths in its
// output are the relative ones. QUORVEL_UPDATE=1 rewrites the expected
// files from what the executable does; QUORVEL_VALGRIND=1 runs every case
// under valgrind, which turns any memory error into status 99.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path cases_dir = QUORVEL_CASES;

bool read_file(const fs::path &p, std::string *out)
{
  std::ifstream f(p, std::ios::binary);
  if (!f)
    return false;
  std::ostringstream s;
  s << f.rdbuf();
  *out = s.str();
  return true;
}

std::string read_or_empty(const fs::path &p)
{
  std::string s;
  read_file(p, &s);
  return s;
}

void write_file(const fs::path &p, const std::string &s)
{
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << s;
}

std::vector<std::string> case_names()
{
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(cases_dir))
    if (e.path().extension() == ".status")
      names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// "COUNT TEXT" lines to the text they stand for.
std::string generate(const std::string &recipe)
{
  std::string input;
  std::istringstream lines(recipe);
  for (std::string line; std::getline(lines, line);) {
    size_t space = line.find(' ');
    if (space == std::string::npos)
      continue;
    long count = std::atol(line.substr(0, space).c_str());
    std::string text;
    for (size_t i = space + 1; i < line.size(); i++) {
      char c = line[i];
      if (c == '\\' && i + 1 < line.size()) {
        char e = line[++i];
        if (e == 'n')
          c = '\n';
        else if (e == 'r')
          c = '\r';
        else if (e == 't')
          c = '\t';
        else if (e == 'x' && i + 2 < line.size()) {
          c = static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else
          c = e;
      }
      text += c;
    }
    for (long k = 0; k < count; k++)
      input += text;
  }
  return input;
}

struct outcome {
  int status;
  std::string out, err;
};

outcome run_case(const std::string &name)
{
  std::vector<std::string> args;
  std::string arg_text;
  if (read_file(cases_dir / (name + ".args"), &arg_text)) {
    std::istringstream lines(arg_text);
    for (std::string line; std::getline(lines, line);)
      args.push_back(line);
  } else {
    args.push_back(name + ".a");
  }
  std::string redirect = read_or_empty(cases_dir / (name + ".redirect"));
  redirect.erase(redirect.find_last_not_of("\n") + 1);

  fs::path tmp = fs::temp_directory_path() / ("quorvel-cli-" + std::to_string(getpid()));
  fs::create_directories(tmp);
  fs::path run_dir = cases_dir;
  std::string recipe;
  if (read_file(cases_dir / (name + ".gen"), &recipe)) {
    run_dir = tmp / "run";
    fs::create_directories(run_dir);
    write_file(run_dir / (name + ".a"), generate(recipe));
  }
  fs::path out_path = tmp / "stdout", err_path = tmp / "stderr";
  int pipe_fds[2] = {-1, -1};
  if (redirect == "broken-pipe") {
    if (pipe(pipe_fds) != 0)
      return {-1, "", "pipe failed"};
    close(pipe_fds[0]);  // no reader at all: writes fail with EPIPE
  }

  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(run_dir.c_str()) != 0)
      _exit(127);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    if (redirect == "closed") {
      close(1);
    } else if (redirect == "full") {
      dup2(open("/dev/full", O_WRONLY), 1);
    } else if (redirect == "broken-pipe") {
      dup2(pipe_fds[1], 1);
    } else {
      dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    }
    for (int fd = 3; fd < 64; fd++)
      close(fd);
    std::vector<char *> argv;
    bool valgrind = getenv("QUORVEL_VALGRIND") != nullptr;
    if (valgrind) {
      // Found through PATH, the program still sees itself as "quorvel".
      fs::create_symlink(QUORVEL_BIN, tmp / "quorvel");
      setenv("PATH", (tmp.string() + ":" + getenv("PATH")).c_str(), 1);
      for (const char *a : {"valgrind", "-q", "--error-exitcode=99"})
        argv.push_back(const_cast<char *>(a));
    }
    argv.push_back(const_cast<char *>("quorvel"));
    for (std::string &a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    if (valgrind)
      execvp("valgrind", argv.data());
    else
      execv(QUORVEL_BIN, argv.data());
    _exit(127);
  }
  if (pipe_fds[1] >= 0)
    close(pipe_fds[1]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  outcome o;
  o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  o.out = read_or_empty(out_path);
  o.err = read_or_empty(err_path);
  fs::remove_all(tmp);
  return o;
}

// The first line where the two texts part, with its neighbours.
std::string first_difference(const std::string &expected, const std::string &actual)
{
  std::istringstream e(expected), a(actual);
  std::string le, la;
  std::vector<std::string> before;
  for (int line = 1;; line++) {
    bool has_e = static_cast<bool>(std::getline(e, le));
    bool has_a = static_cast<bool>(std::getline(a, la));
    if (!has_e && !has_a)
      return "the texts differ only in their final newline";
    if (!has_e || !has_a || le != la) {
      std::ostringstream s;
      s << "first difference at line " << line << ":\n";
      for (const std::string &b : before)
        s << "    " << b << "\n";
      s << "  - " << (has_e ? le : "<end>") << "\n  + " << (has_a ? la : "<end>") << "\n";
      return s.str();
    }
    before.push_back(le);
    if (before.size() > 2)
      before.erase(before.begin());
  }
}

class Cli : public testing::TestWithParam<std::string> {};

TEST_P(Cli, Case)
{
  const std::string &name = GetParam();
  outcome o = run_case(name);
  if (const char *u = getenv("QUORVEL_UPDATE"); u != nullptr && std::string(u) == "1") {
    write_file(cases_dir / (name + ".status"), std::to_string(o.status) + "\n");
    write_file(cases_dir / (name + ".stdout"), o.out);
    write_file(cases_dir / (name + ".stderr"), o.err);
    return;
  }
  std::string status_text = read_or_empty(cases_dir / (name + ".status"));
  EXPECT_EQ(o.status, std::atoi(status_text.c_str())) << "stderr: " << o.err;
  std::string want_out = read_or_empty(cases_dir / (name + ".stdout"));
  std::string want_err = read_or_empty(cases_dir / (name + ".stderr"));
  EXPECT_TRUE(o.out == want_out) << "stdout: " << first_difference(want_out, o.out);
  EXPECT_TRUE(o.err == want_err) << "stderr: " << first_difference(want_err, o.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, Cli, testing::ValuesIn(case_names()),
                         [](const testing::TestParamInfo<std::string> &info) {
                           std::string n = info.param;
                           std::replace_if(n.begin(), n.end(), [](char c) { return !isalnum(c); }, '_');
                           return n;
                         });

}  // namespace
