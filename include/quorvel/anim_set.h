/* SPDX-License-Identifier: Zlib */
/*
 * Reading the animation sets that Quorvel generates. C99, header only.
 *
 * The API, version QUORVEL_READER_VERSION (each function is described
 * where it is defined):
 *
 *   The set
 *     quorvel_set_of(bytes, size)              the set held in a generated array
 *     quorvel_set_check(set, &problem)         1 when the whole set is well formed;
 *                                              else 0, and which rule failed, where
 *   The header
 *     quorvel_picture_size_bytes(set)          size of one picture in bytes
 *     quorvel_positions_num(set)               number of positions
 *     quorvel_positions_offset(set)            where the positions start
 *     quorvel_boxes_num(set)                   number of bounding boxes
 *     quorvel_boxes_offset(set)                where the bounding boxes start
 *     quorvel_picture(set, pics, size, i)      where picture i starts in a picture table
 *     quorvel_anims_num(set)                   number of animations
 *     quorvel_frames_num(set)                  number of frames of all animations
 *   Positions, boxes, animations, frames
 *     quorvel_position(set, i, &x, &y)         position i
 *     quorvel_box_get(set, i, &box)            bounding box i
 *     quorvel_anim_offset(set, k)              where animation k's record starts
 *     quorvel_anim_frames_num(set, k)          number of frames of animation k
 *     quorvel_anim_next(set, k, &a, &f)        animation k's Next pair
 *     quorvel_anim_frame(set, k, n, &frame)    frame n of animation k
 *     quorvel_is_stop(a, f)                    1 for the stop pair, Next 255 255
 *     quorvel_frame_after(set, &a, &f)         the frame that follows a frame
 *     quorvel_loop_ticks(set, a, f, &ticks)    the ticks of one round of a loop
 *   The player (a quorvel_player for each sprite)
 *     quorvel_player_start(set, &p, a, f)      shows frame f of animation a
 *     quorvel_player_advance(set, &p, ticks)   lets ticks pass; 0 once stopped
 *     quorvel_player_playing(&p)               0 once stopped
 *     quorvel_player_frame(set, &p, &frame)    the frame shown
 *     quorvel_player_position(set, &p, &x, &y) the position of the frame shown
 *     quorvel_player_box(set, &p, &box)        the bounding box of the frame shown
 *   What the above are made of
 *     quorvel_u16(set, offset, &v)             a 16-bit value of the set, checked
 *     quorvel_s16(set, offset, &v)             the same, signed
 *     quorvel_header_field(set, offset)        a header field, 0 when missing
 *     quorvel_u16_at(b), quorvel_s16_at(b),    values at bytes already checked
 *       quorvel_s8_at(b)
 *     quorvel_record_rule(set, k, &at, &n)     the rule animation k's record breaks
 *     quorvel_anim_record(set, k, &at, &n)     where it starts and its frames, if well formed
 *     quorvel_entry(set, field, i, width, &at) where position or box i starts
 *     quorvel_cursor_at(set, a, f, &cursor)    where the player finds a frame
 *     quorvel_step(set, &place)                the player's step to the frame after
 *     quorvel_steps_bound(set)                 more steps than the set has frames
 *     quorvel_ticks_mod(ticks, round)          a modulo without division
 *     quorvel_player_show(set, &p, &place)     makes a frame the one shown
 *     quorvel_player_walk(set, &p, ticks)      advance past the frame shown
 *     quorvel_set_fails(&problem, rule, ...)   fills in a problem
 *   Macros
 *     QUORVEL_READER_VERSION, _MAJOR, _MINOR, _PATCH   "1.1.0", 1, 1, 0
 *     QUORVEL_STOP                             255, both halves of the stop pair
 *     QUORVEL_SET_OK ... QUORVEL_SET_NEXT      the rules of quorvel_set_check
 *     QUORVEL_NONE                             no animation or frame, in a problem
 *     QUORVEL_PLAYER_STEP()                    defined by a program to count steps
 *     QUORVEL_AS(type, value)                  a cast in C, static_cast in C++
 *     QUORVEL_NO_POINTER                       a null pointer in C and C++
 *
 * C99, and valid C++ too. It needs no type from the including program:
 * the bytes are read as unsigned char, which is what a generated `u8`
 * array is on every platform Quorvel targets. Every value is
 * read byte by byte, so the reader works on any endianness and alignment,
 * and every read is checked against the size of the array: a read outside
 * it fails instead of touching memory beyond the set. Nothing is allocated.
 *
 * The layout (all multi-byte values little-endian, offsets from the start):
 *
 *   0   2     picture size in bytes
 *   2   2     number of positions P
 *   4   2     offset of the positions
 *   6   2     number of bounding boxes B
 *   8   2     offset of the bounding boxes
 *   10  2*A   offset of each animation's record
 *   ..  2*P   positions: x, y as signed bytes
 *   ..  8*B   bounding boxes: four signed 16-bit values, pixels times 16:
 *             left and right edge, then those of the mirrored picture
 *   ..        animations: next animation, next frame (a byte each), then
 *             4 bytes a frame (delay, picture, position, bounding box),
 *             then a 0
 *
 * A frame's delay may itself be 0, so the reader takes an animation's
 * frame count from where the next record starts (or the array ends), not
 * from the terminating 0.
 */
