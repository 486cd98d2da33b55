/* SPDX-License-Identifier: Zlib */
/* The player's work per call, counted in steps (QUORVEL_PLAYER_STEP), on
   sets made to make it large: many positions and boxes, many animations
   without frames, long chains into long loops, loops of delays 0, a stop
   pair before an animation 255 that has a frame 255, tick counts up to
   ULONG_MAX. However many bytes the set has, a start must stay within
   F + 1 steps and an advance within 3 x F + 1 steps and the shifts of
   one modulo, F being the frames of the set; and each call must end
   where a plain walk ends that finds loops by remembering the frames it
   passed. Sets broken at random stay within a bound a little wider.
     play_bound            the checks
     play_bound --figure   the worst case instead, as "3 x frames + C" */
#include <limits.h>
#include <stdio.h>
#include <string.h>

static unsigned long steps;
#define QUORVEL_PLAYER_STEP() (steps++)
#include "quorvel/anim_set.h"
#include "set_writer.h"

#define CAPACITY 200000ul
static unsigned char buffer[CAPACITY];
static int failures;

/* The worst advance: the most steps beyond 3 x F. */
static long worst_over = LONG_MIN;
static unsigned long worst_steps, worst_frames;
static const char *worst_set = "";

/* The shifts and subtractions of one modulo of an unsigned long. */
#define MOD_STEPS (2 * sizeof(unsigned long) * CHAR_BIT)

/* The reference player: frame by frame, with no bound but what it has
   seen. */
typedef struct {
  unsigned anim, frame;
  unsigned long left;
  int shown;
} ref_player;
static unsigned char seen[CAPACITY / 4];
static unsigned long seen_ticks[CAPACITY / 4];

static int ref_after(quorvel_set s, unsigned *a, unsigned *f)
{
  long n = quorvel_anim_frames_num(s, *a);
  unsigned na, nf;
  if (n < 0)
    return 0;
  if (*f + 1l < n) {
    ++*f;
    return 1;
  }
  if (!quorvel_anim_next(s, *a, &na, &nf) || (na == 255 && nf == 255))
    return 0;
  n = quorvel_anim_frames_num(s, na);
  if (n < 0 || nf >= (unsigned long)n)
    return 0;
  *a = na;
  *f = nf;
  return 1;
}

static unsigned ref_delay(quorvel_set s, unsigned a, unsigned f)
{
  quorvel_frame fr;
  return quorvel_anim_frame(s, a, f, &fr) ? fr.delay : 0;
}

/* One number for each frame of a well formed set. */
static unsigned long ref_index(quorvel_set s, unsigned a, unsigned f)
{
  return ((unsigned long)quorvel_anim_offset(s, a) + 2 + 4ul * f) / 4;
}

static int ref_start(quorvel_set s, ref_player *r, unsigned a, unsigned f)
{
  quorvel_frame fr;
  r->anim = a;
  r->frame = f;
  r->left = 0;
  r->shown = 0;
  if (!quorvel_anim_frame(s, a, f, &fr))
    return 0;
  memset(seen, 0, sizeof seen);
  while (ref_delay(s, a, f) == 0) {
    seen[ref_index(s, a, f)] = 1;
    if (!ref_after(s, &a, &f) || seen[ref_index(s, a, f)])
      return 0;
  }
  r->anim = a;
  r->frame = f;
  r->left = ref_delay(s, a, f);
  r->shown = 1;
  return 1;
}

static int ref_advance(quorvel_set s, ref_player *r, unsigned long ticks)
{
  unsigned a, f, d;
  unsigned long i;
  int dropped = 0;
  if (r->left == 0)
    return 0;
  if (ticks < r->left) {
    r->left -= ticks;
    return 1;
  }
  ticks -= r->left;
  a = r->anim;
  f = r->frame;
  memset(seen, 0, sizeof seen);
  while (ref_after(s, &a, &f)) {
    d = ref_delay(s, a, f);
    if (d > 0) {
      r->anim = a;
      r->frame = f;
      if (ticks < d) {
        r->left = d - ticks;
        return 1;
      }
      ticks -= d;
    }
    if (!dropped) {
      i = ref_index(s, a, f);
      if (!seen[i]) {
        seen[i] = 1;
        seen_ticks[i] = ticks;
      } else if (seen_ticks[i] == ticks) {
        break; /* round and round without a tick */
      } else {
        ticks %= seen_ticks[i] - ticks;
        dropped = 1;
      }
    }
  }
  r->left = 0;
  return 0;
}

