/* SPDX-License-Identifier: Zlib */
/* A C game with its own u8, printing each set's positions and frames. */
#include <stdio.h>

#include "hero_set.h"
#include "quorvel/anim_set.h"
#include "walker_set.h"

/* The headers above have to leave this name free: a second typedef of u8 to a different type in
   the same scope would not compile. */
typedef unsigned short u8; /* the game's own, unlike the set's */

static int print_set(const char *name, quorvel_set s)
{
  unsigned k, n, next_anim, next_frame;
  int x, y;
  u8 shown = 0;
  printf("%s: %lu bytes, %u animations\n", name, s.size, quorvel_anims_num(s));
  for (k = 0; k < quorvel_positions_num(s); k++) {
    /* A failed read ends the function with 1, but the lines printed before it stay on the output. */
    if (!quorvel_position(s, k, &x, &y))
      return 1;
    printf("  position %u: %d %d\n", k, x, y);
  }
  for (k = 0; k < quorvel_anims_num(s); k++) {
    long frames = quorvel_anim_frames_num(s, k);
    /* The sign is tested before the loop below casts the count: a negative one would turn into a
       huge unsigned bound. */
    if (frames < 0 || !quorvel_anim_next(s, k, &next_anim, &next_frame))
      return 1;
    printf("  animation %u:", k);
    for (n = 0; n < (unsigned long)frames; n++) {
      quorvel_frame f;
      if (!quorvel_anim_frame(s, k, n, &f))
        return 1;
      printf(" %u(%u)", f.picture, f.delay);
      /* Sixteen bits here, so 300 frames count as 300; in eight bits they would come out as 44. */
      shown++;
    }
    printf(" -> %u/%u\n", next_anim, next_frame);
  }
  printf("  %u frames\n", (unsigned)shown);
  return 0;
}

int main(void)
{
  if (print_set("hero", quorvel_set_of(hero_set, hero_set_size)) != 0 ||
      print_set("walker", quorvel_set_of(walker_set, walker_set_size)) != 0) {
    fputs("malformed animation set\n", stderr);
    return 1;
  }
  return 0;
}