#ifndef QUORVEL_ANIM_SET_H
#define QUORVEL_ANIM_SET_H

#define QUORVEL_READER_VERSION_MAJOR 1
#define QUORVEL_READER_VERSION_MINOR 1
#define QUORVEL_READER_VERSION_PATCH 0
#define QUORVEL_READER_VERSION "1.1.0"

/* `Next 255 255`, the stop pair, ends an animation that plays once: see
   the player below. */
#define QUORVEL_STOP 255

/* In a quorvel_set_problem, the animation or frame of a rule that
   concerns none. */
#define QUORVEL_NONE (~0u)

/* Evaluated once for each step of the player's loops where the including
   program defines it (the player's bound test counts them); nothing
   otherwise. */
#ifndef QUORVEL_PLAYER_STEP
#define QUORVEL_PLAYER_STEP() do {} while (0)
#endif

/* Conversions that are casts in C and static_cast in C++, so that the
   header stays clean under -Wold-style-cast. */
#ifdef __cplusplus
#define QUORVEL_AS(type, value) static_cast<type>(value)
#else
#define QUORVEL_AS(type, value) ((type)(value))
#endif

/* No pointer: nullptr where C++ has it, so that the header stays clean
   under -Wzero-as-null-pointer-constant. */
#if defined __cplusplus && __cplusplus >= 201103L
#define QUORVEL_NO_POINTER nullptr
#else
#define QUORVEL_NO_POINTER 0
#endif

typedef struct {
  const unsigned char *bytes;
  unsigned long size; /* in bytes */
} quorvel_set;

typedef struct {
  int left, right; /* edges, picture not mirrored */
  int mirrored_left, mirrored_right; /* edges, picture mirrored horizontally */
} quorvel_box; /* fixed point, 4 fractional bits: pixels times 16 */

typedef struct {
  unsigned delay, picture, position, box;
} quorvel_frame;

static inline quorvel_set quorvel_set_of(const unsigned char *bytes, unsigned long size)
{
  quorvel_set s;
  s.bytes = bytes;
  s.size = size;
  return s;
}

/* The value of the byte at `b` as a signed byte, and of the two at `b` as
   a little-endian 16-bit value; the caller has checked they are in the
   set. */
static inline int quorvel_s8_at(const unsigned char *b) { return *b >= 128 ? QUORVEL_AS(int, *b) - 256 : *b; }
static inline unsigned quorvel_u16_at(const unsigned char *b)
{
  return QUORVEL_AS(unsigned, b[0]) | QUORVEL_AS(unsigned, b[1]) << 8;
}
static inline int quorvel_s16_at(const unsigned char *b)
{
  unsigned u = quorvel_u16_at(b);
  /* Written so that no intermediate leaves a 16-bit int. */
  return u >= 32768u ? -QUORVEL_AS(int, 65535u - u) - 1 : QUORVEL_AS(int, u);
}

/* Reads the unsigned 16-bit value at `offset`; 0 when outside the set. */
static inline int quorvel_u16(quorvel_set s, unsigned long offset, unsigned *value)
{
  if (s.size < 2 || offset > s.size - 2)
    return 0;
  *value = quorvel_u16_at(s.bytes + offset);
  return 1;
}

static inline int quorvel_s16(quorvel_set s, unsigned long offset, int *value)
{
  if (s.size < 2 || offset > s.size - 2)
    return 0;
  *value = quorvel_s16_at(s.bytes + offset);
  return 1;
}

