// SPDX-License-Identifier: Zlib
// Deterministic generators of descriptions: the same text for the same
// arguments.
//   generate_description(frames): a large valid description for the
//     benchmark and the growth test;
//   random_description(seed): descriptions of varied shape and size, most
//     of them valid, some mutated into invalid ones, for comparing two
//     executables.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// A small generator of pseudo-random numbers (a 64-bit linear congruential
// generator, high bits taken).
struct gen_rng {
  uint64_t state;
};

inline unsigned gen_next(gen_rng *r, unsigned n)
{
  r->state = r->state * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<unsigned>(r->state >> 33) % n;
}

// A number from lo to hi, both included.
inline int gen_between(gen_rng *r, int lo, int hi)
{
  return lo + static_cast<int>(gen_next(r, static_cast<unsigned>(hi - lo + 1)));
}

template <typename... T>
void gen_emit(std::string *out, const char *format, T... args)
{
  char line[256];
  int n = snprintf(line, sizeof line, format, args...);
  out->append(line, static_cast<size_t>(n));
}

// Text with nothing to format is appended as it is: no format string that
// is not a literal.
inline void gen_emit(std::string *out, const char *text) { out->append(text); }

inline const char *gen_space(gen_rng *r)
{
  static const char *const kinds[] = {" ", " ", " ", "  ", "\t", " \t "};
  return kinds[gen_next(r, 6)];
}

// Positions, bounding boxes (some with a mirror width), eight animations
// linked by Next, comments and varied white space. The first seven
// animations are short and the last holds the bulk of the frames, so every
// 16-bit offset stays in range however many frames there are.
inline std::string generate_description(long frames)
{
  gen_rng rng{0x9e3779b97f4a7c15ull};
  gen_rng *r = &rng;
  std::string out;
  const int anims = 8, short_frames = 16;
  long bulk = frames - (anims - 1) * short_frames;
  if (bulk < 0)
    bulk = 0;

  gen_emit(&out, "// Generated benchmark description: %ld frames\n\n", frames);
  gen_emit(&out, "Symbol bench\nPictureSizePixels 32 32\nPictureSizeBytes 512\nPictureBPP 4\n\n");
  // The numbers are drawn last to first, as the generator always has.
  for (int i = 0; i < 64; i++) {
    int y = static_cast<int>(gen_next(r, 64)) - 48;
    const char *s3 = gen_space(r);
    int x = static_cast<int>(gen_next(r, 64)) - 32;
    const char *s2 = gen_space(r), *s1 = gen_space(r);
    gen_emit(&out, "Position%s%d%s%d%s%d\n", s1, i, s2, x, s3, y);
  }
  gen_emit(&out, "\n");
  for (int i = 0; i < 32; i++) {
    int x1 = static_cast<int>(gen_next(r, 16)) - 12;
    int x2 = x1 + static_cast<int>(gen_next(r, 20));
    if (i % 4 == 3)
      gen_emit(&out, "BoundingBox %d %d %d %d 24\n", i, x1, x2, 16 + static_cast<int>(gen_next(r, 16)));
    else
      gen_emit(&out, "BoundingBox %d %d %d\n", i, x1, x2);
  }
  for (int a = 0; a < anims; a++) {
    long n = a < anims - 1 ? (frames < short_frames ? 0 : short_frames) : bulk;
    // The comment names the animation: one name each.
    gen_emit(&out, "\nAnimation %d // part %d\n  // %ld frames\n", a, a, n);
    for (long f = 0; f < n; f++) {
      if (f % 10 == 0)
        gen_emit(&out, "  // step %ld\n", f);
      unsigned picture = gen_next(r, 256), delay = 1 + gen_next(r, 30);
      switch (gen_next(r, 4)) {
      case 0: {
        const char *s2 = gen_space(r), *s1 = gen_space(r);
        gen_emit(&out, "  Frame%s%u%s%u\n", s1, picture, s2, delay);
        break;
      }
      case 1: {
        unsigned position = gen_next(r, 64);
        const char *s3 = gen_space(r), *s2 = gen_space(r), *s1 = gen_space(r);
        gen_emit(&out, "  Frame%s%u%s%u%s%u\n", s1, picture, s2, delay, s3, position);
        break;
      }
      case 2: {
        unsigned box = gen_next(r, 32);
        const char *s4 = gen_space(r);
        unsigned position = gen_next(r, 64);
        const char *s3 = gen_space(r), *s2 = gen_space(r), *s1 = gen_space(r);
        gen_emit(&out, "  Frame%s%u%s%u%s%u%s%u\n", s1, picture, s2, delay, s3, position, s4, box);
        break;
      }
      default: {  // two statements on one line, one running over two lines
        unsigned position = gen_next(r, 64), delay2 = 1 + gen_next(r, 30), picture2 = gen_next(r, 256);
        gen_emit(&out, "  Frame %u %u Frame %u\n    %u %u\n", picture, delay, picture2, delay2, position);
        f++;
        break;
      }
      }
    }
    gen_emit(&out, "  Next %d%s\n", (a + 1) % anims, a % 2 ? " 0" : "");
  }
  return out;
}

