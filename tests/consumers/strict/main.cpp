// SPDX-License-Identifier: Zlib
// A C++ game with its own u8, printing each set's positions and frames.
#include <cstdint>
#include <cstdio>

#include "hero_set.h"
#include "quorvel/anim_set.h"
#include "walker_set.h"

using u8 = std::uint16_t;  // the game's own, unlike the set's

namespace {

// Returns true once the whole set has been printed and false at the first read that fails, which
// leaves the output cut short at that point.
bool print_set(const char *name, quorvel_set s)
{
  int x, y;
  u8 shown = 0;
  std::printf("%s: %lu bytes, %u animations\n", name, s.size, quorvel_anims_num(s));
  for (unsigned k = 0; k < quorvel_positions_num(s); k++) {
    if (!quorvel_position(s, k, &x, &y))
      return false;
    std::printf("  position %u: %d %d\n", k, x, y);
  }
  for (unsigned k = 0; k < quorvel_anims_num(s); k++) {
    // Both are left unset here and hold a value only once quorvel_anim_next has succeeded, so they
    // are printed after that check.
    unsigned next_anim, next_frame;
    long frames = quorvel_anim_frames_num(s, k);
    if (frames < 0 || !quorvel_anim_next(s, k, &next_anim, &next_frame))
      return false;
    std::printf("  animation %u:", k);
    // The cast keeps the comparison unsigned on both sides; the check above has already turned
    // away negative counts.
    for (unsigned n = 0; n < static_cast<unsigned long>(frames); n++) {
      quorvel_frame f;
      if (!quorvel_anim_frame(s, k, n, &f))
        return false;
      std::printf(" %u(%u)", f.picture, f.delay);
      shown++;
    }
    std::printf(" -> %u/%u\n", next_anim, next_frame);
  }
  std::printf("  %u frames\n", static_cast<unsigned>(shown));
  return true;
}

}  // namespace

int main()
{
  // The || stops at the first failure, so a malformed hero set means that walker is not printed at
  // all.
  if (!print_set("hero", quorvel_set_of(hero_set, hero_set_size)) ||
      !print_set("walker", quorvel_set_of(walker_set, walker_set_size))) {
    std::fputs("malformed animation set\n", stderr);
    return 1;
  }
  return 0;
}
