// SPDX-License-Identifier: Zlib
// Global operator new and delete for a tool that defines
// tool_out_of_memory (tool_memory.h). Compiled into each such program, not
// taken from an archive, so that these replace the C++ library's.
#include "tool_memory.h"

#include <cstdlib>
#include <new>

namespace {

void *allocate(size_t n)
{
  void *p = malloc(n != 0 ? n : 1);
  if (p == nullptr)
    tool_out_of_memory();
  return p;
}

}  // namespace

void *operator new(size_t n) { return allocate(n); }
void *operator new[](size_t n) { return allocate(n); }
void *operator new(size_t n, const std::nothrow_t &) noexcept { return malloc(n != 0 ? n : 1); }
void *operator new[](size_t n, const std::nothrow_t &) noexcept { return malloc(n != 0 ? n : 1); }
void operator delete(void *p) noexcept { free(p); }
void operator delete[](void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }
void operator delete[](void *p, size_t) noexcept { free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { free(p); }
