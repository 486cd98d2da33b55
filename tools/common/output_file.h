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
// The files of one step (output_file_replace_all) are written under one
// lock, DIR/.FIRST.lock for the first of them, held from before the first
// comparison until after the last rename and removed then: two runs at
// once that write different texts leave all the files from one of them.
// A single file is written under its own lock likewise. So runs of one
// file at once take turns and use slot 0; the holder of the lock also
// removes the leftovers in the slots after its own, up to the first free
// one, which catches those of runs killed while others held slot 0. Where
// the lock cannot be made (a read-only folder, something planted at its
// name, which is never followed), the files are written as without it.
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
#include <cstdint>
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
  // The lock a failure takes to remove the files of `remove` all at once
  // (from output_file_lock_name, kept alive by the tool), or null.
  const char *remove_lock;
  std::string lock;  // the lock held, empty when none
  intptr_t lock_fd;  // open on it (on Windows, its HANDLE), or -1
};

extern output_file_state &output_file_run;

// Writes `text` as DIR/NAME ("" for DIR is the current folder). With
// `only_if_changed`, a file that already holds exactly `text` is left as it
// is (its time too). On failure returns false with *why set (and errno),
// and no temporary is left.
bool output_file_replace(const char *dir, const char *name, std::string_view text, bool only_if_changed,
                         std::string *why);

// The files of one step that go into one folder, DIR/NAME each: written
// in turn as output_file_replace writes one, all under the lock of the
// first (only_if_changed applies to those not marked always). Stops at the first that cannot be written (*failed is its index),
// leaving the ones before it written.
struct output_file_text {
  const char *name;
  std::string_view text;
  bool always = false;  // written even when unchanged: a stamp, for build tools that compare times
};
bool output_file_replace_all(const char *dir, const output_file_text *files, size_t n, bool only_if_changed,
                             size_t *failed, std::string *why);

// The lock of the files DIR/NAME... : DIR/.NAME.lock (NAME cut to 200
// bytes).
std::string output_file_lock_name(const char *dir, const char *name);

// The temporary of DIR/NAME in slot K: DIR/.NAME.tmp-K (NAME cut to 200
// bytes).
std::string output_file_temp_name(const char *dir, const char *name, unsigned slot);

// Removes every file in output_file_run.remove and the temporary being
// written, under the lock (the one held, or else remove_lock). Allocates
// nothing.
void output_file_remove_listed();

// Removes what output_file_remove_listed does and says
// "PROGRAM: SUBJECT: Out of memory!" on the error stream, allocating
// nothing. The caller ends the process (status 2).
void output_file_out_of_memory();

// What in `name` cannot stand between the quotes of an #include "..." line
// (a double quote, a backslash, a line break or another control character,
// a trigraph), in words for a message; empty when nothing.
std::string output_file_include_problem(std::string_view name);
