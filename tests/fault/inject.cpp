// SPDX-License-Identifier: Zlib
/* Faults injected into the real executable, loaded with LD_PRELOAD. Only
   what happens from main on is counted or failed:
     QUORVEL_FAIL_ALLOC=N    the Nth allocation (malloc, calloc, realloc) fails
     QUORVEL_FAIL_READ=N     the input (fread, or read of a file other than
                             the standard streams) delivers N bytes in all,
                             then fails (EIO)
     QUORVEL_FAIL_WRITE=N    the standard output takes N bytes: the write that
                             reaches N is short, the next one fails (ENOSPC)
     QUORVEL_SHORT_WRITES=K  every write to the standard output takes at most
                             K bytes, and none fails
     QUORVEL_FAULT_REPORT=P  at exit, "allocations A faults F\n" goes to file P
   Interposing the C library needs its function pointers; nothing of this is
   part of the compiler. Plain C in a C++ file, linked without the C++
   library, so that it adds nothing to the process but these functions. */
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
int __libc_start_main(int (*)(int, char **, char **), int, char **, void (*)(void), void (*)(void),
                      void (*)(void), void *);
}

typedef int (*main_fn)(int, char **, char **);
typedef int (*start_fn)(main_fn, int, char **, void (*)(void), void (*)(void), void (*)(void), void *);

namespace {

main_fn real_main;
size_t (*real_fread)(void *, size_t, size_t, FILE *);
int (*real_ferror)(FILE *);
ssize_t (*real_read)(int, void *, size_t);
ssize_t (*real_write)(int, const void *, size_t);

int counting;
long allocations, faults;
long fail_alloc = -1, read_left = -1, write_left = -1, short_writes = -1;
FILE *failed_stream;
const char *report;

long env_long(const char *name)
{
  const char *v = getenv(name);
  return v != NULL ? atol(v) : -1;
}

int allocation_fails(void)
{
  if (!counting)
    return 0;
  if (++allocations != fail_alloc)
    return 0;
  faults++;
  errno = ENOMEM;
  return 1;
}

int counted_main(int argc, char **argv, char **envp)
{
  fail_alloc = env_long("QUORVEL_FAIL_ALLOC");
  read_left = env_long("QUORVEL_FAIL_READ");
  write_left = env_long("QUORVEL_FAIL_WRITE");
  short_writes = env_long("QUORVEL_SHORT_WRITES");
  report = getenv("QUORVEL_FAULT_REPORT");
  counting = 1;
  return real_main(argc, argv, envp);
}

__attribute__((destructor)) void write_report(void)
{
  counting = 0;
  if (report == NULL)
    return;
  char line[64];
  int n = snprintf(line, sizeof line, "allocations %ld faults %ld\n", allocations, faults);
  int fd = open(report, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    if (real_write(fd, line, (size_t)n) < 0)
      n = 0;
    close(fd);
  }
}

}  // namespace

extern "C" {

void *malloc(size_t n) noexcept { return allocation_fails() ? NULL : __libc_malloc(n); }

void *calloc(size_t k, size_t n) noexcept { return allocation_fails() ? NULL : __libc_calloc(k, n); }

void *realloc(void *p, size_t n) noexcept { return allocation_fails() ? NULL : __libc_realloc(p, n); }

size_t fread(void *buf, size_t size, size_t n, FILE *f)
{
  if (!counting || read_left < 0 || size != 1)
    return real_fread(buf, size, n, f);
  if (read_left == 0) {
    faults++;
    failed_stream = f;
    errno = EIO;
    return 0;
  }
  size_t got = real_fread(buf, 1, n < (size_t)read_left ? n : (size_t)read_left, f);
  read_left -= (long)got;
  return got;
}

ssize_t read(int fd, void *buf, size_t n)
{
  if (!counting || read_left < 0 || fd <= STDERR_FILENO)
    return real_read(fd, buf, n);
  if (read_left == 0) {
    faults++;
    errno = EIO;
    return -1;
  }
  ssize_t got = real_read(fd, buf, n < (size_t)read_left ? n : (size_t)read_left);
  if (got > 0)
    read_left -= (long)got;
  return got;
}

int ferror(FILE *f) noexcept { return f == failed_stream ? 1 : real_ferror(f); }

ssize_t write(int fd, const void *buf, size_t n)
{
  if (!counting || fd != STDOUT_FILENO)
    return real_write(fd, buf, n);
  if (write_left == 0 && n > 0) {
    faults++;
    errno = ENOSPC;
    return -1;
  }
  if (write_left > 0 && n > (size_t)write_left)
    n = (size_t)write_left;
  if (short_writes > 0 && n > (size_t)short_writes)
    n = (size_t)short_writes;
  ssize_t w = real_write(fd, buf, n);
  if (w > 0 && write_left > 0)
    write_left -= w;
  return w;
}

int __libc_start_main(main_fn main, int argc, char **argv, void (*init)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void *stack_end)
{
  start_fn real_start = (start_fn)dlsym(RTLD_NEXT, "__libc_start_main");
  real_fread = (size_t(*)(void *, size_t, size_t, FILE *))dlsym(RTLD_NEXT, "fread");
  real_ferror = (int (*)(FILE *))dlsym(RTLD_NEXT, "ferror");
  real_write = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
  real_read = (ssize_t(*)(int, void *, size_t))dlsym(RTLD_NEXT, "read");
  real_main = main;
  return real_start(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}

}  // extern "C"
