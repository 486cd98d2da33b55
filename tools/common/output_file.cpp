// SPDX-License-Identifier: Zlib
#include "output_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <share.h>
#include <system_error>
#include <windows.h>
#else
#include <dirent.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#ifdef _WIN32
const char preferred_separator = '\\';
#else
const char preferred_separator = '/';
#endif

// Made once and never destroyed: the out-of-memory path may need it to
// the last moment, and a destructor would cost an exit hook.
namespace {
alignas(output_file_state) unsigned char run_storage[sizeof(output_file_state)];
}
output_file_state &output_file_run = *new (run_storage) output_file_state{nullptr, nullptr, {}, 0, {}, -1, 0, 0};

namespace {


std::string in_dir(const char *dir, std::string_view name)
{
  std::string p = dir;
  if (!p.empty() && !output_file_is_separator(p.back()))
    p += '/';
  p += name;
  return p;
}

unsigned long this_process()
{
#ifdef _WIN32
  return static_cast<unsigned long>(_getpid());
#else
  return static_cast<unsigned long>(getpid());
#endif
}

uint64_t mix(uint64_t x)
{
  x += 0x9e3779b97f4a7c15u;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

// Every temporary of NAME starts so: ".NAME.tmp-". Long names are cut to
// 200 bytes, to leave room for the rest within the system's limit on a
// name; temporaries of two names that share the cut part are then swept
// together, which is harmless.

#ifdef _WIN32
// Shared for deletion, so that comparing a file never keeps another run
// from replacing it.
int open_read(const std::string &p)
{
  HANDLE h = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return -1;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0)
    CloseHandle(h);
  return fd;
}
int read_some(int fd, char *buf, size_t n) { return _read(fd, buf, static_cast<unsigned>(n)); }
int close_fd(int fd) { return _close(fd); }
int remove_file(const char *p) { return _unlink(p); }
#else
int open_read(const std::string &p) { return open(p.c_str(), O_RDONLY | O_CLOEXEC); }
ssize_t read_some(int fd, char *buf, size_t n) { return read(fd, buf, n); }
int close_fd(int fd) { return close(fd); }
int remove_file(const char *p) { return unlink(p); }
#endif

// Whether P is a file that holds exactly TEXT.
bool same_content(const std::string &p, std::string_view text)
{
  int fd = open_read(p);
  if (fd < 0)
    return false;
  struct stat st;
  bool same = fstat(fd, &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG &&
              static_cast<uint64_t>(st.st_size) == text.size();
  char buf[16384];
  size_t at = 0;
  while (same) {
    auto n = read_some(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      same = n == 0 && at == text.size();
      break;
    }
    size_t got = static_cast<size_t>(n);
    same = at + got <= text.size() && memcmp(buf, text.data() + at, got) == 0;
    at += got;
  }
  close_fd(fd);
  return same;
}

bool write_all(int fd, std::string_view text)
{
  const char *p = text.data();
  size_t left = text.size();
  while (left > 0) {
#ifdef _WIN32
    int n = _write(fd, p, static_cast<unsigned>(left < (1u << 30) ? left : (1u << 30)));
#else
    ssize_t n = write(fd, p, left);
#endif
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      if (n == 0)
        errno = EIO;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// A new file at P, made by this call: an existing file or link at P gives
// EEXIST. It is locked before anyone else may take it for a leftover: when
// a sweeping run removed it in between, that is EEXIST as well.
int create_temp(const std::string &p)
{
#ifdef _WIN32
  int fd = -1;
  _sopen_s(&fd, p.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
           _S_IREAD | _S_IWRITE);
  return fd;
#else
  int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
#ifdef O_NOFOLLOW
  flags |= O_NOFOLLOW;
#endif
  int fd = open(p.c_str(), flags, 0666);
  if (fd < 0)
    return -1;
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_nlink == 0) {
    close(fd);
    errno = EEXIST;
    return -1;
  }
  return fd;
#endif
}

#ifdef _WIN32
bool move_into_place(const std::string &t, const std::string &p, std::string_view text, bool only_if_changed,
                     std::string *why)
{
  // A reader of P (another run comparing it) keeps it from being replaced
  // for a moment.
  for (int attempt = 0;; attempt++) {
    if (MoveFileExA(t.c_str(), p.c_str(), MOVEFILE_REPLACE_EXISTING))
      return true;
    DWORD e = GetLastError();
    if ((e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION) && attempt < 500) {
      if (only_if_changed && same_content(p, text)) {
        _unlink(t.c_str());
        return true;
      }
      Sleep(10);
      continue;
    }
    *why = std::system_category().message(static_cast<int>(e));
    errno = EACCES;
    return false;
  }
}
#endif

struct message_buffer {
  char text[256];
  size_t n;
};

void flush(message_buffer *b)
{
  output_file_say(std::string_view(b->text, b->n));
  b->n = 0;
}

void put(message_buffer *b, const char *s, size_t n)
{
  for (size_t i = 0; i < n; i++) {
    if (b->n == sizeof b->text)
      flush(b);
    b->text[b->n++] = s[i];
  }
}

void put(message_buffer *b, const char *s) { put(b, s, strlen(s)); }

// One character of a path as a message shows it; returns its length in
// `out` (at most 4).
size_t shown_char(unsigned char c, char *out)
{
  if (c == '\n' || c == '\r' || c == '\t') {
    out[0] = '\\';
    out[1] = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
    return 2;
  }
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
  return 1;
}

}  // namespace

std::string output_file_temp_name(const char *name)
{
  output_file_state &r = output_file_run;
  if (r.seed == 0) {
    // The process and where its stack and data were placed: no clock to
    // ask, which would be one more import for every start. The name is
    // unique by the process and the counter; this part only keeps a
    // reused process number from meeting a killed run's leftovers.
    uint64_t s = static_cast<uint64_t>(this_process()) << 32;
    s ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&s));
    s ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&r)) << 7;
    r.seed = mix(s) | 1;
  }
  // PROCESS-COUNTER-RANDOM, the last as eight hexadecimal digits; put
  // together by hand, as printf would cost a start its imports.
  char tail[64];
  char *q = std::to_chars(tail, tail + 24, static_cast<unsigned long>(this_process())).ptr;
  *q++ = '-';
  q = std::to_chars(q, q + 16, r.counter).ptr;
  *q++ = '-';
  uint32_t random = static_cast<uint32_t>(mix(r.seed + r.counter) & 0xffffffffu);
  for (int shift = 28; shift >= 0; shift -= 4)
    *q++ = "0123456789abcdef"[(random >> shift) & 15];
  std::string_view n = std::string_view(name).substr(0, 200), t(tail, static_cast<size_t>(q - tail));
  std::string s;
  s.reserve(n.size() + 6 + t.size());
  s += '.';
  s += n;
  s += ".tmp-";
  s += t;
  return s;
}

