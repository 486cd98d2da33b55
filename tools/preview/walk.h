// SPDX-License-Identifier: Zlib
// The walk of an animation with the reader's player, in a file of its own:
// the reader header and the compiler's API each name a record
// quorvel_place, so no file includes both.
#pragma once

#include <vector>

// The frames the player shows from frame 0 of an animation, in order, for
// one cycle: until a frame comes again (the walk loops) or the player
// stops. Only the first `keep` frames are kept; `total` counts them all.
struct pv_shown {
  unsigned anim, frame;
  unsigned long ticks;
};

struct pv_walk {
  std::vector<pv_shown> shown;
  unsigned long total = 0;
  bool loops = false;  // the cycle starts over; else the player stops after it
};

pv_walk pv_walk_anim(const std::vector<unsigned char> &bytes, unsigned anim, unsigned long keep);
