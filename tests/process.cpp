// SPDX-License-Identifier: Zlib
#include "process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// An unreadable file inserts nothing into the string stream, so the result is empty. finish relies
// on this: with a redirect such as "closed" the stdout file is never created.
std::string read_file(const fs::path &p)
{
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_file(const fs::path &p, const std::string &s)
{
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << s;
}

fs::path new_scratch_dir(const std::string &what)
{
  // The process id keeps test processes apart and the atomic counter keeps calls within one
  // process apart, also from several threads. An old folder can still carry the name when an id is
  // used again, hence the removal first.
  static std::atomic<int> serial;
  fs::path path = fs::temp_directory_path() /
                  ("quorvel-" + what + "-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
  fs::remove_all(path);
  fs::create_directories(path);
  return path;
}

namespace {

struct started {
  pid_t pid;
  fs::path out, err;
};

// The standard output the case asks for, on descriptor 1 of the child.
void redirect_stdout(const run_setup &setup, const fs::path &out, int pipe_write)
{
  if (setup.redirect == "closed")
    close(1);
  else if (setup.redirect == "full")
    dup2(open("/dev/full", O_WRONLY), 1);
  else if (setup.redirect == "broken-pipe")
    dup2(pipe_write, 1);
  else
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
}

// The arguments of exec. Under a launcher the program is found through
// PATH (or WINEPATH) as a link named as it is called, in `bin`.
std::vector<std::string> command(const run_setup &setup, const fs::path &bin)
{
  // Runs in the child of start, so the setenv calls change that child's environment and not the
  // test's. start has added setup.env by then, so a PATH given there is extended, not lost.
  std::vector<std::string> argv = setup.launcher;
  if (!setup.launcher.empty()) {
    std::error_code ignored;  // a missing link shows as the launcher's "not found"
    // start has already changed to setup.dir, so a relative program path is resolved from there,
    // as it is for the plain execv.
    fs::create_symlink(fs::absolute(setup.program, ignored),
                       bin / (setup.name + fs::path(setup.program).extension().string()), ignored);
    const char *path = getenv("PATH");
    // The link's folder goes first, so that the link wins over an installed program of the same
    // name.
    setenv("PATH", (bin.string() + (path != nullptr ? ":" + std::string(path) : "")).c_str(), 1);
    const char *wine_path = getenv("WINEPATH");
    setenv("WINEPATH", (bin.string() + (wine_path != nullptr ? ";" + std::string(wine_path) : "")).c_str(), 1);
  }
  argv.push_back(setup.name);
  argv.insert(argv.end(), setup.args.begin(), setup.args.end());
  return argv;
}

started start(const run_setup &setup, const fs::path &scratch)
{
  started s{-1, scratch / "stdout", scratch / "stderr"};
  int pipe_fds[2] = {-1, -1};
  if (setup.redirect == "broken-pipe" && pipe(pipe_fds) == 0)
    close(pipe_fds[0]);  // no reader at all: writes fail with EPIPE
  s.pid = fork();
  if (s.pid == 0) {
    // 127 is also what a shell gives for a command it cannot find; a failed exec ends the same
    // way.
    if (chdir(setup.dir.c_str()) != 0)
      _exit(127);
    dup2(open("/dev/null", O_RDONLY), 0);
    dup2(open(s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    redirect_stdout(setup, s.out, pipe_fds[1]);
    // Closes the originals left by the dup2 calls and what was inherited from the test. It has to
    // follow redirect_stdout, which still needs the pipe's write end.
    for (int fd = 3; fd < 64; fd++)
      close(fd);
    // putenv keeps the pointer it is given, so each string gets a copy that lasts until exec.
    for (const std::string &e : setup.env)
      putenv(strdup(e.c_str()));
    std::vector<std::string> words = command(setup, scratch);
    // These pointers lead into the strings of words, which must stay unchanged until exec.
    std::vector<char *> argv;
    for (std::string &w : words)
      argv.push_back(w.data());
    argv.push_back(nullptr);
    if (!setup.launcher.empty())
      execvp(argv[0], argv.data());
    else
      execv(setup.program.c_str(), argv.data());
    // Reached only when exec failed. _exit skips the exit handlers and the stdio buffers copied
    // from the parent, which would otherwise run or be written twice.
    _exit(127);
  }
  if (pipe_fds[1] >= 0)
    close(pipe_fds[1]);
  return s;
}

process_result finish(const started &s)
{
  int wstatus = 0;
  // The output files are read only after the child has ended, when it can write no more. A child
  // killed by signal 11 gets status 139.
  waitpid(s.pid, &wstatus, 0);
  process_result r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = read_file(s.out);
  r.err = read_file(s.err);
  return r;
}

}  // namespace

std::vector<std::string> split_words(const std::string &text)
{
  std::vector<std::string> words;
  std::istringstream s(text);
  for (std::string w; s >> w;)
    words.push_back(w);
  return words;
}

std::vector<process_result> run_processes(const std::vector<run_setup> &setups)
{
  std::vector<fs::path> dirs;
  std::vector<started> running;
  // Every child is started before the first is waited for, so they overlap. The results keep the
  // order of setups, whichever child ends first.
  for (const run_setup &setup : setups) {
    dirs.push_back(new_scratch_dir("run"));
    running.push_back(start(setup, dirs.back()));
  }
  std::vector<process_result> results;
  for (const started &s : running)
    results.push_back(finish(s));
  for (const fs::path &dir : dirs)
    fs::remove_all(dir);
  return results;
}

process_result run_process(const run_setup &setup) { return run_processes({setup})[0]; }

std::string first_difference(const std::string &expected, const std::string &actual)
{
  std::istringstream e(expected), a(actual);
  std::string le, la;
  std::vector<std::string> before;
  for (int line = 1;; line++) {
    bool has_e = static_cast<bool>(std::getline(e, le));
    bool has_a = static_cast<bool>(std::getline(a, la));
    // Both texts ended without a differing line. Equal texts get here too, so callers compare
    // first.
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