static inline unsigned quorvel_header_field(quorvel_set s, unsigned long offset)
{
  unsigned v = 0;
  quorvel_u16(s, offset, &v);
  return v;
}

/* The header fields; 0 when the set is too short to hold them. */
static inline unsigned quorvel_picture_size_bytes(quorvel_set s) { return quorvel_header_field(s, 0); }
static inline unsigned quorvel_positions_num(quorvel_set s) { return quorvel_header_field(s, 2); }
static inline unsigned quorvel_positions_offset(quorvel_set s) { return quorvel_header_field(s, 4); }
static inline unsigned quorvel_boxes_num(quorvel_set s) { return quorvel_header_field(s, 6); }
static inline unsigned quorvel_boxes_offset(quorvel_set s) { return quorvel_header_field(s, 8); }

/* Where picture i starts in a picture table of `size` bytes (the array
   quorvel-pictures writes, NAME_pictures, of NAME_pictures_size bytes),
   each picture quorvel_picture_size_bytes(set) long; a null pointer when
   the table does not hold picture i whole. The frame shown, drawn:

     const unsigned char *pic = quorvel_picture(set, hero_pictures, hero_pictures_size, frame.picture);
     if (pic) copy_to_video_memory(sprite_slot, pic, quorvel_picture_size_bytes(set));
*/
static inline const unsigned char *quorvel_picture(quorvel_set s, const unsigned char *pictures, unsigned long size,
                                                   unsigned i)
{
  unsigned long bytes = quorvel_picture_size_bytes(s);
  if (bytes == 0 || i >= size / bytes)
    return QUORVEL_NO_POINTER;
  return pictures + i * bytes;
}

/* The number of animations: the offset table fills the bytes from 10 to
   the positions. */
static inline unsigned quorvel_anims_num(quorvel_set s)
{
  unsigned p = quorvel_positions_offset(s);
  return p > 10 ? (p - 10) / 2 : 0;
}

/* Where animation `k`'s record starts; -1 when there is no such animation
   or its record does not fit in the set. */
static inline long quorvel_anim_offset(quorvel_set s, unsigned k)
{
  unsigned off;
  if (k >= quorvel_anims_num(s) || !quorvel_u16(s, 10 + 2ul * k, &off))
    return -1;
  if (s.size < 3 || off > s.size - 3)
    return -1;
  return QUORVEL_AS(long, off);
}

/* The rules of quorvel_set_check; it applies them in this order, with
   QUORVEL_SET_TOO_LARGE in place of a rule about offsets in a set of more
   than 65,535 bytes. */
enum {
  QUORVEL_SET_OK,        /* the set is well formed */
  QUORVEL_SET_HEADER,    /* shorter than its header */
  QUORVEL_SET_TABLE,     /* no animation in the offset table */
  QUORVEL_SET_POSITIONS, /* the boxes do not follow the positions */
  QUORVEL_SET_BOXES,     /* the first animation does not follow the boxes */
  QUORVEL_SET_RECORD,    /* a record's length is not 3 + 4 a frame */
  QUORVEL_SET_TOO_LARGE, /* an offset wrapped: the set is beyond 65,535 bytes */
  QUORVEL_SET_END,       /* a record's frames are not followed by a 0 */
  QUORVEL_SET_POSITION,  /* a frame names a position the set lacks */
  QUORVEL_SET_BOX,       /* a frame names a bounding box the set lacks */
  QUORVEL_SET_NEXT       /* a Next pair names no frame and is not the stop */
};

/* The rule animation `k`'s record keeps or breaks: QUORVEL_SET_OK when it
   is well formed, with where it starts and its number of frames;
   QUORVEL_SET_RECORD when there is no such animation, or its record does
   not fit in the set or is not 3 bytes and 4 a frame from where it starts
   to where the next one starts (or the set ends); QUORVEL_SET_END when
   its frames are not followed by a 0. The player and quorvel_set_check
   hold records to the same rule. */