namespace gen_detail {

// A number for an argument: mostly small, sometimes at or past the edges of
// the fields (8, 16 and 32 bits), sometimes with leading zeros or a sign.
inline std::string number(gen_rng *r, int lo, int hi)
{
  static const char *const edges[] = {"0", "-1", "127", "128", "-128", "255", "256", "-129", "32767",
                                      "65535", "65536", "2147483647", "-2147483648", "007", "-0"};
  if (gen_next(r, 40) == 0)
    return edges[gen_next(r, sizeof edges / sizeof edges[0])];
  return std::to_string(gen_between(r, lo, hi));
}

// What stands between two words: white space, comments, line splices.
inline std::string gap(gen_rng *r)
{
  switch (gen_next(r, 24)) {
  case 0:
    return "\n  // a comment, with \"quotes\" and * / \\ inside\n";
  case 1:
    return "\r\n";
  case 2:
    return " \\\n ";
  case 3:
    return "\n\n\t";
  case 4:
  case 5:
  case 6:
    return "\n";
  default:
    return gen_space(r);
  }
}

// A few bytes that no statement expects.
inline std::string noise(gen_rng *r)
{
  static const char *const bits[] = {",", ";", "#", "*", "+", "-", "/", "\\", "\"", "\"ab\"", "\"\"", "x",
                                     "End", "Frame", "99999999999", "//", "\n", "" /* a NUL */,
                                     "\xff", "\xc3\xa9", "Symbol", "0x10", "\t", "\r"};
  std::string s = bits[gen_next(r, sizeof bits / sizeof bits[0])];
  if (s.empty())
    s.push_back('\0');
  return s;
}

// Changes a valid description into one that most likely is not: deleted,
// inserted, repeated or cut-off text.
inline void mutate(gen_rng *r, std::string *text)
{
  int changes = gen_between(r, 1, 3);
  for (int i = 0; i < changes && !text->empty(); i++) {
    size_t at = gen_next(r, static_cast<unsigned>(text->size()));
    size_t len = gen_next(r, 12);
    switch (gen_next(r, 6)) {
    case 0:
      text->erase(at, len);
      break;
    case 1:
      text->insert(at, noise(r));
      break;
    case 2:
      text->insert(at, text->substr(at, len * 4));
      break;
    case 3:
      text->resize(at);
      break;
    case 4: {
      // Appended, not "literal" + string: g++ 12 at -O3 sees an overlap
      // in that insert at the front that cannot happen.
      std::string spaced = " ";
      spaced += number(r, -300, 70000);
      spaced += ' ';
      text->insert(at, spaced);
      break;
    }
    default:
      if (gen_next(r, 8) == 0)  // one match too long to scan
        text->insert(at, std::string(16383, "a1 "[gen_next(r, 3)]));
      else
        text->insert(at, gap(r));
      break;
    }
  }
}

}  // namespace gen_detail

inline std::string random_description(uint64_t seed)
{
  using namespace gen_detail;
  gen_rng rng{seed * 0x9e3779b97f4a7c15ull + 12345};
  gen_rng *r = &rng;
  // Mostly small sets, some medium, a few large ones.
  unsigned scale = gen_next(r, 100);
  int most = scale < 75 ? 6 : scale < 95 ? 40 : 400;
  // Now and then a section is left empty.
  int positions = gen_between(r, gen_next(r, 30) == 0 ? 0 : 1, most);
  int boxes = gen_between(r, gen_next(r, 30) == 0 ? 0 : 1, most);
  int anims = gen_between(r, gen_next(r, 30) == 0 ? 0 : 1, scale < 95 ? most / 2 + 2 : 12);
  std::string out;
  auto word = [&](const std::string &w) {
    if (!out.empty())
      out += gap(r);
    out += w;
  };
  auto statement = [&](const char *keyword, int args, int lo, int hi) {
    word(keyword);
    for (int i = 0; i < args; i++)
      word(number(r, lo, hi));
  };

  if (gen_next(r, 6) == 0)
    word("// generated " + std::to_string(seed) + "\n");
  int w = gen_between(r, 1, 64), h = gen_between(r, 1, 64), bpp = 1 << gen_next(r, 4);
  for (int part = 0; part < 4; part++) {
    if (gen_next(r, 30) == 0)
      continue;  // a property missing
    switch ((part + static_cast<int>(seed)) % 4) {
    case 0:
      word("Symbol");
      word(gen_next(r, 40) == 0 ? "End" : "set_" + std::to_string(seed % 1000));
      break;
    case 1:
      word("PictureSizePixels");
      word(std::to_string(w));
      word(std::to_string(h));
      break;
    case 2:
      word("PictureSizeBytes");
      word(std::to_string(gen_next(r, 25) == 0 ? w * h : w * h * bpp / 8));
      break;
    default:
      word("PictureBPP");
      word(std::to_string(bpp));
      break;
    }
  }
  int frames_left = scale < 95 ? 200 : 4000;
  while (positions + boxes + anims > 0) {
    unsigned pick = gen_next(r, static_cast<unsigned>(positions + boxes + anims));
    if (pick < static_cast<unsigned>(positions)) {
      positions--;
      statement("Position", 3, -130, 130);
    } else if (pick < static_cast<unsigned>(positions + boxes)) {
      boxes--;
      statement("BoundingBox", gen_next(r, 3) == 0 ? 5 : 3, -40, 40);
    } else {
      anims--;
      statement("Animation", 1, 0, 20);
      int frames = gen_between(r, 0, frames_left < 30 ? frames_left : frames_left / 8);
      frames_left -= frames;
      for (int f = 0; f < frames; f++)
        statement("Frame", gen_between(r, 2, 4), 0, 260);
      if (gen_next(r, 3) != 0)
        statement("Next", gen_between(r, 1, 2), 0, 10);
      if (gen_next(r, 10) == 0)
        word("End");
    }
  }
  if (gen_next(r, 30) == 0)
    out.insert(gen_next(r, static_cast<unsigned>(out.size() + 1)), noise(r));
  out += gen_next(r, 8) == 0 ? "" : "\n";
  if (gen_next(r, 4) == 0)
    mutate(r, &out);
  return out;
}
