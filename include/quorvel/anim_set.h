/*
 * Reading the animation sets that Quorvel generates. C99, header only.
 *
 * C99, and valid C++ too. It needs no type from the including program:
 * the bytes are read as unsigned char, which is what a generated `u8`
 * array is on every platform Quorvel targets. Every value is
 * read byte by byte, so the reader works on any endianness and alignment,
 * and every read is checked against the size of the array: a read outside
 * it fails instead of touching memory beyond the set.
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

/* Reads the unsigned 16-bit value at `offset`; 0 when outside the set. */
static inline int quorvel_u16(quorvel_set s, unsigned long offset, unsigned *value)
{
  if (s.size < 2 || offset > s.size - 2)
    return 0;
  *value = (unsigned)s.bytes[offset] | (unsigned)s.bytes[offset + 1] << 8;
  return 1;
}

static inline int quorvel_s16(quorvel_set s, unsigned long offset, int *value)
{
  unsigned u;
  if (!quorvel_u16(s, offset, &u))
    return 0;
  *value = u >= 32768u ? (int)u - 65536 : (int)u;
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
  return (long)off;
}

static inline int quorvel_position(quorvel_set s, unsigned i, int *x, int *y)
{
  unsigned long off = quorvel_positions_offset(s) + 2ul * i;
  if (i >= quorvel_positions_num(s) || off + 2 > s.size)
    return 0;
  *x = s.bytes[off] >= 128 ? (int)s.bytes[off] - 256 : (int)s.bytes[off];
  *y = s.bytes[off + 1] >= 128 ? (int)s.bytes[off + 1] - 256 : (int)s.bytes[off + 1];
  return 1;
}

static inline int quorvel_box_get(quorvel_set s, unsigned i, quorvel_box *b)
{
  unsigned long off = quorvel_boxes_offset(s) + 8ul * i;
  if (i >= quorvel_boxes_num(s))
    return 0;
  return quorvel_s16(s, off, &b->left) && quorvel_s16(s, off + 2, &b->right) &&
         quorvel_s16(s, off + 4, &b->mirrored_left) && quorvel_s16(s, off + 6, &b->mirrored_right);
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
  long start = quorvel_anim_offset(s, k);
  long end = (long)s.size;
  if (start < 0)
    return -1;
  if (k + 1 < quorvel_anims_num(s)) {
    end = quorvel_anim_offset(s, k + 1);
    if (end < 0)
      return -1;
  }
  if (end < start + 3 || (end - start - 3) % 4 != 0 || s.bytes[end - 1] != 0)
    return -1;
  return (end - start - 3) / 4;
}

static inline int quorvel_anim_frame(quorvel_set s, unsigned k, unsigned n, quorvel_frame *f)
{
  long count = quorvel_anim_frames_num(s, k);
  const unsigned char *p;
  if (count < 0 || n >= (unsigned long)count)
    return 0;
  p = s.bytes + quorvel_anim_offset(s, k) + 2 + 4ul * n;
  f->delay = p[0];
  f->picture = p[1];
  f->position = p[2];
  f->box = p[3];
  return 1;
}

/*
 * Playing the animations.
 *
 * A quorvel_player is a few plain fields kept by the game, one per sprite;
 * the functions take the set each time, allocate nothing and keep nothing
 * else. Time is counted in ticks, whatever the game makes them (frames of
 * the display, usually).
 *
 *   quorvel_player p;
 *   quorvel_player_start(set, &p, 1, 0);   animation 1 from its frame 0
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
 * The cases the description language does not forbid:
 *  - A frame of delay 0 is shown for no tick: the player passes over it
 *    to the frame after it, and it is never the frame shown.
 *  - An animation without frames has nothing to show, and neither has a
 *    Next pair outside the set (an animation beyond the last one, or a
 *    frame beyond the frames of the animation it names): reaching one, the
 *    player stops. A stopped player keeps showing the last frame it
 *    showed; `left` is 0 and advancing changes nothing until the game
 *    starts an animation again. A set the reader rejects stops it the
 *    same way.
 *  - When no frame that follows has a delay (the frames form a loop of
 *    delays 0), the player stops in the same way instead of looking for
 *    one forever.
 * The work of one call is bounded by a few times the number of frames in
 * the set, however many ticks it is given: whole rounds of a loop of
 * animations are skipped by arithmetic.
 */