static inline int quorvel_record_rule(quorvel_set s, unsigned k, unsigned long *start, unsigned long *frames)
{
  unsigned long table = 10 + 2ul * k, end = s.size, positions = quorvel_positions_offset(s);
  if (table + 2 > positions || positions > s.size)
    return QUORVEL_SET_RECORD;
  *start = quorvel_u16_at(s.bytes + table);
  if (table + 4 <= positions)
    end = quorvel_u16_at(s.bytes + table + 2);
  if (end < *start + 3 || end > s.size || ((end - *start - 3) & 3) != 0)
    return QUORVEL_SET_RECORD;
  if (s.bytes[end - 1] != 0)
    return QUORVEL_SET_END;
  *frames = (end - *start - 3) >> 2;
  return QUORVEL_SET_OK;
}

/* 1 when animation `k`'s record is well formed: where it starts and its
   number of frames. */
static inline int quorvel_anim_record(quorvel_set s, unsigned k, unsigned long *start, unsigned long *frames)
{
  return quorvel_record_rule(s, k, start, frames) == QUORVEL_SET_OK;
}

/* The number of frames of the whole set, counted from the animation
   records: the bytes from the first record to the end of the set, less 3
   for each animation, over 4 (rounded up). Exact for a set that
   quorvel_set_check accepts; whatever it is for others, the player stays
   bounded by it. */
static inline unsigned long quorvel_frames_num(quorvel_set s)
{
  unsigned long positions = quorvel_positions_offset(s), anims, first;
  if (positions < 12 || positions > s.size)
    return 0;
  anims = (positions - 10) >> 1;
  first = quorvel_u16_at(s.bytes + 10);
  if (first > s.size || s.size - first < 3 * anims)
    return 0;
  return (s.size - first - 3 * anims + 3) >> 2;
}

/* Where entry `i` of the positions (`field` 2) or of the boxes (6),
   `width` bytes each, starts; 0 when the set has no such entry. */
static inline int quorvel_entry(quorvel_set s, unsigned long field, unsigned i, unsigned long width, unsigned long *at)
{
  unsigned long off;
  if (s.size < 10 || i >= quorvel_u16_at(s.bytes + field))
    return 0;
  off = quorvel_u16_at(s.bytes + field + 2) + width * i;
  if (off > s.size - width)
    return 0;
  *at = off;
  return 1;
}

static inline int quorvel_position(quorvel_set s, unsigned i, int *x, int *y)
{
  unsigned long off;
  if (!quorvel_entry(s, 2, i, 2, &off))
    return 0;
  *x = quorvel_s8_at(s.bytes + off);
  *y = quorvel_s8_at(s.bytes + off + 1);
  return 1;
}

static inline int quorvel_box_get(quorvel_set s, unsigned i, quorvel_box *b)
{
  unsigned long off;
  if (!quorvel_entry(s, 6, i, 8, &off))
    return 0;
  b->left = quorvel_s16_at(s.bytes + off);
  b->right = quorvel_s16_at(s.bytes + off + 2);
  b->mirrored_left = quorvel_s16_at(s.bytes + off + 4);
  b->mirrored_right = quorvel_s16_at(s.bytes + off + 6);
  return 1;
}

/* The animation and frame that follow animation `k`. */
static inline int quorvel_anim_next(quorvel_set s, unsigned k, unsigned *anim, unsigned *frame)
{
  long off = quorvel_anim_offset(s, k);
  if (off < 0)
    return 0;
  *anim = s.bytes[off];
  *frame = s.bytes[off + 1];
  return 1;
}

/* The number of frames of animation `k`; -1 when there is no such
   animation or its record is malformed. */
static inline long quorvel_anim_frames_num(quorvel_set s, unsigned k)
{
  unsigned long start, frames;
  if (!quorvel_anim_record(s, k, &start, &frames))
    return -1;
  return QUORVEL_AS(long, frames);
}

static inline int quorvel_anim_frame(quorvel_set s, unsigned k, unsigned n, quorvel_frame *f)
{
  unsigned long start, frames;
  const unsigned char *p;
  if (!quorvel_anim_record(s, k, &start, &frames) || n >= frames)
    return 0;
  p = s.bytes + start + 2 + 4ul * n;
  f->delay = p[0];
  f->picture = p[1];
  f->position = p[2];
  f->box = p[3];
  return 1;
}

/* 1 when a Next pair is the stop pair. */
static inline int quorvel_is_stop(unsigned anim, unsigned frame)
{
  return anim == QUORVEL_STOP && frame == QUORVEL_STOP;
}

