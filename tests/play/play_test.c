/* SPDX-License-Identifier: Zlib */
/* Plays generated sets through the player of quorvel/anim_set.h, tick by
   tick, against sequences worked out by hand from the descriptions; and
   checks sets, whole and broken one rule at a time. */
typedef unsigned char u8;

#include "hero_set.c"
#include "links_set.c"
#include "mirror_set.c"
#include "walker_set.c"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "quorvel/anim_set.h"

/* Shared by every check below. A failed check adds to it and the run goes on, so one run reports
   all failures; main turns a count other than 0 into exit status 1. */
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
  /* Asked before p->anim and p->frame are used: a player whose start failed has no frame and reads
     "none", while a stopped one still has its last frame and gets the "stop " prefix. */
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
  /* The result is ignored on purpose: a failed start has to show up as "none" in the sequence, as
     in "none x3" for links 5. */
  quorvel_player_start(s, &p, anim, frame);
  /* One round more than `ticks`: the last round looks at no new state and only writes out the run
     still open. */
  for (t = 0; t <= ticks; t++) {
    if (t < ticks)
      state_text(s, &p, state, sizeof state);
    /* `run > 0` keeps the first state from closing a run that never began, as `last` is still
       empty then. */
    if (t == ticks || (run > 0 && strcmp(state, last) != 0)) {
      len = strlen(seen);
      /* Appends behind what is there. Text that does not fit is cut off, so a sequence beyond
         1,023 characters could not match; `seen` has to grow with longer expectations. */
      snprintf(seen + len, sizeof seen - len, "%s%s x%u", len ? ", " : "", last, run);
      run = 0;
    }
    strcpy(last, state);
    run++;
    /* Comes after the look, so the state at tick 0 is the one straight after the start. A frame of
       delay 6 is thus seen at ticks 0 to 5 and counts as x6. */
    quorvel_player_advance(s, &p, 1);
  }
  if (strcmp(seen, expected) != 0)
    fail(what, expected, seen);
}

/* One advance by `ticks` must end where `ticks` advances by one end. */
static void leap(const char *what, quorvel_set s, unsigned anim, unsigned frame, unsigned long ticks,
                 unsigned long single)
{
  /* Two players on the same set and start frame: `one` takes `single` steps of 1, `many` takes
     `ticks` at once. The two numbers differ where `ticks` is too large to step through; the caller
     then passes a smaller `single` that ends in the same place. */
  quorvel_player one, many;
  char a[64], b[64];
  unsigned long t;
  int r1 = 1, r2;
  quorvel_player_start(s, &one, anim, frame);
  quorvel_player_start(s, &many, anim, frame);
  for (t = 0; t < single; t++)
    r1 = quorvel_player_advance(s, &one, 1);
  r2 = quorvel_player_advance(s, &many, ticks);
  /* Without a single tick there is no return value to compare, so an advance by 0 is held to
     whether the player is playing. */
  if (single == 0)
    r1 = quorvel_player_playing(&one);
  state_text(s, &one, a, sizeof a);
  state_text(s, &many, b, sizeof b);
  /* The ticks left are compared as well, since the text does not show them: two players on the
     same frame with different ticks left would part later. */
  if (strcmp(a, b) != 0 || one.left != many.left || r1 != r2) {
    char x[96], y[96];
    snprintf(x, sizeof x, "%s, %lu left, returns %d", a, one.left, r1);
    snprintf(y, sizeof y, "%s, %lu left, returns %d", b, many.left, r2);
    fail(what, x, y);
  }
}

/* `ok` is worked out before the call, so player calls written into it have already run, left to
   right up to the first that fails. Their order is the order of play. */
static void expect(const char *what, int ok)
{
  if (!ok) {
    printf("FAIL %s\n", what);
    failures++;
  }
}

/* Each rule of quorvel_set_check broken in a copy of hero's set (see
   examples/hero.a: positions at 14, boxes at 18, animation 0 at 34 with
   its 0 at 48, animation 1 at 49), and where the check says it is. */
