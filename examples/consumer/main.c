/* SPDX-License-Identifier: Zlib */
/* Prints the frame sequence of every animation of two generated sets,
   read through the Quorvel reader. */
#include <stdio.h>

#include "quorvel/anim_set.h"
#include "hero_set.h"   /* hero_set[], hero_set_size */
#include "walker_set.h" /* walker_set[], walker_set_size, walker_anim_walk... */

/* Returns 1 at the first record the reader rejects, leaving the lines already printed; a set with
   no animations prints just its heading and returns 0. */
static int print_set(const char *name, quorvel_set s)
{
  unsigned k, n, next_anim, next_frame;
  quorvel_frame f;
  printf("%s: %u animations, pictures of %u bytes\n", name, quorvel_anims_num(s),
         quorvel_picture_size_bytes(s));
  for (k = 0; k < quorvel_anims_num(s); k++) {
    long frames = quorvel_anim_frames_num(s, k);
    /* A count of -1 means a malformed record and has to be caught before the loop below casts it
       to unsigned. */
    if (frames < 0 || !quorvel_anim_next(s, k, &next_anim, &next_frame))
      return 1;
    printf("  animation %u:", k);
    for (n = 0; n < (unsigned)frames; n++) {
      if (!quorvel_anim_frame(s, k, n, &f))
        return 1;
      printf(" %u(%u)", f.picture, f.delay);
    }
    /* The stop pair is not singled out: it prints as animation 255 frame 255. */
    printf(" -> animation %u frame %u\n", next_anim, next_frame);
  }
  return 0;
}

int main(void)
{
  /* The animations by the names their comments give them in walker.a
     ("Animation 2 // walk"), and how many there are. */
  if (quorvel_anims_num(quorvel_set_of(walker_set, walker_set_size)) != walker_anim_count ||
      walker_anim_walk != 2) {
    fprintf(stderr, "the set's header disagrees with its set\n");
    return 1;
  }
  if (print_set("hero", quorvel_set_of(hero_set, hero_set_size)) ||
      print_set("walker", quorvel_set_of(walker_set, walker_set_size))) {
    fprintf(stderr, "malformed animation set\n");
    return 1;
  }
  return 0;
}