/*
 * Playing the animations.
 *
 * A quorvel_player is a few plain fields kept by the game, one per sprite;
 * the functions take the set each time and allocate nothing. The player
 * keeps where in the set its frame is, so it must be given the set it was
 * started with (reads stay checked against the set given all the same).
 * Its fields are set by start and advance; the game reads them. Time is
 * counted in ticks, whatever the game makes them (frames of the display,
 * usually). A game that loads sets it did not build checks each once with
 * quorvel_set_check, which holds records to the player's own rules.
 *
 *   quorvel_player p;
 *   quorvel_player_start(set, &p, 1, 0);   animation 1 from its frame 0
 *   quorvel_player_start(set, &p, hero_anim_run, 0);   by name: `Animation 2 // run`
 *                                          in hero.a gives hero_set.h's hero_anim_run
 *                                          (quorvel-set); hero_anim_count counts them
 *   each tick:
 *     quorvel_player_advance(set, &p, 1);
 *     quorvel_player_frame(set, &p, &f);   draw picture f.picture ...
 *
 * A frame of delay d is shown for d ticks; then the player goes on with
 * the next frame of the animation or, after its last frame, with the frame
 * the animation's Next pair names, which may be in another animation and
 * need not be its first frame. Advancing by exactly the ticks left on the
 * shown frame shows the frame after it.
 *
 * An animation that plays once ends with the stop pair, `Next 255 255`
 * (QUORVEL_STOP, QUORVEL_STOP): after its last frame the player stops. A
 * stopped player keeps showing the last frame it showed; `left` is 0,
 * quorvel_player_playing() is 0, quorvel_player_advance() returns 0 (from
 * the call that reaches the stop on) and changes nothing until the game
 * starts an animation again: that is how the game tells the animation
 * has ended.
 *
 * The cases the description language does not forbid:
 *  - A frame of delay 0 is shown for no tick: the player passes over it
 *    to the frame after it, and it is never the frame shown.
 *  - An animation without frames has nothing to show, and neither has a
 *    Next pair outside the set (an animation beyond the last one, or a
 *    frame beyond the frames of the animation it names): reaching one, the
 *    player stops as at the stop pair. quorvel_set_check rejects such a
 *    pair, so that a mistake is not taken for a deliberate stop. A record
 *    the reader rejects stops the player the same way.
 *  - When no frame that follows has a delay (the frames form a loop of
 *    delays 0), the player stops in the same way instead of looking for
 *    one forever.
 *
 * The work of one call is bounded by the frames of the set, F =
 * quorvel_frames_num(), whatever its bytes (positions, boxes, animations
 * without frames) and however many ticks it is given. quorvel_player_start
 * takes at most F steps from a frame to the one after it.
 * quorvel_player_advance takes none when the shown frame has ticks left
 * (a subtraction), one when the next frame with a delay follows, and at
 * most 3 x F + 1 in all: F + 1 are enough to be on a loop, F more measure
 * its ticks, and once its whole rounds are dropped the call ends within
 * one round. Dropping them is a modulo by shifts and subtractions, at most
 * twice the bits of an unsigned long, so no division is pulled in on a
 * device without one. For a set quorvel_set_check rejects, F may count
 * fewer frames than the player can reach: the bounds are then F + 1 and
 * 3 x F + 6, and the player may stop where a longer walk would have found
 * a frame.
 */
typedef struct {
  unsigned anim, frame; /* the frame shown: frame `frame` of animation `anim` */
  unsigned long left;   /* ticks it is still shown for; 0 once stopped */
  int shown;            /* 0 when there is no frame to show (a failed start) */
  unsigned long at;     /* where the frame shown starts in the set (its delay) */
  unsigned long end;    /* where the 0 after its animation's last frame is */
  unsigned char shows[4]; /* the frame shown's delay, picture, position and box */
} quorvel_player;

/* A frame as the player walks the set: frame `frame` of animation `anim`,
   whose 4 bytes start at `at`, in an animation whose frames end at `end`
   (the 0 after its last frame). */
typedef struct {
  unsigned anim, frame;
  unsigned long at, end;
} quorvel_cursor;

/* The place of frame `frame` of animation `anim`; 0, leaving `*w` as it
   was, when the set has no such frame. */
static inline int quorvel_cursor_at(quorvel_set s, unsigned anim, unsigned frame, quorvel_cursor *w)
{
  unsigned long start, frames;
  if (!quorvel_anim_record(s, anim, &start, &frames) || frame >= frames)
    return 0;
  w->anim = anim;
  w->frame = frame;
  w->at = start + 2 + 4ul * frame;
  w->end = start + 2 + 4ul * frames;
  return 1;
}

