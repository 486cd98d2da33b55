// SPDX-License-Identifier: Zlib
// Files a tool writes for a build: complete or not there, also when many
// runs write into one folder at once, when a run is killed, or when memory
// runs out.
//
// output_file_replace writes DIR/NAME through a temporary in DIR,
//   .NAME.tmp-K
// created by that call alone (O_CREAT|O_EXCL, never through a link planted
// at its name), written, then renamed over NAME. A reader sees the old file
// or the new one, never a part. While it is written the run holds a lock on
// it (flock), until it has its final name; the kernel drops the lock when
// the run ends in any way, so a temporary nobody holds was left by a killed
// run. K is the first slot, from 0, that is free or holds such a leftover,
// which is removed and the slot taken: runs of one file at once take slots
// 0, 1, 2..., a killed run's leftover goes with the next run that reaches
// its slot, and the folder is never listed, however many files it holds.
// (On a file system without locks, a leftover goes once it is an hour
// older than the new temporary. Windows has no such lock: there a
// temporary is left alone while it is open, and removed once it is a
// minute old.)
//
// What a failed run must not leave is listed in output_file_run: the tool
// names its outputs up front, and output_file_remove_listed removes them
// and the temporary being written, allocating nothing, so that the tool's
// operator new can call it when memory runs out. A tool sets
// output_file_run.program (and .subject, .remove) first, and its
// replacement operator new calls output_file_out_of_memory and then the
// tool's exit with status 2 (as tools/quorvel_set.cpp does).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "paths.h"  // the file names of messages, DIR/NAME

struct output_file_state {
  const char *program;  // the messages' first word, "quorvel-set"
  const char *subject;  // the file the run is about, for the messages; or null
  const char *remove[8];  // what a failure removes, kept alive by the tool
  size_t n_remove;
  std::string temp;  // the temporary being written, empty when there is none
  int temp_fd;  // open on it, or -1
};

extern output_file_state &output_file_run;

// Writes `text` as DIR/NAME ("" for DIR is the current folder). With
// `only_if_changed`, a file that already holds exactly `text` is left as it
// is (its time too). On failure returns false with *why set (and errno),
// and no temporary is left.
bool output_file_replace(const char *dir, const char *name, std::string_view text, bool only_if_changed,
                         std::string *why);

// The files of one step that go into one folder, DIR/NAME each: written
// in turn as output_file_replace writes one. Stops at the first that
// cannot be written (*failed is its index), leaving the ones before it
// written.
struct output_file_text {
  const char *name;
  std::string_view text;
};
bool output_file_replace_all(const char *dir, const output_file_text *files, size_t n, bool only_if_changed,
                             size_t *failed, std::string *why);

// The temporary of DIR/NAME in slot K: DIR/.NAME.tmp-K (NAME cut to 200
// bytes).
std::string output_file_temp_name(const char *dir, const char *name, unsigned slot);

// Removes every file in output_file_run.remove and the temporary being
// written. Allocates nothing.
void output_file_remove_listed();

// Removes what output_file_remove_listed does and says
// "PROGRAM: SUBJECT: Out of memory!" on the error stream, allocating
// nothing. The caller ends the process (status 2).
void output_file_out_of_memory();

// What in `name` cannot stand between the quotes of an #include "..." line
// (a double quote, a backslash, a line break or another control character,
// a trigraph), in words for a message; empty when nothing.
std::string output_file_include_problem(std::string_view name);
