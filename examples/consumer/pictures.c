/* SPDX-License-Identifier: Zlib */
/* A sprite's pictures as the game finds them: moth's set and its picture
   table, both made from the artist's sheet (moth.json) by quorvel-pictures,
   which writes the description whose frames index the table. For each
   frame of each animation, the picture's first bytes. */
#include <stdio.h>

#include "quorvel/anim_set.h"
#include "moth_pictures.h" /* moth_pictures[], moth_palette[], their sizes */
#include "moth_set.h"      /* moth_set[], moth_set_size */

int main(void)
{
  quorvel_set s = quorvel_set_of(moth_set, moth_set_size);
  unsigned k, n;
  printf("moth: %d pictures of %u bytes, %d colours\n", moth_pictures_count, quorvel_picture_size_bytes(s),
         moth_palette_count);
  for (k = 0; k < quorvel_anims_num(s); k++) {
    long frames = quorvel_anim_frames_num(s, k);
    printf("  animation %u:", k);
    for (n = 0; frames > 0 && n < (unsigned)frames; n++) {
      quorvel_frame f = {0, 0, 0, 0};
      const unsigned char *pic;
      if (!quorvel_anim_frame(s, k, n, &f))
        return 1;
      pic = quorvel_picture(s, moth_pictures, moth_pictures_size, f.picture);
      if (!pic)
        return 1;
      printf(" %u:%02x%02x%02x%02x", f.picture, pic[8], pic[9], pic[10], pic[11]);
    }
    printf("\n");
  }
  return 0;
}