static void same(const char *set, const char *call, unsigned long ticks, quorvel_set s, const quorvel_player *p,
                 int rp, const ref_player *r, int rr)
{
  quorvel_frame fp = {0, 0, 0, 0}, fr = {0, 0, 0, 0};
  int sp = quorvel_player_frame(s, p, &fp), sr = r->shown && quorvel_anim_frame(s, r->anim, r->frame, &fr);
  if (rp != rr || p->left != r->left || sp != sr ||
      (sp && (p->anim != r->anim || p->frame != r->frame || fp.picture != fr.picture || fp.box != fr.box))) {
    printf("FAIL %s, %s %lu\n  expected: %u.%u, %lu left, returns %d%s\n  actual:   %u.%u, %lu left, returns %d%s\n",
           set, call, ticks, r->anim, r->frame, r->left, rr, sr ? "" : ", nothing shown", p->anim, p->frame,
           p->left, rp, sp ? "" : ", nothing shown");
    failures++;
  }
}

static void within(const char *set, const char *call, unsigned long ticks, unsigned long bound)
{
  if (steps > bound) {
    printf("FAIL %s, %s %lu: %lu steps, more than %lu\n", set, call, ticks, steps, bound);
    failures++;
  }
}

/* Plays set `w` from a few frames of a few animations, advancing by a
   list of tick counts twice each, against the reference. */
static void play_all(const char *set, const set_writer *w, int reference)
{
  static const unsigned long ticks[] = {1, 2, 3, 7, 255, 256, 1000, 4095, 65537, ULONG_MAX / 3, ULONG_MAX - 1, ULONG_MAX};
  quorvel_set s = quorvel_set_of(w->bytes, w->size);
  unsigned long frames = quorvel_frames_num(s), t, round;
  unsigned anims = quorvel_anims_num(s), anim[3], frame[3], i, j;
  long n;
  quorvel_player p;
  ref_player r;
  int rp, rr;
  anim[0] = 0;
  anim[1] = anims / 2;
  anim[2] = anims - 1;
  for (i = 0; i < 3; i++) {
    n = quorvel_anim_frames_num(s, anim[i]);
    frame[0] = 0;
    frame[1] = n > 0 ? (unsigned)n / 2 : 0;
    frame[2] = n > 0 ? (unsigned)n - 1 : 0;
    for (j = 0; j < 3; j++)
      for (t = 0; t < sizeof ticks / sizeof ticks[0]; t++) {
        steps = 0;
        rp = quorvel_player_start(s, &p, anim[i], frame[j]);
        within(set, "start", 0, frames + 1);
        if (reference) {
          rr = ref_start(s, &r, anim[i], frame[j]);
          same(set, "start", 0, s, &p, rp, &r, rr);
        }
        for (round = 0; round < 2; round++) {
          steps = 0;
          rp = quorvel_player_advance(s, &p, ticks[t]);
          within(set, "advance", ticks[t], 3 * frames + 1 + MOD_STEPS);
          if ((long)steps - 3 * (long)frames > worst_over) {
            worst_over = (long)steps - 3 * (long)frames;
            worst_steps = steps;
            worst_frames = frames;
            worst_set = set;
          }
          if (reference) {
            rr = ref_advance(s, &r, ticks[t]);
            same(set, "advance", ticks[t], s, &p, rp, &r, rr);
          }
        }
      }
  }
}

/* A set the compiler could write: the check accepts it and counts the
   frames written. */
static void well_formed(const char *set, const set_writer *w)
{
  quorvel_set s = quorvel_set_of(w->bytes, w->size);
  quorvel_set_problem why;
  if (!quorvel_set_check(s, &why) || quorvel_frames_num(s) != w->frames) {
    printf("FAIL %s: %s, %lu frames counted for %lu written\n", set, why.message, quorvel_frames_num(s), w->frames);
    failures++;
  }
}

