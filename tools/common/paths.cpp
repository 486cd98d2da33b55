// SPDX-License-Identifier: Zlib
// Paths, lexically (paths.h).
#include "paths.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
const char preferred_separator = '\\';
constexpr path_style native_style = path_windows;
#else
const char preferred_separator = '/';
constexpr path_style native_style = path_posix;
#endif

// Every style test goes through here, so path_native never has to be compared on its own: it
// becomes the platform's style before a caller looks for path_windows.
path_style resolved(path_style s) { return s == path_native ? native_style : s; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "C:" at the start, in the Windows style: the drive, before any separator.
size_t drive_length(std::string_view p, path_style s)
{
  // In the POSIX style this is 0 even for "C:x", whose first two characters are then part of an
  // ordinary name.
  return resolved(s) == path_windows && p.size() >= 2 && is_letter(p[0]) && p[1] == ':' ? 2 : 0;
}

int make_folder(const std::string &p)
{
#ifdef _WIN32
  return _mkdir(p.c_str());
#else
  return mkdir(p.c_str(), 0777);
#endif
}

bool is_folder(const std::string &p)
{
  // stat follows links, so a link to a folder counts as a folder. It may also overwrite errno, so
  // a caller that needs the errno of an earlier call saves it first.
  struct stat st;
  return stat(p.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR;
}

// The folder D could not be made: ERR, and what *failed names.
int failure(const std::string &d, int err, std::string *failed)
{
  if (failed == nullptr)
    return err;
  *failed = d;
  // A file in the way: named, rather than the folder that cannot be in it.
  if (err == ENOTDIR)
    for (std::string_view up = d; !(up = path_split(up).folder).empty();) {
      // Without its trailing separators path_split moves up a level; with them it would return the
      // same folder again and the loop would not end. One character is kept so that "/" survives.
      while (up.size() > 1 && path_is_separator(up.back()))
        up.remove_suffix(1);
      std::string u(up);
      struct stat st;
      // The nearest entry above that exists decides. For "a/f/x/y" with a file at "a/f", stat
      // fails on "a/f/x", then finds "a/f", which is what *failed names.
      if (stat(u.c_str(), &st) == 0) {
        if (!is_folder(u))
          *failed = u;
        break;
      }
      if (up.size() <= 1)
        break;
    }
  return err;
}

}  // namespace

path_style path_style_of(std::string_view p)
{
  if (p.size() >= 2 && is_letter(p[0]) && p[1] == ':')
    return path_windows;
  if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\')
    return path_windows;
  // "a\b" is taken as Windows, while "a\b/c" stays native, since a backslash may be part of a
  // POSIX name.
  if (p.find('\\') != std::string_view::npos && p.find('/') == std::string_view::npos)
    return path_windows;
  return path_native;
}

bool path_is_separator(char c, path_style style)
{
  return c == '/' || (c == '\\' && resolved(style) == path_windows);
}

path_parts path_split(std::string_view p, path_style style)
{
  size_t i = p.size(), start = drive_length(p, style);
  // The scan stops at the drive, so "C:x" splits into "C:" and "x" with no separator between them.
  while (i > start && !path_is_separator(p[i - 1], style))
    i--;
  path_parts r;
  r.folder = p.substr(0, i);
  r.name = p.substr(i);
  size_t dot = r.name.rfind('.');
  // The last dot of ".." is at index 1, so the test for 0 does not catch it and it needs its own.
  if (dot == std::string_view::npos || dot == 0 || r.name == "..")
    dot = r.name.size();
  r.stem = r.name.substr(0, dot);
  r.extension = r.name.substr(dot);
  return r;
}

bool path_ends_in_name(std::string_view p, path_style style)
{
  // The size test comes first and also rules out an empty path, on which back() would be
  // undefined.
  return p.size() > drive_length(p, style) && !path_is_separator(p.back(), style);
}

bool path_is_absolute(std::string_view p, path_style style)
{
  // "C:x" depends on the drive's current folder and "\x" on the current drive, so neither counts
  // as absolute; "C:\x" and "\\host" do.
  if (resolved(style) == path_windows)
    return (drive_length(p, style) == 2 && p.size() >= 3 && path_is_separator(p[2], style)) ||
           (p.size() >= 2 && path_is_separator(p[0], style) && path_is_separator(p[1], style));
  return !p.empty() && p[0] == '/';
}

std::string path_join(std::string_view dir, std::string_view name)
{
  if (dir.empty() || path_is_absolute(name))
    return std::string(name);
  std::string s;
  s.reserve(dir.size() + 1 + name.size());
  s += dir;
  if (path_ends_in_name(dir))  // not after a separator, nor after a drive ("C:")
    s += '/';
  s += name;
  return s;
}

std::string path_normal(std::string_view p)
{
  // Nothing, or only separators: the library leaves those as they are.
  size_t first = 0;
  while (first < p.size() && path_is_separator(p[first]))
    first++;
  if (first == p.size())
    return std::string(p);
  std::string root(p.substr(0, drive_length(p, path_native)));
  p.remove_prefix(root.size());
  bool from_root = !p.empty() && path_is_separator(p[0]);
  if (from_root)
    root += preferred_separator;
  // The names are views into the caller's text and serve as a stack: a name is pushed, and ".."
  // pops the one before it. "a/../../b" pushes a, pops it, keeps the second ".." because nothing
  // is left to pop, and ends as "../b".
  std::vector<std::string_view> names;
  bool trailing = false;  // a separator after the last name
  for (size_t i = 0; i < p.size();) {
    if (path_is_separator(p[i])) {
      i++;
      continue;
    }
    size_t start = i;
    while (i < p.size() && !path_is_separator(p[i]))
      i++;
    std::string_view e = p.substr(start, i - start);
    // Nothing lies above the root, so "/../a" becomes "/a".
    if (e == "." || (e == ".." && names.empty() && from_root)) {
      trailing = true;  // its separator goes with it; the one before stays
    } else if (e == ".." && !names.empty() && names.back() != "..") {
      names.pop_back();
      trailing = true;
    } else {
      names.push_back(e);
      trailing = i < p.size();
    }
  }
  if (!names.empty() && names.back() == "..")
    trailing = false;
  std::string s = root;
  for (size_t k = 0; k < names.size(); k++) {
    if (k > 0)
      s += preferred_separator;
    s += names[k];
  }
  // "a/b/.." gives "a/", but "/." gives just "/", as the root already carries its separator.
  if (trailing && !names.empty())
    s += preferred_separator;
  if (s.empty())
    s = ".";
  return s;
}

int path_make_folders(std::string_view dir, std::string *failed)
{
  if (dir.empty())
    return 0;
  std::string d(dir);
  // The deepest folder is tried first, so the folders above are visited only when one is missing.
  if (make_folder(d) == 0)
    return 0;
  int err = errno;
  if (err != ENOENT) {
    // Already there (a read-only file system says so too), or in the way.
    if (is_folder(d))
      return 0;
    // EEXIST here means that something other than a folder has the name; as ENOTDIR it reads the
    // same as a file further up.
    return failure(d, err == EEXIST ? ENOTDIR : err, failed);
  }
  {
    // The folder above first; then this one again.
    size_t end = d.size();
    while (end > 0 && path_is_separator(d[end - 1]))  // hero/ is hero
      end--;
    std::string_view up = path_split(std::string_view(d).substr(0, end)).folder;
    while (up.size() > 1 && path_is_separator(up.back()))
      up.remove_suffix(1);
    // The parent must be shorter than the path itself, which makes the recursion end. "a/b/c/"
    // leads to "a/b", then "a", whose parent is empty.
    if (!up.empty() && up.size() < end) {
      // The inner call has already set *failed to the upper folder, so it is passed on untouched.
      if (int e = path_make_folders(up, failed))
        return e;
      // Another process may have made the folder in the meantime, which is as good as making it
      // here.
      if (make_folder(d) == 0 || is_folder(d))
        return 0;
      err = errno;
    }
  }
  return failure(d, err, failed);
}

std::string path_absolute(std::string_view p)
{
  if (path_is_absolute(p))
    return path_normal(p);
  std::vector<char> here(256);
  for (;;) {
#ifdef _WIN32
    bool got = _getcwd(here.data(), static_cast<int>(here.size())) != nullptr;
#else
    bool got = getcwd(here.data(), here.size()) != nullptr;
#endif
    if (got)
      break;
    // ERANGE only means that the buffer is too short, so it is doubled and tried again; other
    // errors end the search.
    if (errno != ERANGE)
      return "";
    here.resize(here.size() * 2);
  }
  return path_normal(path_join(here.data(), p));
}

namespace {

void append_make_escaped(std::string *out, std::string_view p)
{
  for (char c : p) {
    if (c == ' ' || c == '#')
      *out += '\\';
    if (c == '$')
      *out += '$';
    *out += c;
  }
}

}  // namespace

std::string path_make_rule(std::string_view target, const std::string_view *inputs, size_t n)
{
  std::string rule;
  append_make_escaped(&rule, target);
  rule += ':';
  std::vector<std::string> named;  // a JSON that is also the description is one input
  for (size_t i = 0; i < n; i++)
    if (!inputs[i].empty()) {
      std::string path = path_absolute(inputs[i]);
      // Compared after normalising, so "d/x" and "./d/x" count as one input.
      if (std::find(named.begin(), named.end(), path) != named.end())
        continue;
      rule += ' ';
      append_make_escaped(&rule, path);
      named.push_back(std::move(path));
    }
  rule += '\n';
  return rule;
}

size_t path_shown_char(unsigned char c, char out[5])
{
  if (c == '\n' || c == '\r' || c == '\t') {
    out[0] = '\\';
    out[1] = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
    out[2] = '\0';
    return 2;
  }
  // The byte 0x1b becomes \x1b, one digit from each half. Bytes from 0x80 up pass unchanged, which
  // keeps UTF-8 names readable.
  if (c < 0x20 || c == 0x7f) {
    const char digits[] = "0123456789abcdef";
    out[0] = '\\';
    out[1] = 'x';
    out[2] = digits[c >> 4];
    out[3] = digits[c & 15];
    out[4] = '\0';
    return 4;
  }
  out[0] = static_cast<char>(c);
  out[1] = '\0';
  return 1;
}

std::string path_shown(std::string_view p)
{
  std::string s;
  s.reserve(p.size());
  for (char ch : p) {
    char c[5];
    // Arguments are evaluated before append runs, so c is filled by the time it is copied.
    s.append(c, path_shown_char(static_cast<unsigned char>(ch), c));
  }
  return s;
}

std::string path_quoted(std::string_view p) { return "'" + path_shown(p) + "'"; }
