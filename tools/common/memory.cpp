// SPDX-License-Identifier: Zlib
// Global operator new and delete of the companions, and their one way out
// when memory runs out (memory.h). Compiled into each program, not taken
// from an archive, so that these replace the C++ library's.
//
// With them, the C++ library's hooks that throw (std::string and
// std::vector call them), which would otherwise bring the whole machinery
// of exceptions and its start-up into programs built to have none
// (-fno-exceptions), and end them with abort (status 134): a size no
// memory could hold is out of memory, a fault of the program a trap. A
// dynamically linked program then also needs fewer symbols of the C
// library, each one work for the loader at every start.
#include "memory.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>
#ifdef __GLIBCXX__
// The declarations of the hooks defined below are the C++ library's own.
#include <bits/functexcept.h>
#endif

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
// Taken atomically: quorvel-preview allocates from several threads.
std::atomic<size_t> first_used;
#endif

void *allocate(size_t n)
{
#if TOOL_MEMORY_FIRST_BLOCK
  // What is left is a whole number of alignments: n rounded up fits.
  const size_t step = n != 0 ? (n + first_align - 1) / first_align * first_align : first_align;
  size_t used = first_used.load(std::memory_order_relaxed);
  while (n < sizeof first_block - used)
    if (first_used.compare_exchange_weak(used, used + step, std::memory_order_relaxed))
      return first_block + used;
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

#ifdef __GLIBCXX__

namespace std {

void __throw_bad_alloc() { tool_out_of_memory(); }
void __throw_bad_array_new_length() { tool_out_of_memory(); }
// A size past max_size(): no memory could hold it.
void __throw_length_error(const char *) { tool_out_of_memory(); }
// Out of range or a null text: a fault of the program, which ends it.
void __throw_logic_error(const char *) { __builtin_trap(); }
void __throw_out_of_range(const char *) { __builtin_trap(); }
void __throw_out_of_range_fmt(const char *, ...) { __builtin_trap(); }
void __throw_invalid_argument(const char *) { __builtin_trap(); }
// The rest of the library's file of these hooks, so that it is never
// linked beside this one (a random device or a cast that cannot fail here).
void __throw_bad_cast() { __builtin_trap(); }
void __throw_bad_typeid() { __builtin_trap(); }
void __throw_bad_exception() { __builtin_trap(); }
void __throw_domain_error(const char *) { __builtin_trap(); }
void __throw_range_error(const char *) { __builtin_trap(); }
void __throw_runtime_error(const char *) { __builtin_trap(); }
void __throw_overflow_error(const char *) { __builtin_trap(); }
void __throw_underflow_error(const char *) { __builtin_trap(); }

}  // namespace std
#endif

void tool_out_of_memory()
{
  // One way out for the whole run: a second thread out of memory waits
  // for the first to end it.
  static std::atomic_flag ending;
  if (ending.test_and_set())
    while (ending.test()) {
    }
  output_file_out_of_memory();
  quorvel_exit(2);
}

void tool_out_of_memory_if_enomem()
{
  if (errno == ENOMEM)
    tool_out_of_memory();
}