typedef struct {
  unsigned anim, frame; /* the frame shown: frame `frame` of animation `anim` */
  unsigned long left;   /* ticks it is still shown for; 0 once stopped */
  int shown;            /* 0 when there is no frame to show (a failed start) */
} quorvel_player;

/* Moves `*anim`, `*frame` to the frame that follows it: the next one of the
   animation or, after its last, the one its Next pair names. 0 when that
   frame is outside the set. */
static inline int quorvel_frame_after(quorvel_set s, unsigned *anim, unsigned *frame)
{
  long count = quorvel_anim_frames_num(s, *anim);
  unsigned a, f;
  if (count < 0)
    return 0;
  if (*frame + 1ul < (unsigned long)count) {
    *frame += 1;
    return 1;
  }
  if (!quorvel_anim_next(s, *anim, &a, &f))
    return 0;
  count = quorvel_anim_frames_num(s, a);
  if (count < 0 || f >= (unsigned long)count)
    return 0;
  *anim = a;
  *frame = f;
  return 1;
}

/* More than the number of frames the set can hold: a walk of this many
   steps from one frame to the one after it has gone round a loop. */
static inline unsigned long quorvel_steps_bound(quorvel_set s) { return s.size / 4 + 1; }

/* The ticks of one round of the loop through frame `frame` of animation
   `anim`, which must be on a loop: the sum of the delays met on the way
   from it back to it. */
static inline int quorvel_loop_ticks(quorvel_set s, unsigned anim, unsigned frame, unsigned long *ticks)
{
  unsigned long steps = 0;
  unsigned a = anim, n = frame;
  quorvel_frame f;
  *ticks = 0;
  do {
    if (++steps > quorvel_steps_bound(s) || !quorvel_frame_after(s, &a, &n) || !quorvel_anim_frame(s, a, n, &f))
      return 0;
    *ticks += f.delay;
  } while (a != anim || n != frame);
  return 1;
}

/* Shows frame `frame` of animation `anim` or, when its delay is 0, the
   first frame with a delay after it. 1 when a frame is shown; 0 when
   there is none (the frame is outside the set, or no frame with a delay
   follows it): the player is then stopped and shows nothing. */
static inline int quorvel_player_start(quorvel_set s, quorvel_player *p, unsigned anim, unsigned frame)
{
  unsigned long steps = 0;
  quorvel_frame f;
  p->anim = anim;
  p->frame = frame;
  p->left = 0;
  p->shown = 0;
  if (!quorvel_anim_frame(s, anim, frame, &f))
    return 0;
  while (f.delay == 0) {
    if (++steps == quorvel_steps_bound(s) || !quorvel_frame_after(s, &anim, &frame) ||
        !quorvel_anim_frame(s, anim, frame, &f))
      return 0;
  }
  p->anim = anim;
  p->frame = frame;
  p->left = f.delay;
  p->shown = 1;
  return 1;
}

/* Lets `ticks` ticks pass. 1 while the player plays; 0 once it has stopped
   (now or before). */
static inline int quorvel_player_advance(quorvel_set s, quorvel_player *p, unsigned long ticks)
{
  unsigned long steps = 0, loop, bound = quorvel_steps_bound(s);
  unsigned anim, frame;
  quorvel_frame f;
  if (p->left == 0)
    return 0;
  if (ticks < p->left) {
    p->left -= ticks;
    return 1;
  }
  ticks -= p->left;
  anim = p->anim;
  frame = p->frame;
  for (;;) {
    if (!quorvel_frame_after(s, &anim, &frame) || !quorvel_anim_frame(s, anim, frame, &f))
      break;
    if (f.delay > 0) {
      p->anim = anim;
      p->frame = frame;
      if (ticks < f.delay) {
        p->left = f.delay - ticks;
        return 1;
      }
      ticks -= f.delay;
    }
    if (++steps == bound) {
      /* On a loop by now: drop its whole rounds from what is left to play. */
      if (!quorvel_loop_ticks(s, anim, frame, &loop) || loop == 0)
        break; /* nothing on the loop is ever shown */
      ticks %= loop;
    }
  }
  p->left = 0;
  return 0;
}

/* The frame shown; 0 when there is none. */
static inline int quorvel_player_frame(quorvel_set s, const quorvel_player *p, quorvel_frame *f)
{
  return p->shown && quorvel_anim_frame(s, p->anim, p->frame, f);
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

#endif
