// SPDX-License-Identifier: Zlib
// Paths (tools/common/paths.h): taken apart and put together over tables,
// the lexical forms against the C++ library's, folders made on disk.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "paths.h"

namespace {

struct split_case {
  const char *path;
  path_style style;
  const char *folder, *name, *stem, *extension;
};

TEST(Paths, SplitIntoFolderNameAndExtension)
{
  const split_case cases[] = {
      {"sprites/hero.a", path_native, "sprites/", "hero.a", "hero", ".a"},
      {"hero.a", path_native, "", "hero.a", "hero", ".a"},
      {"/hero.a", path_native, "/", "hero.a", "hero", ".a"},
      {"a//b/hero.tar.gz", path_native, "a//b/", "hero.tar.gz", "hero.tar", ".gz"},
      {"sprites/", path_native, "sprites/", "", "", ""},
      {"", path_native, "", "", "", ""},
      {".hidden", path_native, "", ".hidden", ".hidden", ""},
      {"d/.hidden.a", path_native, "d/", ".hidden.a", ".hidden", ".a"},
      {"hero.", path_native, "", "hero.", "hero", "."},
      {"..", path_native, "", "..", "..", ""},
      {"d/.", path_native, "d/", ".", ".", ""},
      {"a.b/c", path_native, "a.b/", "c", "c", ""},
      // Backslashes are names on POSIX, separators in the Windows style.
      {"C:\\art\\hero.png", path_posix, "", "C:\\art\\hero.png", "C:\\art\\hero", ".png"},
      {"C:\\art\\hero.png", path_windows, "C:\\art\\", "hero.png", "hero", ".png"},
      {"C:hero.png", path_windows, "C:", "hero.png", "hero", ".png"},
      {"C:", path_windows, "C:", "", "", ""},
      {"C:\\", path_windows, "C:\\", "", "", ""},
      {"art\\", path_windows, "art\\", "", "", ""},
      {"art\\", path_posix, "", "art\\", "art\\", ""},
      {"art\\x/hero.png", path_windows, "art\\x/", "hero.png", "hero", ".png"},
      {"\\\\host\\share\\hero.png", path_windows, "\\\\host\\share\\", "hero.png", "hero", ".png"},
      {"ab:hero.png", path_windows, "", "ab:hero.png", "ab:hero", ".png"},
  };
  for (const split_case &c : cases) {
    path_parts p = path_split(c.path, c.style);
    EXPECT_EQ(p.folder, c.folder) << c.path;
    EXPECT_EQ(p.name, c.name) << c.path;
    EXPECT_EQ(p.stem, c.stem) << c.path;
    EXPECT_EQ(p.extension, c.extension) << c.path;
    EXPECT_EQ(std::string(p.folder) + std::string(p.name), c.path);
    // The quick look at the end, which the joins and the temporaries' names
    // use, says what the split says.
    EXPECT_EQ(path_ends_in_name(c.path, c.style), !p.name.empty()) << c.path;
  }
}

TEST(Paths, StyleAPathPlainlyHas)
{
  struct style_case {
    const char *path;
    path_style style;
  };
  const style_case cases[] = {
      {"C:\\Users\\art\\hero.png", path_windows},
      {"c:/art/hero.png", path_windows},
      {"D:hero.png", path_windows},
      {"\\\\host\\share\\hero.png", path_windows},
      {"art\\hero.png", path_windows},
      {"hero.png", path_native},
      {"/home/art/hero.png", path_native},
      {"../art/hero.png", path_native},
      {"art/odd\\name.png", path_native},  // a slash: the backslash is a name's
      {"1:hero.png", path_native},
      {"", path_native},
  };
  for (const style_case &c : cases)
    EXPECT_EQ(path_style_of(c.path), c.style) << c.path;
  // What that means for the file's name, wherever this runs.
  EXPECT_EQ(path_split("C:\\Users\\art\\hero.png", path_style_of("C:\\Users\\art\\hero.png")).name, "hero.png");
  EXPECT_EQ(path_split("art\\hero.png", path_style_of("art\\hero.png")).name, "hero.png");
}

TEST(Paths, AbsoluteByStyle)
{
  EXPECT_TRUE(path_is_absolute("/a", path_posix));
  EXPECT_FALSE(path_is_absolute("a/b", path_posix));
  EXPECT_FALSE(path_is_absolute("C:\\a", path_posix));
  EXPECT_TRUE(path_is_absolute("C:\\a", path_windows));
  EXPECT_TRUE(path_is_absolute("c:/a", path_windows));
  EXPECT_TRUE(path_is_absolute("\\\\host\\a", path_windows));
  EXPECT_TRUE(path_is_absolute("//host/a", path_windows));
  EXPECT_FALSE(path_is_absolute("C:a", path_windows));  // relative to the drive's folder
  EXPECT_FALSE(path_is_absolute("\\a", path_windows));  // relative to the drive
  EXPECT_FALSE(path_is_absolute("", path_windows));
}

// The lexical forms quorvel-set names a description by under -C agree
// with the C++ library's, over a table of the awkward ones and every path
// of up to six parts made of names, dots and separators.
TEST(Paths, LexicalFormsAsTheLibraryHasThem)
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
    EXPECT_EQ(path_normal(p), fs::path(p).lexically_normal().string()) << p;
    EXPECT_EQ(path_is_absolute(p), fs::path(p).is_absolute()) << p;
    EXPECT_EQ(path_split(p).name, fs::path(p).filename().string()) << p;
#ifndef _WIN32  // where the library joins with "\", path_join keeps "/"
    for (const char *dir : {"d", "d/", "/x/y", "d//"})
      EXPECT_EQ(path_join(dir, p), (fs::path(dir) / p).string()) << dir << " " << p;
#endif
  }
}

