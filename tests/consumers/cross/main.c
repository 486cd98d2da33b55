/* Reads the set on the device: the number of frames of every animation. */
#include "hero_set.h"
#include "quorvel/anim_set.h"

volatile long frames_total;

int main(void)
{
  quorvel_set s = quorvel_set_of(hero_set, hero_set_size);
  unsigned k;
  for (k = 0; k < quorvel_anims_num(s); k++)
    frames_total += quorvel_anim_frames_num(s, k);
  return 0;
}
