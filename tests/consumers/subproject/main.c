/* SPDX-License-Identifier: Zlib */
/* Two sets whose descriptions share a file name. */
#include <stdio.h>

#include "quorvel/anim_set.h"
#include "sprites/a/hero_set.h"
#include "sprites/b/hero_set.h"

/* Reads frame 0 of each animation and nothing more. An animation whose frame 0 cannot be read is
   skipped without a message, and the exit status stays 0 all the same. */
static void print_set(const char *name, quorvel_set s)
{
  quorvel_frame f;
  unsigned k;
  for (k = 0; k < quorvel_anims_num(s); k++)
    if (quorvel_anim_frame(s, k, 0, &f))
      printf("%s: animation %u starts with picture %u for %u ticks\n", name, k, f.picture, f.delay);
}

int main(void)
{
  print_set("hero_a", quorvel_set_of(hero_a_set, hero_a_set_size));
  print_set("hero_b", quorvel_set_of(hero_b_set, hero_b_set_size));
  return 0;
}
