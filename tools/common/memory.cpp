// SPDX-License-Identifier: Zlib
// Global operator new and delete of the companions, and their one way out
// when memory runs out (memory.h). Compiled into each program, not taken
// from an archive, so that these replace the C++ library's.
#include "memory.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "output_file.h"
#include "quorvel_api.h"

namespace {

// The first allocations come from a static block, as the compiler's own
// heap does: a small run never calls malloc, whose first call costs more
// than the rest of the run. What is given back of it stays unused. Not
// under AddressSanitizer, which is to see every allocation.
#if defined(__SANITIZE_ADDRESS__)
#define TOOL_MEMORY_FIRST_BLOCK 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOOL_MEMORY_FIRST_BLOCK 0
#endif
#endif
#ifndef TOOL_MEMORY_FIRST_BLOCK
#define TOOL_MEMORY_FIRST_BLOCK 1
#endif

#if TOOL_MEMORY_FIRST_BLOCK
constexpr size_t first_align = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
alignas(first_align) char first_block[64 * 1024];
size_t first_used;
#endif

void *allocate(size_t n)
{
#if TOOL_MEMORY_FIRST_BLOCK
  // What is left is a whole number of alignments: n rounded up fits.
  if (n < sizeof first_block - first_used) {
    void *p = first_block + first_used;
    first_used += n != 0 ? (n + first_align - 1) / first_align * first_align : first_align;
    return p;
  }
#endif
  void *p = malloc(n != 0 ? n : 1);
  if (p == nullptr)
    tool_out_of_memory();
  return p;
}

// Out of line: inlined, g++ follows the first block's pointers into the
// free below on paths the test excludes, and warns (-Wfree-nonheap-object).
[[gnu::noinline]] void release(void *p) noexcept
{
#if TOOL_MEMORY_FIRST_BLOCK
  // Compared as integers: pointers into different objects have no order.
  uintptr_t at = reinterpret_cast<uintptr_t>(p), start = reinterpret_cast<uintptr_t>(first_block);
  if (at - start < sizeof first_block)
    return;
#endif
  free(p);
}

}  // namespace

void *operator new(size_t n) { return allocate(n); }
void *operator new[](size_t n) { return allocate(n); }
void *operator new(size_t n, const std::nothrow_t &) noexcept { return malloc(n != 0 ? n : 1); }
void *operator new[](size_t n, const std::nothrow_t &) noexcept { return malloc(n != 0 ? n : 1); }
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, size_t) noexcept { release(p); }
void operator delete[](void *p, size_t) noexcept { release(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { release(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { release(p); }

void tool_out_of_memory()
{
  output_file_out_of_memory();
  quorvel_exit(2);
}

void tool_out_of_memory_if_enomem()
{
  if (errno == ENOMEM)
    tool_out_of_memory();
}
