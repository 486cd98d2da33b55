/* SPDX-License-Identifier: Zlib */
/* Compiled with one generated set: decodes the array through the reader
   and prints everything it holds, for comparison with the description. */
typedef unsigned char u8;

#include GENERATED

#include <stdio.h>

#include "quorvel/anim_set.h"

int main(void)
{
  /* SET has to name the array itself, since sizeof on a pointer would give the pointer's size and
     not the number of bytes in the set. */
  quorvel_set s = quorvel_set_of(SET, sizeof SET);
  unsigned i, k, anim, frame;
  int x, y;
  quorvel_box b;
  quorvel_frame f;

  printf("size %lu\n", s.size);
  printf("picture_size_bytes %u\n", quorvel_picture_size_bytes(s));
  printf("positions %u at %u\n", quorvel_positions_num(s), quorvel_positions_offset(s));
  printf("boxes %u at %u\n", quorvel_boxes_num(s), quorvel_boxes_offset(s));
  printf("animations %u\n", quorvel_anims_num(s));
  for (i = 0; i < quorvel_positions_num(s); i++) {
    if (!quorvel_position(s, i, &x, &y))
      return 1;
    printf("position %u: %d %d\n", i, x, y);
  }
  for (i = 0; i < quorvel_boxes_num(s); i++) {
    if (!quorvel_box_get(s, i, &b))
      return 1;
    /* Division by 16 drops the fraction towards zero, so 24 prints as 1 and -24 as -1, not -2. The
       undivided values stand beside the pixels and keep the remainder visible. */
    printf("box %u: %d %d, mirrored %d %d (pixels %d %d, mirrored %d %d)\n", i, b.left, b.right,
           b.mirrored_left, b.mirrored_right, b.left / 16, b.right / 16, b.mirrored_left / 16,
           b.mirrored_right / 16);
  }
  for (k = 0; k < quorvel_anims_num(s); k++) {
    long frames = quorvel_anim_frames_num(s, k);
    /* A negative count has to stop here, before the cast in the loop below makes it a large
       unsigned number. */
    if (frames < 0 || !quorvel_anim_next(s, k, &anim, &frame))
      return 1;
    printf("animation %u at %ld: next %u %u, %ld frames\n", k, quorvel_anim_offset(s, k), anim, frame,
           frames);
    for (i = 0; i < (unsigned)frames; i++) {
      if (!quorvel_anim_frame(s, k, i, &f))
        return 1;
      printf("  frame %u: delay %u picture %u position %u box %u\n", i, f.delay, f.picture, f.position,
             f.box);
    }
  }
  /* Reads past the end fail. */
  if (quorvel_position(s, quorvel_positions_num(s), &x, &y) || quorvel_anim_offset(s, quorvel_anims_num(s)) != -1 ||
      quorvel_anim_frame(s, 0, (unsigned)quorvel_anim_frames_num(s, 0), &f))
    return 1;
  /* Reached only when all three reads above were refused. Indexes start at 0, so the count itself
     is the first one out of range: with 3 positions, index 3 must fail. */
  return 0;
}