namespace {

// Whether ENTRY is a temporary of one of NAMES (it starts as
// temp_prefix(NAME) does, without making the prefix).
bool temporary_of(const char *entry, const output_file_text *names, size_t n)
{
  std::string_view e = entry;
  for (size_t i = 0; i < n; i++) {
    std::string_view name = std::string_view(names[i].name).substr(0, 200);
    if (e.size() > name.size() + 6 && e[0] == '.' && e.substr(1, name.size()) == name &&
        e.substr(1 + name.size(), 5) == ".tmp-")
      return true;
  }
  return false;
}

// Removes the temporaries of NAMES in DIR that no running process holds,
// in one listing of DIR, leaving OWN (this run's, or null) alone. `now`
// is the file system's time, from a file this run has just made there, or
// -1 when it has made none: on a file system without locks only a
// temporary an hour older than that goes.
void sweep(const char *dir, const output_file_text *names, size_t n, const char *own, int64_t now)
{
#ifdef _WIN32
  // Without a lock to ask: a temporary that cannot be removed is open, and
  // one written to a minute ago may be about to be renamed.
  (void)now;
  WIN32_FIND_DATAA e;
  HANDLE h = FindFirstFileA(in_dir(dir, ".*.tmp-*").c_str(), &e);
  if (h == INVALID_HANDLE_VALUE)
    return;
  FILETIME now_ft;
  GetSystemTimeAsFileTime(&now_ft);
  auto ticks = [](FILETIME t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  do {
    bool plain = (e.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
                 temporary_of(e.cFileName, names, n) &&  // not by its short name
                 (own == nullptr || strcmp(e.cFileName, own) != 0);
    if (plain && ticks(now_ft) - ticks(e.ftLastWriteTime) > 60ull * 10000000ull)
      DeleteFileA(in_dir(dir, e.cFileName).c_str());
  } while (FindNextFileA(h, &e));
  FindClose(h);
#else
  DIR *d = opendir(*dir != '\0' ? dir : ".");
  if (d == nullptr)
    return;
  while (dirent *e = readdir(d)) {
    if (e->d_name[0] != '.' || !temporary_of(e->d_name, names, n) ||
        (own != nullptr && std::string_view(e->d_name) == own))
      continue;
    std::string p = in_dir(dir, e->d_name);
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
#ifdef O_NOFOLLOW
    flags |= O_NOFOLLOW;  // a link with such a name is not ours
#endif
    int fd = open(p.c_str(), flags);
    if (fd < 0)
      continue;
    // Held by nobody: its run ended before renaming it. A run keeps the
    // lock until its temporary has its final name, so a name that is gone
    // by now was renamed, and no other file takes it: the names are the
    // processes' own.
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      bool left = flock(fd, LOCK_EX | LOCK_NB) == 0;
      if (!left && errno != EWOULDBLOCK)  // a file system without locks
        left = now >= 0 && now - static_cast<int64_t>(st.st_mtime) > 3600;
      if (left)
        unlink(p.c_str());
    }
    close(fd);
  }
  closedir(d);
#endif
}

// Writes TEXT to DIR/NAME through a new temporary; on failure *err is set
// and nothing is left. `swept` says whether DIR was swept for NAMES yet.
bool replace_one(const char *dir, const char *name, std::string_view text, bool only_if_changed,
                 const output_file_text *names, size_t n, bool *swept, std::string *why)
{
  output_file_state &r = output_file_run;
  std::string path = in_dir(dir, name);
  if (only_if_changed && same_content(path, text))
    return true;

  std::string base, temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; attempt++) {
    base = output_file_temp_name(name);
    temp = in_dir(dir, base);
    r.counter++;
    r.temp.reserve(temp.size());  // so that recording it below cannot fail
    fd = create_temp(temp);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) {
      *why = strerror(errno);
      return false;
    }
  }
  r.temp = temp;
  r.temp_fd = fd;
  if (!*swept) {
    int64_t now = -1;
#ifndef _WIN32
    struct stat st;
    if (fstat(fd, &st) == 0)
      now = static_cast<int64_t>(st.st_mtime);
#endif
    sweep(dir, names, n, base.c_str(), now);
    *swept = true;
  }