/* From place `*w` to the frame that follows it: the next one of the
   animation or, after its last, the one its Next pair names. 0, leaving
   `*w` as it was, when that is the stop pair or no frame of the set. The
   4 bytes of a place it reaches are within the set. */
static inline int quorvel_step(quorvel_set s, quorvel_cursor *w)
{
  unsigned long record;
  QUORVEL_PLAYER_STEP();
  if (w->end < s.size && w->at < w->end && w->end - w->at > 4) {
    w->at += 4;
    w->frame += 1;
    return 1;
  }
  record = w->at - 2 - 4ul * w->frame;
  if (s.size < 2 || record > s.size - 2)
    return 0;
  return !quorvel_is_stop(s.bytes[record], s.bytes[record + 1]) &&
         quorvel_cursor_at(s, s.bytes[record], s.bytes[record + 1], w);
}

/* Moves `*anim`, `*frame` to the frame that follows it: the next one of the
   animation or, after its last, the one its Next pair names. 0 when that
   frame is outside the set or the pair is the stop pair. */
static inline int quorvel_frame_after(quorvel_set s, unsigned *anim, unsigned *frame)
{
  unsigned long start, frames;
  quorvel_cursor w;
  if (!quorvel_anim_record(s, *anim, &start, &frames))
    return 0;
  w.anim = *anim;
  w.frame = *frame;
  w.at = start + 2 + 4ul * *frame;
  w.end = start + 2 + 4ul * frames;
  if (!quorvel_step(s, &w))
    return 0;
  *anim = w.anim;
  *frame = w.frame;
  return 1;
}

/* More than the number of frames of the set: a walk of this many steps
   from one frame to the one after it has gone round a loop. */
static inline unsigned long quorvel_steps_bound(quorvel_set s) { return quorvel_frames_num(s) + 1; }

/* The ticks of one round of the loop through frame `frame` of animation
   `anim`, which must be on a loop: the sum of the delays met on the way
   from it back to it. */
static inline int quorvel_loop_ticks(quorvel_set s, unsigned anim, unsigned frame, unsigned long *ticks)
{
  unsigned long steps = 0, bound = quorvel_steps_bound(s);
  quorvel_cursor w;
  *ticks = 0;
  if (!quorvel_cursor_at(s, anim, frame, &w))
    return 0;
  do {
    if (++steps > bound || !quorvel_step(s, &w))
      return 0;
    *ticks += s.bytes[w.at];
  } while (w.anim != anim || w.frame != frame);
  return 1;
}

/* `ticks` modulo `round` (not 0) by shifts and subtractions. */
static inline unsigned long quorvel_ticks_mod(unsigned long ticks, unsigned long round)
{
  unsigned long d = round;
  while (d <= ticks >> 1) {
    QUORVEL_PLAYER_STEP();
    d <<= 1;
  }
  for (;;) {
    QUORVEL_PLAYER_STEP();
    if (ticks >= d)
      ticks -= d;
    if (d == round)
      return ticks;
    d >>= 1;
  }
}

/* Makes the frame at place `*w` the frame shown. */
static inline void quorvel_player_show(quorvel_set s, quorvel_player *p, const quorvel_cursor *w)
{
  p->anim = w->anim;
  p->frame = w->frame;
  p->at = w->at;
  p->end = w->end;
  p->shown = 1;
  p->shows[0] = s.bytes[w->at];
  p->shows[1] = s.bytes[w->at + 1];
  p->shows[2] = s.bytes[w->at + 2];
  p->shows[3] = s.bytes[w->at + 3];
}

/* Shows frame `frame` of animation `anim` or, when its delay is 0, the
   first frame with a delay after it. 1 when a frame is shown; 0 when
   there is none (the frame is outside the set, or no frame with a delay
   follows it): the player is then stopped and shows nothing. */
static inline int quorvel_player_start(quorvel_set s, quorvel_player *p, unsigned anim, unsigned frame)
{
  unsigned long steps = 0, bound = 0;
  quorvel_cursor w;
  p->anim = anim;
  p->frame = frame;
  p->left = 0;
  p->shown = 0;
  p->at = 0;
  p->end = 0;
  if (!quorvel_cursor_at(s, anim, frame, &w))
    return 0;
  while (s.bytes[w.at] == 0) {
    if (bound == 0)
      bound = quorvel_steps_bound(s);
    if (++steps == bound || !quorvel_step(s, &w))
      return 0;
  }
  quorvel_player_show(s, p, &w);
  p->left = s.bytes[w.at];
  return 1;
}

