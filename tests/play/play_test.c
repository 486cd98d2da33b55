/* Plays generated sets through the player of quorvel/anim_set.h, tick by
   tick, against sequences worked out by hand from the descriptions. */
typedef unsigned char u8;

#include "hero_set.c"
#include "links_set.c"
#include "mirror_set.c"
#include "walker_set.c"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "quorvel/anim_set.h"

static int failures;

static void fail(const char *what, const char *expected, const char *actual)
{
  printf("FAIL %s\n  expected: %s\n  actual:   %s\n", what, expected, actual);
  failures++;
}

/* The player's state as "ANIM.FRAME", "stop ANIM.FRAME" once stopped, or
   "none" with nothing to show. */
static void state_text(quorvel_set s, const quorvel_player *p, char *out, size_t size)
{
  quorvel_frame f;
  if (!quorvel_player_frame(s, p, &f))
    snprintf(out, size, "none");
  else
    snprintf(out, size, "%s%u.%u", quorvel_player_playing(p) ? "" : "stop ", p->anim, p->frame);
}

/* Starts animation `anim` at `frame` and advances one tick at a time; the
   states seen at ticks 0 to `ticks` - 1, as runs "STATE xCOUNT". */
static void play(const char *what, quorvel_set s, unsigned anim, unsigned frame, unsigned ticks,
                 const char *expected)
{
  quorvel_player p;
  char seen[1024] = "", state[64], last[64] = "";
  unsigned t, run = 0;
  size_t len;
  quorvel_player_start(s, &p, anim, frame);
  for (t = 0; t <= ticks; t++) {
    if (t < ticks)
      state_text(s, &p, state, sizeof state);
    if (t == ticks || (run > 0 && strcmp(state, last) != 0)) {
      len = strlen(seen);
      snprintf(seen + len, sizeof seen - len, "%s%s x%u", len ? ", " : "", last, run);
      run = 0;
    }
    strcpy(last, state);
    run++;
    quorvel_player_advance(s, &p, 1);
  }
  if (strcmp(seen, expected) != 0)
    fail(what, expected, seen);
}

/* One advance by `ticks` must end where `ticks` advances by one end. */
static void leap(const char *what, quorvel_set s, unsigned anim, unsigned frame, unsigned long ticks,
                 unsigned long single)
{
  quorvel_player one, many;
  char a[64], b[64];
  unsigned long t;
  int r1 = 1, r2;
  quorvel_player_start(s, &one, anim, frame);
  quorvel_player_start(s, &many, anim, frame);
  for (t = 0; t < single; t++)
    r1 = quorvel_player_advance(s, &one, 1);
  r2 = quorvel_player_advance(s, &many, ticks);
  if (single == 0)
    r1 = quorvel_player_playing(&one);
  state_text(s, &one, a, sizeof a);
  state_text(s, &many, b, sizeof b);
  if (strcmp(a, b) != 0 || one.left != many.left || r1 != r2) {
    char x[96], y[96];
    snprintf(x, sizeof x, "%s, %lu left, returns %d", a, one.left, r1);
    snprintf(y, sizeof y, "%s, %lu left, returns %d", b, many.left, r2);
    fail(what, x, y);
  }
}

static void expect(const char *what, int ok)
{
  if (!ok) {
    printf("FAIL %s\n", what);
    failures++;
  }
}

