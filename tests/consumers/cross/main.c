/* SPDX-License-Identifier: Zlib */
/* Reads the set on the device: checks it in one call, then plays
   animation 0 for 100 ticks. */
#include "hero_set.h"
#include "quorvel/anim_set.h"

volatile int broken_rule;
volatile unsigned pictures_total;

int main(void)
{
  quorvel_set s = quorvel_set_of(hero_set, hero_set_size);
  quorvel_set_problem why;
  quorvel_player p;
  quorvel_frame f;
  unsigned t;
  if (!quorvel_set_check(s, &why)) {
    broken_rule = why.rule;
    return 1;
  }
  quorvel_player_start(s, &p, 0, 0);
  for (t = 0; t < 100; t++) {
    quorvel_player_advance(s, &p, 1);
    if (quorvel_player_frame(s, &p, &f))
      pictures_total += f.picture;
  }
  return 0;
}
