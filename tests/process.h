// Runs the real executable as a child process, for the command-line cases,
// the fault-injection tests and the comparison of two executables.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct run_setup {
  std::string program;  // path of the executable
  std::vector<std::string> args;  // after argv[0], which is always "quorvel"
  std::filesystem::path dir;  // the working folder
  std::string redirect;  // standard output: "" a file, or "closed", "full", "broken-pipe"
  std::vector<std::string> env;  // NAME=VALUE, added to the environment
  bool valgrind = false;  // run under valgrind, which turns a memory error into status 99
};

struct process_result {
  int status;  // the exit status, or 128 + the signal
  std::string out;  // standard output
  std::string err;  // error stream
};

process_result run_process(const run_setup &setup);

// Several processes at the same time, each with its own scratch files.
std::vector<process_result> run_processes(const std::vector<run_setup> &setups);

// A file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path &p);
void write_file(const std::filesystem::path &p, const std::string &s);

// A fresh, empty folder under the temporary folder; the caller removes it.
std::filesystem::path new_scratch_dir(const std::string &what);

// The first line where two texts part, with its neighbours.
std::string first_difference(const std::string &expected, const std::string &actual);