int main(void)
{
  quorvel_set hero = quorvel_set_of(hero_set, sizeof hero_set);
  quorvel_set walker = quorvel_set_of(walker_set, sizeof walker_set);
  quorvel_set mirror = quorvel_set_of(crab_set, sizeof crab_set);
  quorvel_set links = quorvel_set_of(links_set, sizeof links_set);
  quorvel_player p;
  quorvel_frame f;
  quorvel_box b;
  int x, y;
  unsigned k, n;
  unsigned long t;

  /* The examples. */
  play("hero 0: three frames of 6, then again", hero, 0, 0, 26, "0.0 x6, 0.1 x6, 0.2 x6, 0.0 x6, 0.1 x2");
  play("hero 1: one frame that holds on itself", hero, 1, 0, 25, "1.0 x25");
  play("hero 0 from its last frame", hero, 0, 2, 8, "0.2 x6, 0.0 x2");
  play("walker 1: start walking, into the walk loop (another animation)", walker, 1, 0, 40,
       "1.0 x4, 1.1 x4, 2.0 x6, 2.1 x6, 2.2 x6, 2.3 x6, 2.0 x6, 2.1 x2");
  play("walker 3: stop, then stand", walker, 3, 0, 40, "3.0 x4, 0.0 x36");
  play("mirror 0", mirror, 0, 0, 30, "0.0 x8, 0.1 x8, 0.2 x8, 0.0 x6");

  /* What the frame shown says, and the values it leads to. */
  quorvel_player_start(hero, &p, 0, 0);
  expect("hero 0.0: picture 0, position 0 at -16 -32, box 0",
         quorvel_player_frame(hero, &p, &f) && f.picture == 0 && f.delay == 6 &&
             quorvel_player_position(hero, &p, &x, &y) && x == -16 && y == -32 &&
             quorvel_player_box(hero, &p, &b) && b.left == -128 && b.right == 112 &&
             b.mirrored_left == 384 && b.mirrored_right == 624);
  quorvel_player_advance(hero, &p, 12);
  expect("hero 0.2 after 12 ticks: picture 2, position 1 at 0 0, box 1 mirrored against 16",
         p.anim == 0 && p.frame == 2 && p.left == 6 && quorvel_player_frame(hero, &p, &f) &&
             f.picture == 2 && quorvel_player_position(hero, &p, &x, &y) && x == 0 && y == 0 &&
             quorvel_player_box(hero, &p, &b) && b.left == -64 && b.right == 48 &&
             b.mirrored_left == 192 && b.mirrored_right == 304);
  quorvel_player_start(mirror, &p, 0, 1);
  expect("mirror 0.1: box 1 from 0 to 11, mirrored 20 to 31",
         quorvel_player_box(mirror, &p, &b) && b.left == 0 && b.right == 176 && b.mirrored_left == 320 &&
             b.mirrored_right == 496);

  /* Links to a later frame, and the edges. */
  play("links 0: intro, then animation 1 from its third frame", links, 0, 0, 14,
       "0.0 x2, 0.1 x1, 1.2 x2, 1.1 x1, 1.2 x2, 1.1 x1, 1.2 x2, 1.1 x1, 1.2 x2");
  play("links 1: a loop back to its second frame", links, 1, 0, 12, "1.0 x3, 1.1 x1, 1.2 x2, 1.1 x1, 1.2 x2, 1.1 x1, 1.2 x2");
  play("links 2: frames of delay 0 are never shown", links, 2, 0, 7, "2.1 x7");
  play("links 2 started at a frame of delay 0 at its end", links, 2, 2, 3, "2.1 x3");
  play("links 3: Next to a missing animation stops on the last frame", links, 3, 0, 5, "3.0 x2, stop 3.0 x3");
  play("links 4: Next to a missing frame stops", links, 4, 0, 3, "4.0 x1, stop 4.0 x2");
  play("links 5: an animation without frames shows nothing", links, 5, 0, 3, "none x3");
  play("links 6: Next to an animation without frames stops", links, 6, 0, 3, "6.0 x1, stop 6.0 x2");
  play("links 7: a loop of delays 0 shows nothing", links, 7, 0, 3, "none x3");
  play("links 8: into a loop of delays 0 stops", links, 8, 0, 5, "8.0 x3, stop 8.0 x2");
  play("links: an animation beyond the set", links, 10, 0, 2, "none x2");
  play("links: a frame beyond the animation", links, 0, 2, 2, "none x2");

  expect("a failed start: not playing, nothing shown, advancing does nothing",
         !quorvel_player_start(links, &p, 5, 0) && !quorvel_player_playing(&p) &&
             !quorvel_player_advance(links, &p, 1) && !quorvel_player_frame(links, &p, &f) &&
             !quorvel_player_position(links, &p, &x, &y) && !quorvel_player_box(links, &p, &b));
  quorvel_player_start(links, &p, 3, 0);
  expect("a stop: advance returns 0 and the last frame stays readable",
         quorvel_player_advance(links, &p, 1) && !quorvel_player_advance(links, &p, 1) && p.left == 0 &&
             quorvel_player_frame(links, &p, &f) && f.picture == 8 && !quorvel_player_advance(links, &p, 1000));
  quorvel_player_start(links, &p, 9, 0);
  expect("links 9: position and box indices beyond the set are not read",
         quorvel_player_frame(links, &p, &f) && f.position == 2 && f.box == 2 &&
             !quorvel_player_position(links, &p, &x, &y) && !quorvel_player_box(links, &p, &b));
  expect("a truncated set: the last animation no longer reads, the first still plays",
         !quorvel_player_start(quorvel_set_of(hero_set, sizeof hero_set - 1), &p, 1, 0) &&
             quorvel_player_start(quorvel_set_of(hero_set, sizeof hero_set - 1), &p, 0, 0));
  expect("an empty set", !quorvel_player_start(quorvel_set_of(hero_set, 0), &p, 0, 0));

  /* A long advance skips whole rounds and ends where single ticks end. */
  for (t = 0; t <= 60; t++) {
    char what[64];
    for (k = 0; k <= 10; k++)
      for (n = 0; n < 3; n++) {
        snprintf(what, sizeof what, "links %u.%u advanced by %lu at once", k, n, t);
        leap(what, links, k, n, t, t);
      }
    snprintf(what, sizeof what, "walker 1 advanced by %lu at once", t);
    leap(what, walker, 1, 0, t, t);
  }
  leap("walker 1 advanced by ULONG_MAX", walker, 1, 0, ULONG_MAX, 8 + (ULONG_MAX - 8) % 24);
  leap("walker 0 advanced by ULONG_MAX", walker, 0, 0, ULONG_MAX, ULONG_MAX % 30);
  leap("links 0 advanced by ULONG_MAX", links, 0, 0, ULONG_MAX, 3 + (ULONG_MAX - 3) % 3);
  leap("links 2 advanced by ULONG_MAX", links, 2, 0, ULONG_MAX, ULONG_MAX % 2);
  leap("links 8 advanced by ULONG_MAX", links, 8, 0, ULONG_MAX, 3);

  if (failures == 0)
    printf("every sequence plays as worked out\n");
  return failures != 0;
}
