// SPDX-License-Identifier: Zlib
// output_file where the command cannot reach: a link or another run's
// file at the very name the next temporary takes, and leftovers next to
// temporaries other processes still hold.
#include <gtest/gtest.h>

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
  std::string names;
  DIR *d = opendir(dir.c_str());
  while (dirent *e = d != nullptr ? readdir(d) : nullptr)
    if (strstr(e->d_name, ".tmp-") != nullptr)
      names += std::string(e->d_name) + " ";
  if (d != nullptr)
    closedir(d);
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
// elsewhere, and the planted thing and what it points to stay as they are.
TEST(OutputFile, NextTemporaryNameTakenByALinkOrALiveFile)
{
  folder d = make_folder();
  write(d.path + "/victim", "keep");
  std::string link = d.path + "/" + output_file_temp_name("a.c");
  ASSERT_EQ(symlink("victim", link.c_str()), 0);
  std::string why;
  ASSERT_TRUE(output_file_replace(d.path.c_str(), "a.c", "new text", true, &why)) << why;
  EXPECT_EQ(read(d.path + "/a.c"), "new text");
  EXPECT_EQ(read(d.path + "/victim"), "keep");
  EXPECT_TRUE(is_link(link));

  // A dangling link, that would create its target.
  link = d.path + "/" + output_file_temp_name("b.c");
  ASSERT_EQ(symlink("created", link.c_str()), 0);
  ASSERT_TRUE(output_file_replace(d.path.c_str(), "b.c", "text", false, &why)) << why;
  EXPECT_FALSE(exists(d.path + "/created"));
  EXPECT_EQ(read(d.path + "/b.c"), "text");

  // Another run's temporary, open and held.
  std::string theirs = d.path + "/" + output_file_temp_name("c.c");
  int fd = hold(theirs);
  ASSERT_EQ(::write(fd, "theirs", 6), 6);
  ASSERT_TRUE(output_file_replace(d.path.c_str(), "c.c", "ours", false, &why)) << why;
  EXPECT_EQ(read(theirs), "theirs");
  EXPECT_EQ(read(d.path + "/c.c"), "ours");
  close(fd);
  std::filesystem::remove_all(d.path);
}

// Temporaries of the name that nobody holds go; one still held, links that
// look like temporaries, and other names' temporaries stay.
TEST(OutputFile, LeftoversSwept)
{
  folder d = make_folder();
  const std::string p = d.path + "/";
  write(p + ".x.c.tmp-1-0-00000000", "killed");
  write(p + ".x.c.tmp-2-5-0badcafe", "killed too");
  int held = hold(p + ".x.c.tmp-3-0-12345678");
  write(p + "target", "keep");
  ASSERT_EQ(symlink("target", (p + ".x.c.tmp-4-0-00000000").c_str()), 0);
  write(p + ".y.c.tmp-1-0-00000000", "another name's");
  write(p + "x.c.tmp", "not one of ours");

  output_file_remove_stale(d.path.c_str(), "x.c");
  EXPECT_FALSE(exists(p + ".x.c.tmp-1-0-00000000"));
  EXPECT_FALSE(exists(p + ".x.c.tmp-2-5-0badcafe"));
  EXPECT_TRUE(exists(p + ".x.c.tmp-3-0-12345678"));
  EXPECT_TRUE(is_link(p + ".x.c.tmp-4-0-00000000"));
  EXPECT_EQ(read(p + "target"), "keep");
  EXPECT_TRUE(exists(p + ".y.c.tmp-1-0-00000000"));
  EXPECT_TRUE(exists(p + "x.c.tmp"));

  close(held);
  std::string why;
  ASSERT_TRUE(output_file_replace(d.path.c_str(), "x.c", "text", true, &why)) << why;
  EXPECT_FALSE(exists(p + ".x.c.tmp-3-0-12345678"));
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

// The lexical path forms quorvel-set names a description by under -C
// agree with the C++ library's, over a table of the awkward ones and every
// path of up to six parts made of names, dots and separators.
TEST(OutputFile, PathsAsTheLibraryHasThem)
{
  namespace fs = std::filesystem;
  std::vector<std::string> paths = {"", ".", "..", "/", "//", "///a", "a", "a/", "a//b", "./a", "a/.", "a/./",
                                    "a/..", "a/../", "a/../..", "../a/..", "/..", "/../a", "a/b/..", "a/b/../",
                                    "..//..", "a/.../b", ".a/..b/", "sprites/../w.a", "d/./sprites//w.a"};
  const char *parts[] = {"a", "bc", ".", "..", "/", "//"};
  std::vector<std::string> level = {""};
  for (int depth = 0; depth < 6; depth++) {
    std::vector<std::string> next;
    for (const std::string &p : level)
      for (const char *part : parts)
        next.push_back(p + part);
    paths.insert(paths.end(), next.begin(), next.end());
    level = next;
  }
  for (const std::string &p : paths) {
    EXPECT_EQ(output_file_normal_path(p), fs::path(p).lexically_normal().string()) << p;
    EXPECT_EQ(output_file_is_absolute(p), fs::path(p).is_absolute()) << p;
    for (const char *dir : {"d", "d/", "/x/y"})
      EXPECT_EQ(output_file_joined_path(dir, "w.a"), (fs::path(dir) / "w.a").string()) << dir;
  }
}

}  // namespace
