// A deterministic generator of large valid descriptions: the same text for
// the same number of frames.
//
// Positions, bounding boxes (some with a mirror width), eight animations
// linked by Next, comments and varied white space. The first seven
// animations are short and the last holds the bulk of the frames, so every
// 16-bit offset stays in range however many frames there are.
#pragma once

#include <cstdio>
#include <string>

namespace gen_detail {

inline unsigned long long state;

inline unsigned next(unsigned n)
{
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<unsigned>(state >> 33) % n;
}

inline const char *space()
{
  static const char *const kinds[] = {" ", " ", " ", "  ", "\t", " \t "};
  return kinds[next(6)];
}

}  // namespace gen_detail

inline std::string generate_description(long frames)
{
  gen_detail::state = 0x9e3779b97f4a7c15ull;
  std::string out;
  auto emit = [&out](const char *format, auto... args) {
    char line[256];
    int n = snprintf(line, sizeof line, format, args...);
    out.append(line, static_cast<size_t>(n));
  };
  const int anims = 8, short_frames = 16;
  long bulk = frames - (anims - 1) * short_frames;
  if (bulk < 0)
    bulk = 0;

  emit("// Generated benchmark description: %ld frames\n\n", frames);
  emit("Symbol bench\nPictureSizePixels 32 32\nPictureSizeBytes 512\nPictureBPP 4\n\n");
  for (int i = 0; i < 64; i++)
    emit("Position%s%d%s%d%s%d\n", gen_detail::space(), i, gen_detail::space(), static_cast<int>(gen_detail::next(64)) - 32, gen_detail::space(),
           static_cast<int>(gen_detail::next(64)) - 48);
  emit("\n");
  for (int i = 0; i < 32; i++) {
    int x1 = static_cast<int>(gen_detail::next(16)) - 12;
    int x2 = x1 + static_cast<int>(gen_detail::next(20));
    if (i % 4 == 3)
      emit("BoundingBox %d %d %d %d 24\n", i, x1, x2, 16 + static_cast<int>(gen_detail::next(16)));
    else
      emit("BoundingBox %d %d %d\n", i, x1, x2);
  }
  for (int a = 0; a < anims; a++) {
    long n = a < anims - 1 ? (frames < short_frames ? 0 : short_frames) : bulk;
    emit("\nAnimation %d // %ld frames\n", a, n);
    for (long f = 0; f < n; f++) {
      if (f % 10 == 0)
        emit("  // step %ld\n", f);
      unsigned picture = gen_detail::next(256), delay = 1 + gen_detail::next(30);
      switch (gen_detail::next(4)) {
      case 0:
        emit("  Frame%s%u%s%u\n", gen_detail::space(), picture, gen_detail::space(), delay);
        break;
      case 1:
        emit("  Frame%s%u%s%u%s%u\n", gen_detail::space(), picture, gen_detail::space(), delay, gen_detail::space(), gen_detail::next(64));
        break;
      case 2:
        emit("  Frame%s%u%s%u%s%u%s%u\n", gen_detail::space(), picture, gen_detail::space(), delay, gen_detail::space(), gen_detail::next(64), gen_detail::space(),
               gen_detail::next(32));
        break;
      default:  // two statements on one line, one running over two lines
        emit("  Frame %u %u Frame %u\n    %u %u\n", picture, delay, gen_detail::next(256), 1 + gen_detail::next(30), gen_detail::next(64));
        f++;
        break;
      }
    }
    emit("  Next %d%s\n", (a + 1) % anims, a % 2 ? " 0" : "");
  }
  return out;
}