  int err = write_all(fd, text) ? 0 : errno;
#ifdef _WIN32
  if (_close(fd) != 0 && err == 0)
    err = errno;
  r.temp_fd = -1;
  bool moved = err == 0 && move_into_place(temp, path, text, only_if_changed, why);
  if (!moved) {
    if (err != 0)
      *why = strerror(err);
    _unlink(temp.c_str());
  }
  r.temp.clear();
  errno = moved ? 0 : err != 0 ? err : EACCES;
  return moved;
#else
  // Closing reports what a network file system failed to store; the copy
  // keeps the lock until the name has changed.
  int keep = dup(fd);
  if (keep >= 0) {
    if (close(fd) != 0 && err == 0)
      err = errno;
    fd = keep;
    r.temp_fd = fd;
  }
  if (err == 0 && rename(temp.c_str(), path.c_str()) != 0)
    err = errno;
  if (err != 0)
    unlink(temp.c_str());
  r.temp.clear();
  r.temp_fd = -1;
  if (close(fd) != 0 && err == 0 && keep < 0)
    err = errno;
  if (err != 0) {
    *why = strerror(err);
    errno = err;
    return false;
  }
  return true;
#endif
}

}  // namespace

void output_file_remove_stale(const char *dir, const char *name)
{
  output_file_text one{name, {}};
  sweep(dir, &one, 1, nullptr, -1);
}

bool output_file_replace_all(const char *dir, const output_file_text *files, size_t n, bool only_if_changed,
                             size_t *failed, std::string *why)
{
  bool swept = false;
  for (size_t i = 0; i < n; i++) {
    if (!replace_one(dir, files[i].name, files[i].text, only_if_changed, files, n, &swept, why)) {
      if (failed != nullptr)
        *failed = i;
      return false;
    }
  }
  // Nothing written: what killed runs left goes all the same.
  if (!swept)
    sweep(dir, files, n, nullptr, -1);
  return true;
}

bool output_file_replace(const char *dir, const char *name, std::string_view text, bool only_if_changed,
                         std::string *why)
{
  output_file_text one{name, text};
  return output_file_replace_all(dir, &one, 1, only_if_changed, nullptr, why);
}

