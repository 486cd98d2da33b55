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

#endif
