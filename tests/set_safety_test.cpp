// SPDX-License-Identifier: Zlib
// output_file where the command cannot reach: a link or another run's
// file at the very name the next temporary takes, and leftovers next to
// temporaries other processes still hold.
#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "output_file.h"

namespace {

struct folder {
  std::string path;
};

folder make_folder()
{
  char name[] = "set_safety_XXXXXX";
  const char *made = mkdtemp(name);
  EXPECT_NE(made, nullptr);
  return {made != nullptr ? made : "."};
}

std::string read(const std::string &p)
{
  std::string s;
  FILE *f = fopen(p.c_str(), "rb");
  if (f == nullptr)
    return "(none)";
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    s.append(buf, n);
  fclose(f);
  return s;
}

void write(const std::string &p, const std::string &text)
{
  FILE *f = fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs(text.c_str(), f);
  fclose(f);
}

bool is_link(const std::string &p)
{
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool exists(const std::string &p)
{
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// The names of the temporaries in DIR.
std::string temporaries(const std::string &dir)
{
  std::vector<std::string> found;
  DIR *d = opendir(dir.c_str());
  while (dirent *e = d != nullptr ? readdir(d) : nullptr)
    if (strstr(e->d_name, ".tmp-") != nullptr || strstr(e->d_name, ".lock") != nullptr)
      found.push_back(e->d_name);
  if (d != nullptr)
    closedir(d);
  std::sort(found.begin(), found.end());
  std::string names;
  for (const std::string &n : found)
    names += n + " ";
  return names;
}

// An open, locked file: what a run that is writing holds.
int hold(const std::string &p)
{
  int fd = open(p.c_str(), O_RDWR | O_CREAT, 0666);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(flock(fd, LOCK_EX), 0);
  return fd;
}

// What is planted where the next temporary would be made: the write goes
// to the next slot, and the planted thing and what it points to stay as
// they are.
TEST(OutputFile, NextTemporaryNameTakenByALinkOrALiveFile)
{
  folder d = make_folder();
  const char *dir = d.path.c_str();
  write(d.path + "/victim", "keep");
  std::string link = output_file_temp_name(dir, "a.c", 0);
  ASSERT_EQ(symlink("victim", link.c_str()), 0);
  std::string why;
  ASSERT_TRUE(output_file_replace(dir, "a.c", "new text", true, &why)) << why;
  EXPECT_EQ(read(d.path + "/a.c"), "new text");
  EXPECT_EQ(read(d.path + "/victim"), "keep");
  EXPECT_TRUE(is_link(link));

  // A dangling link, that would create its target.
  link = output_file_temp_name(dir, "b.c", 0);
  ASSERT_EQ(symlink("created", link.c_str()), 0);
  ASSERT_TRUE(output_file_replace(dir, "b.c", "text", false, &why)) << why;
  EXPECT_FALSE(exists(d.path + "/created"));
  EXPECT_EQ(read(d.path + "/b.c"), "text");

  // Other runs' temporaries, open and held, and a folder: the slot after.
  std::string theirs = output_file_temp_name(dir, "c.c", 0), theirs_too = output_file_temp_name(dir, "c.c", 1);
  int fd = hold(theirs), fd_too = hold(theirs_too);
  ASSERT_EQ(::write(fd, "theirs", 6), 6);
  ASSERT_EQ(mkdir(output_file_temp_name(dir, "c.c", 2).c_str(), 0777), 0);
  ASSERT_TRUE(output_file_replace(dir, "c.c", "ours", false, &why)) << why;
  EXPECT_EQ(read(theirs), "theirs");
  EXPECT_EQ(read(d.path + "/c.c"), "ours");
  EXPECT_FALSE(exists(output_file_temp_name(dir, "c.c", 3)));
  close(fd);
  close(fd_too);
  std::filesystem::remove_all(d.path);
}

// A killed run's temporary, which nobody holds, is removed by the next run
// that reaches its slot or sweeps past it (every slot up to the first free
// one after its own); one still held, links and other names' temporaries
// stay.
TEST(OutputFile, LeftoversTakenOver)
{
  folder d = make_folder();
  const char *dir = d.path.c_str();
  const std::string p = d.path + "/";
  write(output_file_temp_name(dir, "x.c", 0), "killed");
  int held = hold(output_file_temp_name(dir, "x.c", 1));
  write(output_file_temp_name(dir, "x.c", 2), "killed too");
  write(p + "target", "keep");
  ASSERT_EQ(symlink("target", output_file_temp_name(dir, "x.c", 3).c_str()), 0);
  write(output_file_temp_name(dir, "y.c", 0), "another name's");
  write(p + "x.c.tmp", "not one of ours");

  std::string why;
  ASSERT_TRUE(output_file_replace(dir, "x.c", "one", true, &why)) << why;
  EXPECT_EQ(read(p + "x.c"), "one");
  EXPECT_FALSE(exists(output_file_temp_name(dir, "x.c", 0)));
  EXPECT_TRUE(exists(output_file_temp_name(dir, "x.c", 1)));
  EXPECT_FALSE(exists(output_file_temp_name(dir, "x.c", 2)));  // swept
  EXPECT_TRUE(is_link(output_file_temp_name(dir, "x.c", 3)));
  EXPECT_TRUE(exists(output_file_temp_name(dir, "y.c", 0)));
  EXPECT_TRUE(exists(p + "x.c.tmp"));

  // Two runs at once reach the slots after: the held one is passed by, the
  // killed one taken over.
  write(output_file_temp_name(dir, "x.c", 2), "killed");
  int ours = hold(output_file_temp_name(dir, "x.c", 0));
  ASSERT_TRUE(output_file_replace(dir, "x.c", "two", true, &why)) << why;
  EXPECT_EQ(read(p + "x.c"), "two");
  EXPECT_FALSE(exists(output_file_temp_name(dir, "x.c", 2)));
  EXPECT_TRUE(is_link(output_file_temp_name(dir, "x.c", 3)));
  EXPECT_EQ(read(p + "target"), "keep");

  close(held);
  close(ours);
  unlink(output_file_temp_name(dir, "x.c", 0).c_str());
  // Let go with slot 0 free: the run takes slot 0 and sweeps slot 1, also
  // when it has nothing to write.
  ASSERT_TRUE(output_file_replace(dir, "x.c", "three", true, &why)) << why;
  EXPECT_EQ(temporaries(d.path), ".x.c.tmp-3 .y.c.tmp-0 ");
  write(output_file_temp_name(dir, "x.c", 1), "killed");
  write(output_file_temp_name(dir, "x.c", 2), "killed");
  ASSERT_TRUE(output_file_replace(dir, "x.c", "three", true, &why)) << why;
  EXPECT_EQ(temporaries(d.path), ".x.c.tmp-3 .y.c.tmp-0 ");
  ASSERT_EQ(mkdir(output_file_temp_name(dir, "x.c", 0).c_str(), 0777), 0);
  write(output_file_temp_name(dir, "x.c", 1), "killed");
  ASSERT_TRUE(output_file_replace(dir, "x.c", "four", true, &why)) << why;
  EXPECT_FALSE(exists(output_file_temp_name(dir, "x.c", 1)));  // taken over
  EXPECT_EQ(read(p + "x.c"), "four");
  std::filesystem::remove_all(d.path);
}

// The files of one step are written under one lock, which a run waits for
// and removes when done; something planted at its name is not followed,
// and the files are written without it.
TEST(OutputFile, OneLockForTheFilesOfAStep)
{
  folder d = make_folder();
  const char *dir = d.path.c_str();
  const std::string p = d.path + "/";
  const output_file_text files[] = {{"a.c", "one"}, {"a.h", "two"}};
  int held = hold(output_file_lock_name(dir, "a.c"));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(held);  // the parent's alone
    std::string why;
    _exit(output_file_replace_all(dir, files, 2, true, nullptr, &why) ? 0 : 1);
  }
  usleep(200 * 1000);
  EXPECT_FALSE(exists(p + "a.c"));  // waiting for the lock
  EXPECT_FALSE(exists(p + "a.h"));
  close(held);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read(p + "a.c"), "one");
  EXPECT_EQ(read(p + "a.h"), "two");
  EXPECT_EQ(temporaries(d.path), "");

  write(p + "victim", "keep");
  ASSERT_EQ(symlink("victim", output_file_lock_name(dir, "a.c").c_str()), 0);
  const output_file_text changed[] = {{"a.c", "three"}, {"a.h", "four"}};
  std::string why;
  ASSERT_TRUE(output_file_replace_all(dir, changed, 2, true, nullptr, &why)) << why;
  EXPECT_EQ(read(p + "a.c"), "three");
  EXPECT_EQ(read(p + "a.h"), "four");
  EXPECT_EQ(read(p + "victim"), "keep");
  EXPECT_TRUE(is_link(output_file_lock_name(dir, "a.c")));
  std::filesystem::remove_all(d.path);
}

// An unchanged file keeps its inode and time; a changed one, or one
// written without the comparison, is a new file.
TEST(OutputFile, ReplacedOnlyWhenChanged)
{
  folder d = make_folder();
  std::string why, p = d.path + "/s.c";
  struct stat before, after;
  ASSERT_TRUE(output_file_replace(d.path.c_str(), "s.c", "one", true, &why)) << why;
  ASSERT_EQ(stat(p.c_str(), &before), 0);
  ASSERT_TRUE(output_file_replace(d.path.c_str(), "s.c", "one", true, &why)) << why;
  ASSERT_EQ(stat(p.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  // A file that only begins with the text is not the same.
  ASSERT_TRUE(output_file_replace(d.path.c_str(), "s.c", "on", true, &why)) << why;
  EXPECT_EQ(read(p), "on");
  ASSERT_EQ(stat(p.c_str(), &before), 0);
  ASSERT_TRUE(output_file_replace(d.path.c_str(), "s.c", "on", false, &why)) << why;
  ASSERT_EQ(stat(p.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);
  std::filesystem::remove_all(d.path);
}

// A failure says why, sets errno, and leaves no temporary.
TEST(OutputFile, FailureLeavesNothing)
{
  folder d = make_folder();
  std::string why, missing = d.path + "/missing";
  EXPECT_FALSE(output_file_replace(missing.c_str(), "s.c", "text", true, &why));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(why, strerror(ENOENT));
  // Renaming over a folder fails after the temporary was written.
  ASSERT_EQ(mkdir((d.path + "/s.c").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((d.path + "/s.c/inside").c_str(), 0777), 0);
  EXPECT_FALSE(output_file_replace(d.path.c_str(), "s.c", "text", true, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(temporaries(d.path), "");
  EXPECT_EQ(output_file_run.temp, "");
  EXPECT_EQ(output_file_run.temp_fd, -1);
  std::filesystem::remove_all(d.path);
}

}  // namespace