void output_file_remove_listed()
{
  output_file_state &r = output_file_run;
  for (size_t i = 0; i < r.n_remove; i++)
    remove_file(r.remove[i]);
  if (r.temp_fd >= 0) {
    close_fd(r.temp_fd);
    r.temp_fd = -1;
  }
  if (!r.temp.empty()) {
    remove_file(r.temp.c_str());
    r.temp.clear();
  }
}

void output_file_out_of_memory()
{
  output_file_remove_listed();
  message_buffer b{};
  put(&b, output_file_run.program != nullptr ? output_file_run.program : "error");
  put(&b, ": ");
  if (const char *s = output_file_run.subject) {
    for (; *s != '\0'; s++) {
      char c[5];
      put(&b, c, shown_char(static_cast<unsigned char>(*s), c));
    }
    put(&b, ": ");
  }
  put(&b, "Out of memory!\n");
  flush(&b);
}

std::string output_file_include_problem(std::string_view name)
{
  for (size_t i = 0; i < name.size(); i++) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '\n' || c == '\r')
      return "a line break";
    if (c < 0x20 || c == 0x7f) {
      char shown[5];
      shown[shown_char(c, shown)] = '\0';
      return std::string("a control character (") + shown + ")";
    }
    if (c == '"')
      return "a double quote (\")";
    if (c == '\\')
      return "a backslash (\\)";
    // C read with trigraphs (-std=c99 and the like) turns ??= into #.
    if (c == '?' && i + 2 < name.size() && name[i + 1] == '?' && name[i + 2] != '\0' &&
        std::string_view("=/'()!<>-").find(name[i + 2]) != std::string_view::npos)
      return std::string("the trigraph ??") + name[i + 2];
  }
  return std::string();
}

std::string output_file_shown(std::string_view path)
{
  std::string s;
  s.reserve(path.size());
  for (char ch : path) {
    char c[5];
    s.append(c, shown_char(static_cast<unsigned char>(ch), c));
  }
  return s;
}

void output_file_say(std::string_view s)
{
  while (!s.empty()) {
#ifdef _WIN32
    int n = _write(2, s.data(), static_cast<unsigned>(s.size() < (1u << 30) ? s.size() : (1u << 30)));
#else
    ssize_t n = write(2, s.data(), s.size());
#endif
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;  // nowhere left to say it
    s.remove_prefix(static_cast<size_t>(n));
  }
}

bool output_file_is_separator(char c)
{
#ifdef _WIN32
  return c == '/' || c == '\\' || c == ':';
#else
  return c == '/';
#endif
}


bool output_file_is_absolute(std::string_view p)
{
#ifdef _WIN32
  return (p.size() >= 3 && p[1] == ':' && output_file_is_separator(p[2])) ||
         (p.size() >= 2 && output_file_is_separator(p[0]) && output_file_is_separator(p[1]));
#else
  return !p.empty() && p[0] == '/';
#endif
}

std::string output_file_joined_path(std::string_view dir, std::string_view p)
{
  std::string s;
  s.reserve(dir.size() + 1 + p.size());
  s += dir;
  if (!dir.empty() && !output_file_is_separator(dir.back()))
    s += preferred_separator;
  s += p;
  return s;
}

std::string output_file_normal_path(std::string_view p)
{
  // Nothing, or only separators: the library leaves those as they are.
  size_t first = 0;
  while (first < p.size() && output_file_is_separator(p[first]))
    first++;
  if (first == p.size())
    return std::string(p);
  std::string root;
#ifdef _WIN32
  if (p.size() >= 2 && p[1] == ':') {  // the drive
    root.assign(p.substr(0, 2));
    p.remove_prefix(2);
  }
#endif
  bool from_root = !p.empty() && output_file_is_separator(p[0]);
  if (from_root)
    root += preferred_separator;
  std::vector<std::string_view> names;
  bool trailing = false;  // a separator after the last name
  for (size_t i = 0; i < p.size();) {
    if (output_file_is_separator(p[i])) {
      i++;
      continue;
    }
    size_t start = i;
    while (i < p.size() && !output_file_is_separator(p[i]))
      i++;
    std::string_view e = p.substr(start, i - start);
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
  if (trailing && !names.empty())
    s += preferred_separator;
  if (s.empty())
    s = ".";
  return s;
}