/* The part of quorvel_player_advance past the shown frame: lets `ticks`
   more ticks pass once its ticks have run out. */
static inline int quorvel_player_walk(quorvel_set s, quorvel_player *p, unsigned long ticks)
{
  unsigned long steps = 0, bound = 0, loop;
  unsigned delay;
  quorvel_cursor w;
  w.anim = p->anim;
  w.frame = p->frame;
  w.at = p->at;
  w.end = p->end;
  while (quorvel_step(s, &w)) {
    delay = s.bytes[w.at];
    if (delay > 0) {
      quorvel_player_show(s, p, &w);
      if (ticks < delay) {
        p->left = delay - ticks;
        return 1;
      }
      ticks -= delay;
    }
    /* Most calls end at the first step: the bound is read at the second. */
    if (++steps == 2) {
      bound = quorvel_steps_bound(s);
      if (bound < 2)
        bound = 2;
    }
    if (steps == bound) {
      /* On a loop by now: drop its whole rounds from what is left to play. */
      if (!quorvel_loop_ticks(s, w.anim, w.frame, &loop) || loop == 0)
        break; /* nothing on the loop is ever shown */
      ticks = quorvel_ticks_mod(ticks, loop);
    }
  }
  p->left = 0;
  return 0;
}

/* Lets `ticks` ticks pass. 1 while the player plays; 0 once it has stopped
   (now or before). */
static inline int quorvel_player_advance(quorvel_set s, quorvel_player *p, unsigned long ticks)
{
  if (ticks < p->left) {
    p->left -= ticks;
    return 1;
  }
  return p->left != 0 && quorvel_player_walk(s, p, ticks - p->left);
}

/* The frame shown; 0 when there is none. The player holds its bytes:
   reading them reads nothing of the set. */
static inline int quorvel_player_frame(quorvel_set s, const quorvel_player *p, quorvel_frame *f)
{
  (void)s;
  if (!p->shown)
    return 0;
  f->delay = p->shows[0];
  f->picture = p->shows[1];
  f->position = p->shows[2];
  f->box = p->shows[3];
  return 1;
}

/* The position of the frame shown; 0 when there is no frame shown or its
   position index is beyond the positions of the set. */
static inline int quorvel_player_position(quorvel_set s, const quorvel_player *p, int *x, int *y)
{
  quorvel_frame f;
  return quorvel_player_frame(s, p, &f) && quorvel_position(s, f.position, x, y);
}

/* The bounding box of the frame shown; 0 when there is no frame shown or
   its box index is beyond the boxes of the set. */
static inline int quorvel_player_box(quorvel_set s, const quorvel_player *p, quorvel_box *b)
{
  quorvel_frame f;
  return quorvel_player_frame(s, p, &f) && quorvel_box_get(s, f.box, b);
}

static inline int quorvel_player_playing(const quorvel_player *p) { return p->left > 0; }

/*
 * Checking a set in one call, for a game that loads sets it did not build
 * with, or that wants to know at start-up that the player will never stop
 * but where the set says so.
 */
typedef struct {
  int rule;             /* the first rule broken (QUORVEL_SET_...); QUORVEL_SET_OK when none */
  unsigned anim, frame; /* where: the animation and its frame, QUORVEL_NONE for none */
  const char *message;  /* the rule in words, a static text */
} quorvel_set_problem;

static inline int quorvel_set_fails(quorvel_set_problem *problem, int rule, unsigned anim, unsigned frame,
                                    const char *message)
{
  if (problem) {
    problem->rule = rule;
    problem->anim = anim;
    problem->frame = frame;
    problem->message = message;
  }
  return rule == QUORVEL_SET_OK;
}

/* 1 when the set is well formed: its header holds, its offset table names
   at least one animation, positions, bounding boxes and animation records
   follow one another to the end of the set, each record is 3 bytes and 4
   a frame with its frames followed by a 0, every frame's position and box
   exist, and every Next pair names a frame of the set or is the stop pair.
   Else 0, with the first rule broken in `*problem` (which may be null).
   In a set it accepts, the player stops only at a stop pair or a loop of
   delays 0 (and shows nothing when started on an animation without
   frames). */
