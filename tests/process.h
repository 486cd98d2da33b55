// SPDX-License-Identifier: Zlib
// Runs the real executables as child processes, for the command-line cases,
// the fault-injection tests, the lint's command and the comparison of two
// executables; and the scratch files they need.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct run_setup {
  std::string program;  // path of the executable
  std::string name = "quorvel";  // what it is called: argv[0]
  std::vector<std::string> args;  // after argv[0]
  std::filesystem::path dir;  // the working folder
  std::string redirect;  // standard output: "" a file, or "closed", "full", "broken-pipe"
  std::vector<std::string> env;  // NAME=VALUE, added to the environment
  // Words run before the program, such as "valgrind -q --error-exitcode=99"
  // or "wine64 cmd /c". With them the program is found by its name through
  // PATH (and WINEPATH, where wine looks) in a folder holding a link to it
  // named `name` with the program's extension, so that argv[0] is `name`.
  std::vector<std::string> launcher;
};

struct process_result {
  int status;  // the exit status, or 128 + the signal
  std::string out;  // standard output
  std::string err;  // error stream
};

process_result run_process(const run_setup &setup);

// Several processes at the same time, each with its own scratch files.
std::vector<process_result> run_processes(const std::vector<run_setup> &setups);

// Words separated by spaces, as the launcher is given in the environment.
std::vector<std::string> split_words(const std::string &text);

// A file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path &p);
void write_file(const std::filesystem::path &p, const std::string &s);

// A fresh, empty folder under the temporary folder; the caller removes it.
std::filesystem::path new_scratch_dir(const std::string &what);

// The first line where two texts part, with its neighbours.
std::string first_difference(const std::string &expected, const std::string &actual);
