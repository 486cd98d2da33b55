// SPDX-License-Identifier: Zlib
// One cycle of an animation as the reader's player shows it.
#include "walk.h"

#include <cstddef>

#include "quorvel/anim_set.h"

pv_walk pv_walk_anim(const std::vector<unsigned char> &bytes, unsigned anim, unsigned long keep)
{
  pv_walk w;
  quorvel_set s = quorvel_set_of(bytes.data(), bytes.size());
  unsigned anims = quorvel_anims_num(s);
  // A frame shown before ends the cycle.
  std::vector<std::vector<bool>> seen(anims);
  for (unsigned k = 0; k < anims; k++) {
    long n = quorvel_anim_frames_num(s, k);
    seen[k].assign(n > 0 ? static_cast<std::size_t>(n) : 0, false);
  }
  quorvel_player p;
  if (!quorvel_player_start(s, &p, anim, 0))
    return w;
  for (;;) {
    if (p.anim >= anims || p.frame >= seen[p.anim].size())
      break;
    if (seen[p.anim][p.frame]) {
      w.loops = true;
      break;
    }
    seen[p.anim][p.frame] = true;
    if (w.shown.size() < keep)
      w.shown.push_back({p.anim, p.frame, p.left});
    w.total++;
    // Exactly the ticks left: the player shows the frame after it.
    if (!quorvel_player_advance(s, &p, p.left))
      break;
  }
  return w;
}
