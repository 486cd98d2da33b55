// SPDX-License-Identifier: Zlib
// The subproject game in C++ only: the same two sets, the wrappers
// compiled as C++.
#include <cstdio>

#include "quorvel/anim_set.h"
#include "sprites/a/hero_set.h"
#include "sprites/b/hero_set.h"

namespace {

void print_set(const char *name, quorvel_set s)
{
  quorvel_frame f;
  for (unsigned k = 0; k < quorvel_anims_num(s); k++)
    if (quorvel_anim_frame(s, k, 0, &f))
      std::printf("%s: animation %u starts with picture %u for %u ticks\n", name, k, f.picture, f.delay);
}

}  // namespace

int main()
{
  print_set("hero_a", quorvel_set_of(hero_a_set, hero_a_set_size));
  print_set("hero_b", quorvel_set_of(hero_b_set, hero_b_set_size));
  return 0;
}