static void check_sets(quorvel_set hero, quorvel_set walker, quorvel_set mirror, quorvel_set links)
{
  static const struct {
    const char *what;
    unsigned long cut;   /* bytes taken off the end */
    int at[2], to[2];    /* bytes changed, -1 for none */
    /* The expected report. `anim` and `frame` are QUORVEL_NONE where the problem belongs to no
       single animation or frame. */
    int rule;
    unsigned anim, frame;
  } cases[] = {
      {"the set as written", 0, {-1, -1}, {0, 0}, QUORVEL_SET_OK, QUORVEL_NONE, QUORVEL_NONE},
      {"shorter than the header", 47, {-1, -1}, {0, 0}, QUORVEL_SET_HEADER, QUORVEL_NONE, QUORVEL_NONE},
      {"no animation in the table", 0, {4, -1}, {10, 0}, QUORVEL_SET_TABLE, QUORVEL_NONE, QUORVEL_NONE},
      {"a table of an odd size", 0, {4, -1}, {15, 0}, QUORVEL_SET_TABLE, QUORVEL_NONE, QUORVEL_NONE},
      {"the positions beyond the set", 0, {4, 5}, {14, 1}, QUORVEL_SET_TABLE, QUORVEL_NONE, QUORVEL_NONE},
      {"the boxes not right after the positions", 0, {8, -1}, {20, 0}, QUORVEL_SET_POSITIONS, QUORVEL_NONE,
       QUORVEL_NONE},
      {"one position more than there is room for", 0, {2, -1}, {3, 0}, QUORVEL_SET_POSITIONS, QUORVEL_NONE,
       QUORVEL_NONE},
      {"the first animation not right after the boxes", 0, {10, -1}, {35, 0}, QUORVEL_SET_BOXES, 0, QUORVEL_NONE},
      {"a record of a length no number of frames has", 0, {12, -1}, {48, 0}, QUORVEL_SET_RECORD, 0, QUORVEL_NONE},
      {"records out of order", 0, {12, -1}, {30, 0}, QUORVEL_SET_RECORD, 0, QUORVEL_NONE},
      {"the last record cut short", 1, {-1, -1}, {0, 0}, QUORVEL_SET_RECORD, 1, QUORVEL_NONE},
      {"frames not followed by a 0", 0, {48, -1}, {7, 0}, QUORVEL_SET_END, 0, QUORVEL_NONE},
      {"a position the set does not have", 0, {42, -1}, {2, 0}, QUORVEL_SET_POSITION, 0, 1},
      {"a box the set does not have", 0, {47, -1}, {2, 0}, QUORVEL_SET_BOX, 0, 2},
      {"the last frame's box beyond", 0, {54, -1}, {200, 0}, QUORVEL_SET_BOX, 1, 0},
      {"Next to an animation the set does not have", 0, {49, -1}, {2, 0}, QUORVEL_SET_NEXT, 1, QUORVEL_NONE},
      {"Next to a frame the animation does not have", 0, {50, -1}, {1, 0}, QUORVEL_SET_NEXT, 1, QUORVEL_NONE},
      {"Next 255 0 is not the stop pair", 0, {49, 50}, {255, 0}, QUORVEL_SET_NEXT, 1, QUORVEL_NONE},
      {"Next 0 255 is not the stop pair", 0, {34, 35}, {0, 255}, QUORVEL_SET_NEXT, 0, QUORVEL_NONE},
      {"the stop pair", 0, {49, 50}, {255, 255}, QUORVEL_SET_OK, QUORVEL_NONE, QUORVEL_NONE},
  };
  /* Has to hold all of hero's set: animation 1 starts at 49 and takes 2 bytes of Next, 4 of its
     one frame and the 0, which makes 56. */
  unsigned char bytes[64];
  quorvel_set_problem why;
  size_t i, j;
  char x[128], y[256];
  for (i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    /* A fresh copy for each case, so that changes do not add up and only one rule is broken at a
       time. */
    memcpy(bytes, hero.bytes, hero.size);
    for (j = 0; j < 2; j++)
      if (cases[i].at[j] >= 0)
        bytes[cases[i].at[j]] = (unsigned char)cases[i].to[j];
    /* Cleared so that a rule or message left by the case before cannot pass for this one's. */
    why.rule = -1;
    why.message = NULL;
    /* The result is compared with 1 or 0, so the check has to return exactly 1 for a good set, not
       just any value but 0. */
    if (quorvel_set_check(quorvel_set_of(bytes, hero.size - cases[i].cut), &why) !=
            (cases[i].rule == QUORVEL_SET_OK) ||
        why.rule != cases[i].rule || why.anim != cases[i].anim || why.frame != cases[i].frame ||
        why.message == NULL || why.message[0] == '\0') {
      snprintf(x, sizeof x, "rule %d at %d.%d", cases[i].rule, (int)cases[i].anim, (int)cases[i].frame);
      snprintf(y, sizeof y, "rule %d at %d.%d: %s", why.rule, (int)why.anim, (int)why.frame,
               why.message ? why.message : "(no message)");
      fail(cases[i].what, x, y);
    }
  }
  expect("the examples are well formed", quorvel_set_check(walker, NULL) && quorvel_set_check(mirror, NULL));
  /* Animation 4's Next and the indices in animation 9 are wrong too, so this also holds the check
     to reporting the earliest animation at fault. */
  expect("links: the first Next outside the set is animation 3's",
         !quorvel_set_check(links, &why) && why.rule == QUORVEL_SET_NEXT && why.anim == 3);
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
  /* A start in the middle gives the frame its full delay of 6. */
  play("hero 0 from its last frame", hero, 0, 2, 8, "0.2 x6, 0.0 x2");
  /* 8 ticks of lead-in and 24 for one round of the loop leave 8 of the 40: 2.0 for 6 and 2.1 for
     2. */
  play("walker 1: start walking, into the walk loop (another animation)", walker, 1, 0, 40,
       "1.0 x4, 1.1 x4, 2.0 x6, 2.1 x6, 2.2 x6, 2.3 x6, 2.0 x6, 2.1 x2");
  play("walker 3: stop, then stand", walker, 3, 0, 40, "3.0 x4, 0.0 x36");
  play("mirror 0", mirror, 0, 0, 30, "0.0 x8, 0.1 x8, 0.2 x8, 0.0 x6");

  /* What the frame shown says, and the values it leads to. */
  quorvel_player_start(hero, &p, 0, 0);
  /* Box edges are in sixteenths. Mirroring takes each from 31 x 16 = 496 and swaps the sides: 496
     - 336 = 160 on the left, 496 - 96 = 400 on the right. */
  expect("hero 0.0: picture 0, position 0 at -16 -32, box 0",
         quorvel_player_frame(hero, &p, &f) && f.picture == 0 && f.delay == 6 &&
             quorvel_player_position(hero, &p, &x, &y) && x == -16 && y == -32 &&
             quorvel_player_box(hero, &p, &b) && b.left == 96 && b.right == 336 &&
             b.mirrored_left == 160 && b.mirrored_right == 400);
  /* Goes on from the start above: 6 ticks for frame 0 and 6 for frame 1 end exactly at the
     beginning of frame 2, with all its 6 left. */
  quorvel_player_advance(hero, &p, 12);
  /* Here the edges are taken from 15 x 16 = 240: 240 - 144 = 96 and 240 - 32 = 208. */
  expect("hero 0.2 after 12 ticks: picture 2, position 1 at 0 0, box 1 mirrored against 16",
         p.anim == 0 && p.frame == 2 && p.left == 6 && quorvel_player_frame(hero, &p, &f) &&
             f.picture == 2 && quorvel_player_position(hero, &p, &x, &y) && x == 0 && y == 0 &&
             quorvel_player_box(hero, &p, &b) && b.left == 32 && b.right == 144 &&
             b.mirrored_left == 96 && b.mirrored_right == 208);
  quorvel_player_start(mirror, &p, 0, 1);
  expect("mirror 0.1: box 1 from 0 to 11, mirrored 20 to 31",
         quorvel_player_box(mirror, &p, &b) && b.left == 0 && b.right == 176 && b.mirrored_left == 320 &&
             b.mirrored_right == 496);

  /* Links to a later frame, and the edges. */
  play("links 0: intro, then animation 1 from its third frame", links, 0, 0, 14,
       "0.0 x2, 0.1 x1, 1.2 x2, 1.1 x1, 1.2 x2, 1.1 x1, 1.2 x2, 1.1 x1, 1.2 x2");
  play("links 1: a loop back to its second frame", links, 1, 0, 12, "1.0 x3, 1.1 x1, 1.2 x2, 1.1 x1, 1.2 x2, 1.1 x1, 1.2 x2");
  /* The start passes over 2.0, and each round comes back to 2.1 through frames of delay 0. The
     rounds look alike to `play`, so they merge into one run. */
  play("links 2: frames of delay 0 are never shown", links, 2, 0, 7, "2.1 x7");
  play("links 2 started at a frame of delay 0 at its end", links, 2, 2, 3, "2.1 x3");
  play("links 3: Next to a missing animation stops on the last frame", links, 3, 0, 5, "3.0 x2, stop 3.0 x3");
  play("links 4: Next to a missing frame stops", links, 4, 0, 3, "4.0 x1, stop 4.0 x2");
  play("links 5: an animation without frames shows nothing", links, 5, 0, 3, "none x3");
  play("links 6: Next to an animation without frames stops", links, 6, 0, 3, "6.0 x1, stop 6.0 x2");
  play("links 7: a loop of delays 0 shows nothing", links, 7, 0, 3, "none x3");
  play("links 8: into a loop of delays 0 stops", links, 8, 0, 5, "8.0 x3, stop 8.0 x2");
  play("links 10: the stop pair ends a one-shot on its last frame", links, 10, 0, 6, "10.0 x2, 10.1 x1, stop 10.1 x3");
  /* The player stays on the last frame that had a delay; it does not move on to the one of delay
     0. */
  play("links 11: a one-shot whose last frame has delay 0 ends on the frame before", links, 11, 0, 4,
       "11.0 x2, stop 11.0 x2");
  play("links: an animation beyond the set", links, 12, 0, 2, "none x2");
  play("links: a frame beyond the animation", links, 0, 2, 2, "none x2");

  expect("a failed start: not playing, nothing shown, advancing does nothing",
         !quorvel_player_start(links, &p, 5, 0) && !quorvel_player_playing(&p) &&
             !quorvel_player_advance(links, &p, 1) && !quorvel_player_frame(links, &p, &f) &&
             !quorvel_player_position(links, &p, &x, &y) && !quorvel_player_box(links, &p, &b));
  quorvel_player_start(links, &p, 3, 0);
  /* The frame lasts 2 ticks: the first advance leaves 1 and returns 1, the second uses it up and
     finds nowhere to go. */
  expect("a stop: advance returns 0 and the last frame stays readable",
         quorvel_player_advance(links, &p, 1) && !quorvel_player_advance(links, &p, 1) && p.left == 0 &&
             quorvel_player_frame(links, &p, &f) && f.picture == 8 && !quorvel_player_advance(links, &p, 1000));
  quorvel_player_start(links, &p, 10, 0);
  /* Delays 2 and 1 make the third advance the one that ends it. Further ticks change nothing; only
     a new start sets the player going again. */
  expect("a one-shot: advance says when it has ended, the last frame stays, a new start plays again",
         quorvel_player_advance(links, &p, 1) && quorvel_player_advance(links, &p, 1) &&
             !quorvel_player_advance(links, &p, 1) && !quorvel_player_playing(&p) && p.left == 0 &&
             quorvel_player_frame(links, &p, &f) && f.picture == 16 && !quorvel_player_advance(links, &p, 1000) &&
             p.anim == 10 && p.frame == 1 && quorvel_player_start(links, &p, 10, 0) &&
             quorvel_player_playing(&p) && quorvel_player_frame(links, &p, &f) && f.picture == 15);
  /* Reading the stop pair succeeds like any other Next, so a caller has to compare both values
     itself. */
  expect("links 10 ends with the stop pair",
         quorvel_anim_next(links, 10, &k, &n) && k == QUORVEL_STOP && n == QUORVEL_STOP);
  /* Both are read and written by quorvel_frame_after: they name the last frame here and must be
     unchanged when no frame follows. */
  k = 10;
  n = 1;
  expect("the stop pair: no frame follows the last of links 10, for the frame walk either",
         !quorvel_frame_after(links, &k, &n) && k == 10 && n == 1);
  quorvel_player_start(links, &p, 9, 0);
  expect("links 9: position and box indices beyond the set are not read",
         quorvel_player_frame(links, &p, &f) && f.position == 2 && f.box == 2 &&
             !quorvel_player_position(links, &p, &x, &y) && !quorvel_player_box(links, &p, &b));
  /* The byte cut off is the 0 that closes animation 1; animation 0, at 34 to 48, is still whole. */
  expect("a truncated set: the last animation no longer reads, the first still plays",
         !quorvel_player_start(quorvel_set_of(hero_set, sizeof hero_set - 1), &p, 1, 0) &&
             quorvel_player_start(quorvel_set_of(hero_set, sizeof hero_set - 1), &p, 0, 0));
  expect("an empty set", !quorvel_player_start(quorvel_set_of(hero_set, 0), &p, 0, 0));

  /* A long advance skips whole rounds and ends where single ticks end. */
  for (t = 0; t <= 60; t++) {
    char what[64];
    /* Goes beyond the set on purpose: animation 12 and some of the frames do not exist, and failed
       starts must agree too. */
    for (k = 0; k <= 12; k++)
      for (n = 0; n < 3; n++) {
        snprintf(what, sizeof what, "links %u.%u advanced by %lu at once", k, n, t);
        leap(what, links, k, n, t, t);
      }
    snprintf(what, sizeof what, "walker 1 advanced by %lu at once", t);
    leap(what, walker, 1, 0, t, t);
  }
  /* 8 ticks of lead-in, then rounds of 24. With an unsigned long of 32 or 64 bits the remainder is
     7, so 15 single ticks do: 2.1 with 5 left. */
  leap("walker 1 advanced by ULONG_MAX", walker, 1, 0, ULONG_MAX, 8 + (ULONG_MAX - 8) % 24);
  leap("walker 0 advanced by ULONG_MAX", walker, 0, 0, ULONG_MAX, ULONG_MAX % 30);
  /* 3 ticks of intro, then rounds of 3 that begin at 1.2. ULONG_MAX is a multiple of 3 at 32 and
     64 bits, so the end is 1.2 with 2 left. */
  leap("links 0 advanced by ULONG_MAX", links, 0, 0, ULONG_MAX, 3 + (ULONG_MAX - 3) % 3);
  leap("links 2 advanced by ULONG_MAX", links, 2, 0, ULONG_MAX, ULONG_MAX % 2);
  /* The third tick is the one that stops the player, so both sides return 0 and later ticks make
     no difference. */
  leap("links 8 advanced by ULONG_MAX", links, 8, 0, ULONG_MAX, 3);
  leap("links 10 (a one-shot) advanced by ULONG_MAX", links, 10, 0, ULONG_MAX, 3);

  check_sets(hero, walker, mirror, links);

  if (failures == 0)
    printf("every sequence plays as worked out\n");
  return failures != 0;
}