/* Sets broken at random, each in a block of its own size (so that a
   sanitizer sees any read beyond it): whatever their bytes, the check, a
   start and long advances stay within the set and within the bound of a
   set the check rejects, 3 x F + 6 steps and the shifts of one modulo. */
static void broken_sets(void)
{
  static unsigned char small[256];
  static const unsigned long ticks[] = {1, 5, 1000, ULONG_MAX};
  unsigned long seed = 12345, round, size, i, frames;
  unsigned anims, k, n, changes;
  set_writer w;
  unsigned char *copy;
  quorvel_set s;
  quorvel_set_problem why;
  quorvel_player p;
  /* Three animations: delays of 0, a link into the middle of another, a
     stop pair. */
  set_begin(&w, small, sizeof small, 2, 2, 3);
  set_anim(&w, 1, 1);
  set_frame(&w, 2, 0, 0);
  set_frame(&w, 0, 1, 1);
  set_anim_end(&w);
  set_anim(&w, 2, 0);
  set_frame(&w, 1, 0, 1);
  set_frame(&w, 0, 0, 0);
  set_frame(&w, 3, 1, 0);
  set_anim_end(&w);
  set_anim(&w, QUORVEL_STOP, QUORVEL_STOP);
  set_frame(&w, 0, 0, 0);
  set_frame(&w, 4, 1, 1);
  set_anim_end(&w);
  for (round = 0; round < 20000; round++) {
    seed = seed * 6364136223846793005ul + 1442695040888963407ul;
    size = w.size - (seed >> 60 < 3 ? (seed >> 40) % w.size : 0);
    copy = (unsigned char *)malloc(size ? size : 1);
    memcpy(copy, w.bytes, size);
    for (changes = 1 + (unsigned)(seed >> 33) % 4; changes > 0; changes--) {
      seed = seed * 6364136223846793005ul + 1442695040888963407ul;
      if (size > 0)
        copy[(seed >> 20) % size] = (unsigned char)(seed >> 50 < 512 ? 255 : seed >> 56);
    }
    s = quorvel_set_of(copy, size);
    quorvel_set_check(s, &why);
    frames = quorvel_frames_num(s);
    anims = quorvel_anims_num(s);
    for (k = 0; k < anims && k < 4; k++)
      for (n = 0; n < 3; n++) {
        steps = 0;
        quorvel_player_start(s, &p, k, n);
        within("a broken set", "start", 0, frames + 1);
        for (i = 0; i < sizeof ticks / sizeof ticks[0]; i++) {
          steps = 0;
          quorvel_player_advance(s, &p, ticks[i]);
          within("a broken set", "advance", ticks[i], 3 * frames + 6 + MOD_STEPS);
        }
      }
    free(copy);
  }
}

/* One animation of `frames` frames, frame n of delay delay(n, frames),
   then Next 0 `next`. */
static void one_animation(set_writer *w, unsigned positions, unsigned boxes, unsigned long frames, unsigned next,
                          unsigned (*delay)(unsigned long n, unsigned long frames))
{
  unsigned long n;
  set_begin(w, buffer, CAPACITY, positions, boxes, 1);
  set_anim(w, 0, next);
  for (n = 0; n < frames; n++)
    set_frame(w, delay(n, frames), (unsigned)(n % positions), (unsigned)(n % boxes));
  set_anim_end(w);
}

static unsigned delay_1(unsigned long n, unsigned long frames) { return (void)n, (void)frames, 1; }
static unsigned delay_cycle(unsigned long n, unsigned long frames) { return (void)frames, (unsigned)(1 + n % 3); }
static unsigned delay_255(unsigned long n, unsigned long frames) { return (void)n, (void)frames, 255; }
static unsigned delay_first(unsigned long n, unsigned long frames) { return (void)frames, n == 0 ? 5 : 0; }
static unsigned delay_middle(unsigned long n, unsigned long frames) { return n == frames / 2 ? 3 : 0; }

