/* SPDX-License-Identifier: Zlib */
/* Calls every function of the reader, so that the strictest warnings see
   all of it in use; compiled as C and as C++. */
#include "quorvel/anim_set.h"

#include <stddef.h>

#ifdef __cplusplus
/* Compiled as C++, the strictest warnings can object to NULL as a pointer, while C before C23 has
   no nullptr, so each language gets its own spelling. */
#define NO_PROBLEM nullptr
#else
#define NO_PROBLEM NULL
#endif

/* The values main compares against come from these bytes: low byte first, the 16-bit value at 0
   must read as 32 and the one at 16 as 112. Change both together. */
static const unsigned char bytes[] = {0x20, 0x00, 0x01, 0x00, 0x0c, 0x00, 0x01, 0x00, 0x0e, 0x00,
                                      0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x00, 0x80, 0x00,
                                      0xf0, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};

int main(void)
{
  quorvel_set s = quorvel_set_of(bytes, sizeof bytes);
  quorvel_set_problem problem;
  quorvel_player p;
  quorvel_frame f;
  quorvel_box b;
  unsigned anim = 0, frame = 0, n = quorvel_picture_size_bytes(s) + quorvel_boxes_num(s), u = 0;
  int x = 0, y = 0, v = 0, ok;
  unsigned long ticks = 0, start = 0, frames = 0;
  /* The order matters, since && stops at the first failure: quorvel_anim_next sets anim and frame
     before quorvel_frame_after takes them, and p is started before the other player calls use it. */
  ok = quorvel_set_check(s, &problem) && problem.rule == QUORVEL_SET_OK && quorvel_set_check(s, NO_PROBLEM) &&
       quorvel_position(s, 0, &x, &y) && quorvel_box_get(s, 0, &b) && quorvel_anim_next(s, 0, &anim, &frame) &&
       quorvel_anim_frames_num(s, 0) >= 0 && quorvel_anim_frame(s, 0, 0, &f) &&
       quorvel_anim_offset(s, 0) == 22 && quorvel_frames_num(s) == 1 &&
       quorvel_anim_record(s, 0, &start, &frames) && !quorvel_is_stop(anim, frame) &&
       quorvel_u16(s, 0, &u) && quorvel_s16(s, 16, &v) && quorvel_ticks_mod(7, 3) == 1 &&
       quorvel_frame_after(s, &anim, &frame) && quorvel_loop_ticks(s, 0, 0, &ticks) &&
       quorvel_player_start(s, &p, 0, 0) && quorvel_player_advance(s, &p, 1) &&
       quorvel_player_frame(s, &p, &f) && quorvel_player_position(s, &p, &x, &y) &&
       quorvel_player_box(s, &p, &b) && quorvel_player_playing(&p);
  /* A failed chain leaves the rest unread and gives 1. */
  return ok && n == 33 && ticks == 1 && u == 32 && v == 112 && QUORVEL_READER_VERSION_MAJOR == 1 ? 0 : 1;
}
