/* SPDX-License-Identifier: Zlib */
/* Plays each animation of the imported sheet for 50 ticks and prints the
   picture shown at each tick, then whether it still plays. */
#include <stdio.h>

#include "quorvel/anim_set.h"
#include "moth_set.h"

int main(void)
{
  quorvel_set s = quorvel_set_of(moth_set, moth_set_size);
  unsigned k, t;
  for (k = 0; k < quorvel_anims_num(s); k++) {
    quorvel_player p;
    quorvel_frame f;
    if (!quorvel_player_start(s, &p, k, 0))
      return 1;
    printf("animation %u:", k);
    for (t = 0; t < 50; t++) {
      if (!quorvel_player_frame(s, &p, &f))
        return 1;
      printf(" %u", f.picture);
      quorvel_player_advance(s, &p, 1);
    }
    printf(quorvel_player_playing(&p) ? " (playing)\n" : " (stopped)\n");
  }
  return 0;
}