static inline int quorvel_set_check(quorvel_set s, quorvel_set_problem *problem)
{
  unsigned a, k, first, na, nf;
  unsigned long positions, boxes, start, frames, n, target, i;
  const unsigned char *f;
  const char *wrapped = "the set is larger than 65,535 bytes, and a 16-bit offset no longer "
                                  "says where its section or record is";
  int rule;
  if (s.size < 10)
    return quorvel_set_fails(problem, QUORVEL_SET_HEADER, QUORVEL_NONE, QUORVEL_NONE,
                             "the set is shorter than its header (10 bytes)");
  positions = quorvel_positions_offset(s);
  a = quorvel_anims_num(s);
  if (a == 0 || (positions & 1) != 0 || positions > s.size)
    return quorvel_set_fails(problem, QUORVEL_SET_TABLE, QUORVEL_NONE, QUORVEL_NONE,
                             "the offset table holds no animation: the positions must start at an even "
                             "offset from 12 on, within the set");
  /* Beyond 65,535 bytes an offset that does not match has wrapped. */
  boxes = quorvel_boxes_offset(s);
  if ((boxes != positions + 2ul * quorvel_positions_num(s) || boxes > s.size) && s.size > 65535ul)
    return quorvel_set_fails(problem, QUORVEL_SET_TOO_LARGE, QUORVEL_NONE, QUORVEL_NONE, wrapped);
  if (boxes != positions + 2ul * quorvel_positions_num(s) || boxes > s.size)
    return quorvel_set_fails(problem, QUORVEL_SET_POSITIONS, QUORVEL_NONE, QUORVEL_NONE,
                             "the bounding boxes do not start right after the positions, within the set");
  quorvel_u16(s, 10, &first);
  if (first != boxes + 8ul * quorvel_boxes_num(s) && s.size > 65535ul)
    return quorvel_set_fails(problem, QUORVEL_SET_TOO_LARGE, 0, QUORVEL_NONE, wrapped);
  if (first != boxes + 8ul * quorvel_boxes_num(s))
    return quorvel_set_fails(problem, QUORVEL_SET_BOXES, 0, QUORVEL_NONE,
                             "the first animation does not start right after the bounding boxes");
  for (k = 0; k < a; k++) {
    rule = quorvel_record_rule(s, k, &start, &frames);
    if (rule == QUORVEL_SET_RECORD && s.size > 65535ul)
      return quorvel_set_fails(problem, QUORVEL_SET_TOO_LARGE, k, QUORVEL_NONE, wrapped);
    if (rule == QUORVEL_SET_RECORD)
      return quorvel_set_fails(problem, rule, k, QUORVEL_NONE,
                               "the animation's record is not 3 bytes and 4 a frame from where it starts "
                               "to where the next one starts (or the set ends)");
    if (rule == QUORVEL_SET_END)
      return quorvel_set_fails(problem, rule, k, QUORVEL_NONE, "the animation's frames are not followed by a 0");
  }
  for (k = 0; k < a; k++) {
    quorvel_anim_record(s, k, &start, &frames);
    for (i = 0; i < frames; i++) {
      f = s.bytes + start + 2 + 4 * i;
      if (f[2] >= quorvel_positions_num(s))
        return quorvel_set_fails(problem, QUORVEL_SET_POSITION, k, QUORVEL_AS(unsigned, i),
                                 "the frame names a position the set does not have");
      if (f[3] >= quorvel_boxes_num(s))
        return quorvel_set_fails(problem, QUORVEL_SET_BOX, k, QUORVEL_AS(unsigned, i),
                                 "the frame names a bounding box the set does not have");
    }
    na = s.bytes[start];
    nf = s.bytes[start + 1];
    if (!quorvel_is_stop(na, nf) && (!quorvel_anim_record(s, na, &target, &n) || nf >= n))
      return quorvel_set_fails(problem, QUORVEL_SET_NEXT, k, QUORVEL_NONE,
                               "the animation's Next pair names no frame of the set and is not the stop "
                               "pair (255 255)");
  }
  return quorvel_set_fails(problem, QUORVEL_SET_OK, QUORVEL_NONE, QUORVEL_NONE, "the set is well formed");
}

#endif