int main(int argc, char **argv)
{
  set_writer w;
  unsigned k, n;
  unsigned long f;
  char name[64];
  quorvel_set_problem why;

  one_animation(&w, 1000, 7000, 1, 0, delay_1);
  well_formed("one frame, 1,000 positions, 7,000 boxes", &w);
  play_all("one frame, 1,000 positions, 7,000 boxes", &w, 1);

  for (f = 10; f <= 10000; f *= 10) {
    snprintf(name, sizeof name, "a loop of %lu frames after one", f);
    one_animation(&w, 1, 1, f, 1, delay_cycle);
    well_formed(name, &w);
    play_all(name, &w, 1);
  }
  one_animation(&w, 1, 1, 1000, 0, delay_255);
  well_formed("1,000 frames of delay 255 in a loop", &w);
  play_all("1,000 frames of delay 255 in a loop", &w, 1);
  one_animation(&w, 1, 1, 1000, 0, delay_middle);
  well_formed("1,000 frames of delay 0 but one", &w);
  play_all("1,000 frames of delay 0 but one", &w, 1);
  one_animation(&w, 1, 1, 1000, 1, delay_first);
  well_formed("one frame, then a loop of 999 frames of delay 0", &w);
  play_all("one frame, then a loop of 999 frames of delay 0", &w, 1);

  set_begin(&w, buffer, CAPACITY, 1, 1, 256);
  for (k = 0; k < 255; k++) {
    set_anim(&w, 255, 0);
    set_anim_end(&w);
  }
  set_anim(&w, 255, 0);
  set_frame(&w, 2, 0, 0);
  set_anim_end(&w);
  well_formed("255 animations without frames, then one frame", &w);
  play_all("255 animations without frames, then one frame", &w, 1);

  set_begin(&w, buffer, CAPACITY, 1, 1, 256);
  for (k = 0; k < 256; k++) {
    set_anim(&w, k < 255 ? k + 1 : 128, k < 255 ? 0 : 2);
    for (n = 0; n < 4; n++)
      set_frame(&w, n % 2 ? 0 : 2, 0, 0);
    set_anim_end(&w);
  }
  well_formed("256 animations in a chain into a loop", &w);
  play_all("256 animations in a chain into a loop", &w, 1);

  /* The stop pair is a stop even where animation 255 has a frame 255. */
  set_begin(&w, buffer, CAPACITY, 1, 1, 256);
  set_anim(&w, QUORVEL_STOP, QUORVEL_STOP);
  set_frame(&w, 1, 0, 0);
  set_frame(&w, 2, 0, 0);
  set_anim_end(&w);
  for (k = 1; k < 255; k++) {
    set_anim(&w, 0, 0);
    set_anim_end(&w);
  }
  set_anim(&w, 255, 0);
  for (n = 0; n < 256; n++)
    set_frame(&w, 1, 0, 0);
  set_anim_end(&w);
  well_formed("the stop pair, and an animation 255 of 256 frames", &w);
  play_all("the stop pair, and an animation 255 of 256 frames", &w, 1);

  /* Beyond 65,535 bytes: whole while every offset fits, and refused by
     the check once one wraps; played within the bound all the same. */
  one_animation(&w, 1, 1, 16400, 0, delay_cycle);
  well_formed("16,400 frames, 65,625 bytes", &w);
  play_all("16,400 frames, 65,625 bytes", &w, 1);
  one_animation(&w, 1, 8200, 3, 0, delay_1);
  if (quorvel_set_check(quorvel_set_of(w.bytes, w.size), &why) || why.rule != QUORVEL_SET_TOO_LARGE) {
    printf("FAIL 8,200 boxes, offsets wrapped: rule %d, not QUORVEL_SET_TOO_LARGE\n", why.rule);
    failures++;
  }
  play_all("8,200 boxes, offsets wrapped", &w, 0);

  broken_sets();

  if (argc > 1 && strcmp(argv[1], "--figure") == 0)
    printf("3 x frames + %ld\n", worst_over);
  else if (failures == 0)
    printf("every advance within 3 x frames + %ld steps (the most: %lu steps for %lu frames, on \"%s\")\n",
           worst_over, worst_steps, worst_frames, worst_set);
  return failures != 0;
}
