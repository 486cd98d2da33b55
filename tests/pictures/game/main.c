/* SPDX-License-Identifier: Zlib */
/* The checks' own program (device_main.c), and the bat's first picture. */
#include "bat_pictures.h"
#include "bat_set.h"

#define main moth_main
#include "device_main.c"
#undef main

int main(void)
{
  quorvel_set bat = quorvel_set_of(bat_set, bat_set_size);
  const unsigned char *pic = quorvel_picture(bat, bat_pictures, bat_pictures_size, 0);
  printf("bat %d %08lx\n", bat_pictures_count, pic ? fnv(pic, quorvel_picture_size_bytes(bat)) : 0ul);
  return moth_main();
}
