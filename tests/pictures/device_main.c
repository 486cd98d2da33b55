/* SPDX-License-Identifier: Zlib */
/* The game's side: each frame's picture found through the reader, and a
   checksum of its bytes and of the palette, printed the same way on the
   build machine and on the device. */
#include <stdio.h>

#include "moth_pictures.h"
#include "moth_set.h"
#include "quorvel/anim_set.h"

static unsigned long fnv(const unsigned char *p, unsigned long n)
{
  unsigned long h = 2166136261ul;
  unsigned long i;
  for (i = 0; i < n; i++)
    h = ((h ^ p[i]) * 16777619ul) & 0xfffffffful;
  return h;
}

int main(void)
{
  quorvel_set set = quorvel_set_of(moth_set, moth_set_size);
  unsigned a;
  long n;
  if (!quorvel_set_check(set, 0))
    return 1;
  printf("aligned %d\n", (int)(((unsigned long)moth_pictures & 3u) == 0));
  for (a = 0; a < quorvel_anims_num(set); a++)
    for (n = 0; n < quorvel_anim_frames_num(set, a); n++) {
      quorvel_frame f = {0, 0, 0, 0};
      const unsigned char *pic;
      if (!quorvel_anim_frame(set, a, (unsigned)n, &f))
        return 3;
      pic = quorvel_picture(set, moth_pictures, moth_pictures_size, f.picture);
      if (!pic)
        return 2;
      printf("animation %u frame %ld picture %u %08lx\n", a, n, f.picture, fnv(pic, quorvel_picture_size_bytes(set)));
    }
  printf("palette %08lx\n", fnv(moth_palette, (unsigned long)moth_palette_count * moth_palette_entry_bytes));
  printf("beyond %d\n", quorvel_picture(set, moth_pictures, moth_pictures_size, moth_pictures_count) == 0);
  return 0;
}
