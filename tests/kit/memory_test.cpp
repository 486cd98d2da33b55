// SPDX-License-Identifier: Zlib
// The companions' operator new (tools/common/memory.cpp): its first
// allocations come from a static block, the rest from malloc; every one
// aligned, none overlapping another, whichever side of the block's end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "memory.h"

namespace {

struct allocation {
  unsigned char *p;
  size_t n;
};

TEST(ToolMemory, AlignedAndApartAcrossTheFirstBlock)
{
  // Odd sizes, the empty one and large ones, until well past 64 KiB.
  const size_t sizes[] = {0, 1, 15, 16, 17, 100, 4095, 4096, 30000};
  std::vector<allocation> live;
  live.reserve(200);
  size_t total = 0;
  for (int round = 0; total < 400 * 1024; round++)
    for (size_t n : sizes) {
      auto *p = static_cast<unsigned char *>(::operator new(n));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u) << n;
      for (size_t i = 0; i < n; i++)
        p[i] = static_cast<unsigned char>(live.size());
      live.push_back({p, n});
      total += n;
    }
  // Each still holds what was written to it: no two overlap.
  for (size_t k = 0; k < live.size(); k++)
    for (size_t i = 0; i < live[k].n; i++)
      ASSERT_EQ(live[k].p[i], static_cast<unsigned char>(k)) << k;
  for (size_t k = 0; k < live.size(); k++)
    for (size_t j = k + 1; j < live.size(); j++)
      ASSERT_NE(live[k].p, live[j].p);
  for (const allocation &a : live)
    ::operator delete(a.p);
  // Given back, the memory of both kinds can be asked for again.
  std::vector<int> v(100000, 7);
  EXPECT_EQ(v[99999], 7);
}

}  // namespace
