// SPDX-License-Identifier: Zlib
#include "output_file.h"

#include "paths.h"
#include "quorvel_api.h"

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
#include <sys/file.h>
#include <unistd.h>
#endif

// Made once and never destroyed: the out-of-memory path may need it to
// the last moment, and a destructor would cost an exit hook.
namespace {
alignas(output_file_state) unsigned char run_storage[sizeof(output_file_state)];
}
output_file_state &output_file_run = *new (run_storage) output_file_state{nullptr, nullptr, {}, 0, {}, -1, nullptr, {}, -1};

namespace {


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

// What a run found at a temporary's name that it may remove once it has
// made its own: a file on a file system without locks, whose age alone
// says whether its run is gone.
struct unlockable {
  std::string path;
  dev_t dev;
  ino_t ino;
  int64_t mtime;
};

#ifndef _WIN32
bool same_file(const char *p, dev_t dev, ino_t ino)
{
  struct stat now;
  return lstat(p, &now) == 0 && now.st_dev == dev && now.st_ino == ino;
}
bool same_file(const std::string &p, dev_t dev, ino_t ino) { return same_file(p.c_str(), dev, ino); }
#endif

// Whether something is at P, a link too.
bool occupied(const std::string &p)
{
#ifdef _WIN32
  return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
#endif
}

// Waits for the lock at P and returns it, or -1 when there can be none
// (a folder that cannot be written, something else at the name): the
// caller then writes as without it. Allocates nothing.
intptr_t take_lock(const char *p)
{
#ifdef _WIN32
  // Open alone (no sharing) is the lock; the system removes the file when
  // its holder closes it or is gone.
  for (int attempt = 0; attempt < 3000; attempt++) {
    DWORD a = GetFileAttributesA(p);
    if (a != INVALID_FILE_ATTRIBUTES && (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
      return -1;
    HANDLE h = CreateFileA(p, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE)
      return reinterpret_cast<intptr_t>(h);
    DWORD e = GetLastError();
    // Held, or being removed by the holder before: a moment later.
    if (e != ERROR_SHARING_VIOLATION && (e != ERROR_ACCESS_DENIED || a == INVALID_FILE_ATTRIBUTES))
      return -1;
    Sleep(10);
  }
  return -1;
#else
  int flags = O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC;
#ifdef O_NOFOLLOW
  flags |= O_NOFOLLOW;
#endif
  for (int attempt = 0; attempt < 1000; attempt++) {
    int fd = open(p, flags, 0666);
    if (fd < 0)
      return -1;
    int locked;
    while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat st;
    if (locked != 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return -1;
    }
    // The holder before removed the file as it let go: a lock on it holds
    // nothing any more.
    if (same_file(p, st.st_dev, st.st_ino))
      return fd;
    close(fd);
  }
  return -1;
#endif
}

// Removes the lock file and lets go of it, in that order, so that a run
// waiting on it finds it gone and makes a new one.
void let_go(const char *p, intptr_t fd)
{
#ifdef _WIN32
  (void)p;
  CloseHandle(reinterpret_cast<HANDLE>(fd));
#else
  unlink(p);
  close(static_cast<int>(fd));
#endif
}

// Something is at temporary name P. Removes it when it is what a killed
// run left: a plain file that no process holds. A run holds its temporary
// locked from just after making it until it has its final name, so a
// temporary nobody holds that is still at P was never renamed: its run is
// gone, and no other can take the name while it is there. A link, a
// folder or a held file stays. Returns whether P may be tried again.
bool remove_if_left(const std::string &p, std::vector<unlockable> *later)
{
#ifdef _WIN32
  // Without a lock to ask: a temporary that is open cannot be removed, and
  // one written to a minute ago may be about to be renamed.
  (void)later;
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (!GetFileAttributesExA(p.c_str(), GetFileExInfoStandard, &a))
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  if ((a.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
    return false;
  FILETIME now_ft;
  GetSystemTimeAsFileTime(&now_ft);
  auto ticks = [](FILETIME t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return ticks(now_ft) - ticks(a.ftLastWriteTime) > 60ull * 10000000ull && DeleteFileA(p.c_str());
#else
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
#ifdef O_NOFOLLOW
  flags |= O_NOFOLLOW;  // a link at the name is not ours
#endif
  int fd = open(p.c_str(), flags);
  if (fd < 0)
    return errno == ENOENT;  // gone meanwhile
  bool again = false;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Removed, or renamed by its run a moment ago: either way free.
      again = !same_file(p, st.st_dev, st.st_ino) || unlink(p.c_str()) == 0 || errno == ENOENT;
    } else if (errno != EWOULDBLOCK && later->size() < 64) {  // a file system without locks
      later->push_back({p, st.st_dev, st.st_ino, static_cast<int64_t>(st.st_mtime)});
    }
  }
  close(fd);
  return again;
#endif
}

// The temporary for DIR/NAME in slot K: ".NAME.tmp-K". Long names are cut
// to 200 bytes, to leave room within the system's limit on a name.
// Into *p, whose memory is kept from one slot to the next.
void slot_path(const char *dir, const char *name, unsigned slot, std::string *p)
{
  char k[16];
  char *end = std::to_chars(k, k + sizeof k, slot).ptr;
  std::string_view d = dir, n = std::string_view(name).substr(0, 200);
  bool separate = path_ends_in_name(d);  // not after a separator or a drive
  p->clear();
  p->reserve(d.size() + n.size() + 8 + static_cast<size_t>(end - k));
  p->append(d.data(), d.size());
  if (separate)
    *p += '/';
  *p += '.';
  p->append(n.data(), n.size());
  p->append(".tmp-", 5);
  p->append(k, end);
}

std::string slot_path(const char *dir, const char *name, unsigned slot)
{
  std::string p;
  slot_path(dir, name, slot, &p);
  return p;
}

// The limit on slots: far more runs of one file at once than any build
// makes.
const unsigned max_slots = 4096;

// The leftovers in the slots of DIR/NAME from FROM up to the first slot
// that is free, removed; what others hold, links and folders stay.
void sweep(const char *dir, const char *name, unsigned from, std::vector<unlockable> *later)
{
  std::string p;
  for (unsigned slot = from; slot < max_slots; slot++) {
    slot_path(dir, name, slot, &p);
    if (!occupied(p))
      return;
    remove_if_left(p, later);
  }
}

// A new temporary for DIR/NAME, made and locked by this call, in the
// first slot that is free or holds a killed run's leftover (removed, and
// the slot taken); *path gets its name. The leftovers in the slots after
// it, up to the first free one, go too. Leftovers are so found without
// listing the folder, however many files it holds. Returns -1 with errno
// set when none can be made.
int create_temp(const char *dir, const char *name, std::string *path)
{
  std::vector<unlockable> later;
  unsigned again = 0;
  for (unsigned slot = 0; slot < max_slots;) {
    slot_path(dir, name, slot, path);
#ifdef _WIN32
    int fd = -1;
    _sopen_s(&fd, path->c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
             _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      sweep(dir, name, slot + 1, &later);
      return fd;
    }
#else
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
#ifdef O_NOFOLLOW
    flags |= O_NOFOLLOW;
#endif
    int fd = open(path->c_str(), flags, 0666);
    if (fd >= 0) {
      while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
      }
      // Another run may have taken it for a leftover before it was
      // locked, and removed it: then this slot once more.
      struct stat st;
      if (fstat(fd, &st) == 0 && st.st_nlink == 0) {
        close(fd);
        if (++again > 1000)
          break;
        continue;
      }
      sweep(dir, name, slot + 1, &later);
      // Leftovers on a file system without locks: an hour older than this
      // file, by the file system's own clock.
      for (const unlockable &u : later)
        if (static_cast<int64_t>(st.st_mtime) - u.mtime > 3600 && same_file(u.path, u.dev, u.ino))
          unlink(u.path.c_str());
      return fd;
    }
#endif
    if (errno != EEXIST)
      return -1;
    if (remove_if_left(*path, &later) && ++again <= 1000)
      continue;
    slot++;
  }
  path->clear();
  errno = EEXIST;
  return -1;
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
  quorvel_write_err(std::string_view(b->text, b->n));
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

}  // namespace

namespace {

// Nothing to write: the leftovers of killed runs in the first slots of
// DIR/NAME go all the same, up to the first free slot after slot 0 (two
// looks when there is none).
void remove_leftovers(const char *dir, const char *name)
{
  std::vector<unlockable> later;  // without locks: left for a run that writes
  std::string first = slot_path(dir, name, 0);
  if (occupied(first))
    remove_if_left(first, &later);
  sweep(dir, name, 1, &later);
}

}  // namespace

std::string output_file_temp_name(const char *dir, const char *name, unsigned slot)
{
  return slot_path(dir, name, slot);
}

std::string output_file_lock_name(const char *dir, const char *name)
{
  std::string_view d = dir, n = std::string_view(name).substr(0, 200);
  bool separate = path_ends_in_name(d);  // not after a separator or a drive
  std::string p;
  p.reserve(d.size() + n.size() + 7);
  p.append(d.data(), d.size());
  if (separate)
    p += '/';
  p += '.';
  p.append(n.data(), n.size());
  p.append(".lock", 5);
  return p;
}

namespace {

// Writes TEXT to DIR/NAME through a new temporary; on failure *why is set
// and nothing is left.
bool replace_one(const char *dir, const char *name, std::string_view text, bool only_if_changed, std::string *why)
{
  output_file_state &r = output_file_run;
  std::string path = path_join(dir, name);
  if (only_if_changed && same_content(path, text)) {
    remove_leftovers(dir, name);
    return true;
  }

  std::string temp;
  temp.reserve(path.size() + 16);
  r.temp.reserve(path.size() + 16);  // so that recording it below cannot fail
  int fd = create_temp(dir, name, &temp);
  if (fd < 0) {
    *why = strerror(errno);
    return false;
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

}  // namespace

namespace {

// Takes the lock of DIR/NAME... for this run, unless it holds one; returns
// whether it took it.
bool lock(const char *dir, const char *name)
{
  output_file_state &r = output_file_run;
  if (r.lock_fd >= 0)
    return false;
  r.lock = output_file_lock_name(dir, name);  // first, for a failure to remove it
  intptr_t fd = take_lock(r.lock.c_str());
  if (fd < 0) {
    r.lock.clear();
    return false;
  }
  r.lock_fd = fd;
  return true;
}

void unlock()
{
  output_file_state &r = output_file_run;
  if (r.lock_fd < 0)
    return;
  let_go(r.lock.c_str(), r.lock_fd);
  r.lock_fd = -1;
  r.lock.clear();
}

}  // namespace

bool output_file_replace_all(const char *dir, const output_file_text *files, size_t n, bool only_if_changed,
                             size_t *failed, std::string *why)
{
  bool locked = n > 0 && lock(dir, files[0].name);
  bool ok = true;
  for (size_t i = 0; i < n && ok; i++) {
    if (!replace_one(dir, files[i].name, files[i].text, only_if_changed && !files[i].always, why)) {
      if (failed != nullptr)
        *failed = i;
      ok = false;
    }
  }
  if (locked) {
    int err = errno;
    unlock();
    errno = err;
  }
  return ok;
}

bool output_file_replace(const char *dir, const char *name, std::string_view text, bool only_if_changed,
                         std::string *why)
{
  output_file_text one = {name, text};
  return output_file_replace_all(dir, &one, 1, only_if_changed, nullptr, why);
}

void output_file_remove_listed()
{
  output_file_state &r = output_file_run;
  // All of them at once for another run of the same files.
  intptr_t taken = r.lock_fd < 0 && r.remove_lock != nullptr ? take_lock(r.remove_lock) : -1;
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
  if (taken >= 0)
    let_go(r.remove_lock, taken);
  unlock();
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
      put(&b, c, path_shown_char(static_cast<unsigned char>(*s), c));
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
      shown[path_shown_char(c, shown)] = '\0';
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
