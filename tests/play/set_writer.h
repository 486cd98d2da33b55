/* SPDX-License-Identifier: Zlib */
/* Sets written in memory as the compiler lays them out (16-bit fields keep
   the low 16 bits of their values), for the sets of the player's tests
   that are too large or too many to describe in files. */
#ifndef QUORVEL_TEST_SET_WRITER_H
#define QUORVEL_TEST_SET_WRITER_H

#include <stdio.h>
#include <stdlib.h>

typedef struct {
  unsigned char *bytes;
  unsigned long size, capacity;
  unsigned anims, anim;  /* animations in the table, the one being written */
  unsigned long frames;  /* frames written */
} set_writer;

static void put8(set_writer *w, unsigned v)
{
  if (w->size >= w->capacity) {
    printf("FAIL the set writer's buffer is too small\n");
    exit(1);
  }
  w->bytes[w->size++] = (unsigned char)v;
}

static void put16_at(set_writer *w, unsigned long at, unsigned long v)
{
  w->bytes[at] = (unsigned char)(v & 0xff);
  w->bytes[at + 1] = (unsigned char)(v >> 8 & 0xff);
}

/* Header, offset table, `positions` positions and `boxes` boxes; the
   `anims` animations follow, each from set_anim to set_anim_end. */
static void set_begin(set_writer *w, unsigned char *buffer, unsigned long capacity, unsigned positions,
                      unsigned boxes, unsigned anims)
{
  unsigned long i, positions_at = 10 + 2ul * anims, boxes_at = positions_at + 2ul * positions;
  w->bytes = buffer;
  w->capacity = capacity;
  w->size = 0;
  w->anims = anims;
  w->anim = 0;
  w->frames = 0;
  for (i = 0; i < positions_at; i++)
    put8(w, 0);
  put16_at(w, 0, 32);
  put16_at(w, 2, positions);
  put16_at(w, 4, positions_at);
  put16_at(w, 6, boxes);
  put16_at(w, 8, boxes_at);
  for (i = 0; i < positions; i++) {
    put8(w, (unsigned)(i & 0x7f));
    put8(w, (unsigned)(-(long)(i & 0x7f)) & 0xff);
  }
  for (i = 0; i < 8ul * boxes; i++)
    put8(w, (unsigned)(i & 0xff));
}

static void set_anim(set_writer *w, unsigned next_anim, unsigned next_frame)
{
  put16_at(w, 10 + 2ul * w->anim, w->size);
  put8(w, next_anim);
  put8(w, next_frame);
}

static void set_frame(set_writer *w, unsigned delay, unsigned position, unsigned box)
{
  put8(w, delay);
  put8(w, (unsigned)(w->frames & 0xff)); /* the picture */
  put8(w, position);
  put8(w, box);
  w->frames++;
}

static void set_anim_end(set_writer *w)
{
  put8(w, 0);
  w->anim++;
}

#endif
