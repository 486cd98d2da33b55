// SPDX-License-Identifier: Zlib
#include "output_file.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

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

output_file_state output_file_run = {nullptr, nullptr, {}, {}, -1, 0, 0};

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

// Every temporary of NAME starts so. Long names are cut, to leave room for
// the rest within the system's limit on a name; temporaries of two names
// that share the cut part are then swept together, which is harmless.
std::string temp_prefix(const char *name)
{
  std::string_view n = name;
  return "." + std::string(n.substr(0, 200)) + ".tmp-";
}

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
#else
int open_read(const std::string &p) { return open(p.c_str(), O_RDONLY | O_CLOEXEC); }
ssize_t read_some(int fd, char *buf, size_t n) { return read(fd, buf, n); }
int close_fd(int fd) { return close(fd); }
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
  fwrite(b->text, 1, b->n, stderr);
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
    uint64_t s = static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    s ^= static_cast<uint64_t>(this_process()) << 32;
    s ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&s));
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
  return temp_prefix(name) + std::string(tail, static_cast<size_t>(q - tail));
}

void output_file_remove_stale(const char *dir, const char *name)
{
  std::string prefix = temp_prefix(name);
#ifdef _WIN32
  // Without a lock to ask: a temporary that cannot be removed is open, and
  // one written to a minute ago may be about to be renamed.
  WIN32_FIND_DATAA e;
  HANDLE h = FindFirstFileA(in_dir(dir, prefix + "*").c_str(), &e);
  if (h == INVALID_HANDLE_VALUE)
    return;
  FILETIME now_ft;
  GetSystemTimeAsFileTime(&now_ft);
  auto ticks = [](FILETIME t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  do {
    bool plain = (e.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
                 strncmp(e.cFileName, prefix.c_str(), prefix.size()) == 0;  // not by its short name
    if (plain && ticks(now_ft) - ticks(e.ftLastWriteTime) > 60ull * 10000000ull)
      DeleteFileA(in_dir(dir, e.cFileName).c_str());
  } while (FindNextFileA(h, &e));
  FindClose(h);
#else
  DIR *d = opendir(*dir != '\0' ? dir : ".");
  if (d == nullptr)
    return;
  while (dirent *e = readdir(d)) {
    if (strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0)
      continue;
    std::string p = in_dir(dir, e->d_name);
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
#ifdef O_NOFOLLOW
    flags |= O_NOFOLLOW;  // a link with such a name is not ours
#endif
    int fd = open(p.c_str(), flags);
    if (fd < 0)
      continue;
    struct stat st, now;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      bool left = flock(fd, LOCK_EX | LOCK_NB) == 0;
      if (!left && errno != EWOULDBLOCK)  // a file system without locks
        left = time(nullptr) - st.st_mtime > 3600;
      if (left && lstat(p.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
        unlink(p.c_str());
    }
    close(fd);
  }
  closedir(d);
#endif
}

bool output_file_replace(const char *dir, const char *name, std::string_view text, bool only_if_changed,
                         std::string *why)
{
  output_file_state &r = output_file_run;
  std::string path = in_dir(dir, name);
  output_file_remove_stale(dir, name);
  if (only_if_changed && same_content(path, text))
    return true;

  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; attempt++) {
    temp = in_dir(dir, output_file_temp_name(name));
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

void output_file_remove_listed()
{
  output_file_state &r = output_file_run;
  for (const std::string &p : r.remove)
    std::remove(p.c_str());
  if (r.temp_fd >= 0) {
    close_fd(r.temp_fd);
    r.temp_fd = -1;
  }
  if (!r.temp.empty()) {
    std::remove(r.temp.c_str());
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
        strchr("=/'()!<>-", name[i + 2]) != nullptr)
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

bool output_file_is_separator(char c)
{
#ifdef _WIN32
  return c == '/' || c == '\\' || c == ':';
#else
  return c == '/';
#endif
}