TEST(Paths, JoinPutsOneSeparator)
{
  EXPECT_EQ(path_join("out", "hero_set.c"), "out/hero_set.c");
  EXPECT_EQ(path_join("out/", "hero_set.c"), "out/hero_set.c");
  EXPECT_EQ(path_join("", "hero_set.c"), "hero_set.c");
  EXPECT_EQ(path_join("/", "x"), "/x");
  EXPECT_EQ(path_join("out", "/abs/x"), "/abs/x");
}

#ifndef _WIN32  // a POSIX folder to make them in
std::string kind_of(const std::string &p)
{
  struct stat st;
  if (stat(p.c_str(), &st) != 0)
    return "none";
  return S_ISDIR(st.st_mode) ? "folder" : "file";
}

TEST(Paths, MakeFoldersAsMkdirP)
{
  char base_name[] = "/tmp/quorvel_paths_XXXXXX";
  ASSERT_NE(mkdtemp(base_name), nullptr);
  const std::string base = base_name;
  FILE *f = fopen((base + "/file").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);

  struct make_case {
    std::string dir;
    int err;
    const char *failed;  // after base, when it fails
  };
  const make_case cases[] = {
      {base + "/a", 0, ""},
      {base + "/a", 0, ""},  // already there
      {base + "/b/c/d", 0, ""},
      {base + "/e//f///", 0, ""},
      {base + "/b/./g/../h", 0, ""},
      {base + "/file", ENOTDIR, "/file"},
      {base + "/file/x/y", ENOTDIR, "/file"},  // the file in the way
      {"", 0, ""},
      {"/", 0, ""},
  };
  for (const make_case &c : cases) {
    std::string failed;
    EXPECT_EQ(path_make_folders(c.dir, &failed), c.err) << c.dir;
    if (c.err == 0) {
      EXPECT_EQ(kind_of(c.dir.empty() ? "." : c.dir), "folder") << c.dir;
      EXPECT_EQ(failed, "") << c.dir;
    } else {
      EXPECT_EQ(failed, base + c.failed) << c.dir;
    }
  }
  EXPECT_EQ(kind_of(base + "/b/g"), "folder");
  EXPECT_EQ(kind_of(base + "/b/h"), "folder");
  // Without the right to write in the folder above, the reason is that one.
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(base.c_str(), 0500), 0);
    std::string failed;
    EXPECT_EQ(path_make_folders(base + "/new/x", &failed), EACCES);
    EXPECT_EQ(failed, base + "/new");
    chmod(base.c_str(), 0700);
  }
  std::filesystem::remove_all(base);
}
#endif

#ifndef _WIN32
// A depfile's rule: what Make reads back must be the files themselves,
// found from any folder.
TEST(Paths, DepfileRuleNamesTheFilesFromAnywhere)
{
  const std::string here = std::filesystem::current_path().string();
  struct rule_case {
    const char *target;
    std::vector<std::string_view> inputs;
    std::string rule;
  };
  const rule_case cases[] = {
      {"out/x.stamp", {"art/x.json", "/art/x.png"}, "out/x.stamp: " + here + "/art/x.json /art/x.png\n"},
      {"out/x.stamp", {"./art/../x.json", "/a//b/./x.png"}, "out/x.stamp: " + here + "/x.json /a/b/x.png\n"},
      {"/o/a b.stamp", {"/in/a b#1.png", "/in/$x.png"}, "/o/a\\ b.stamp: /in/a\\ b\\#1.png /in/$$x.png\n"},
      {"x.d", {"", "/y.png", ""}, "x.d: /y.png\n"},
      {"x.d", {"a.json", "/y.png", "./a.json", "/y.png"}, "x.d: " + here + "/a.json /y.png\n"},
      {"x.d", {}, "x.d:\n"},
  };
  for (const rule_case &c : cases)
    EXPECT_EQ(path_make_rule(c.target, c.inputs.data(), c.inputs.size()), c.rule) << c.target;
  EXPECT_EQ(path_absolute("a/../b"), here + "/b");
  EXPECT_EQ(path_absolute("/a/./b"), "/a/b");
}
#endif

TEST(Paths, NamesInMessagesStayOnOneLine)
{
  struct shown_case {
    std::string path;
    const char *shown;
  };
  const shown_case cases[] = {
      {"out/x.a", "out/x.a"},
      {"a b/ü.a", "a b/\xc3\xbc.a"},  // bytes past ASCII as they are
      {"a\nb", "a\\nb"},
      {"a\rb\tc", "a\\rb\\tc"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1b[31m\x7f", "\\x1b[31m\\x7f"},
      {"C:\\art\\x.a", "C:\\art\\x.a"},
      {"it's", "it's"},
  };
  for (const shown_case &c : cases) {
    EXPECT_EQ(path_shown(c.path), c.shown) << c.path;
    EXPECT_EQ(path_quoted(c.path), "'" + std::string(c.shown) + "'") << c.path;
  }
}

}  // namespace
