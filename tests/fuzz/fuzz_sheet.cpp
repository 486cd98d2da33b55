// SPDX-License-Identifier: Zlib
// libFuzzer target: a sprite sheet's JSON through the reader and the
// import, as quorvel-import and quorvel-set take it. Beyond the sanitizers'
// own findings, every run must end in one of two outcomes:
//   - a description that the compiler accepts;
//   - one line "t.json:LINE:COL: error: ..." whose line and column are
//     inside the text (or just past its end, where it ends too early);
// and every place the reader keeps for a later step's messages is inside
// the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "import.h"
#include "quorvel_api.h"
#include "sheet.h"
#include "steps.h"

namespace {

void check(bool ok, const char *what, const std::string &detail)
{
  if (!ok) {
    std::fprintf(stderr, "property violated: %s\n%.2000s\n", what, detail.c_str());
    std::abort();
  }
}

// The message is one line at a place of the text.
void check_message(const std::string &why, const std::string &text)
{
  check(!why.empty() && why.find('\n') == std::string::npos, "one line", why);
  unsigned line = 0, col = 0;
  int n = 0;
  check(std::sscanf(why.c_str(), "t.json:%u:%u: error: %n", &line, &col, &n) == 2 && n > 0, "FILE:LINE:COL: error:",
        why);
  size_t at = 0;
  for (unsigned l = 1; l < line; l++) {
    at = text.find('\n', at);
    check(at != std::string::npos, "a line of the text", why);
    at++;
  }
  size_t end = text.find('\n', at);
  size_t line_size = (end == std::string::npos ? text.size() : end) - at;
  check(col >= 1 && col - 1 <= line_size, "a column of the line", why);
}

void check_place(size_t at, size_t size, const char *what)
{
  check(at <= size, what, std::to_string(at) + " past " + std::to_string(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string text(reinterpret_cast<const char *>(data), size);
  quorvel_sheet s;
  std::string why;
  if (!quorvel_sheet_parse("t.json", text.data(), text.size(), &s, &why)) {
    check_message(why, text);
    return 0;
  }
  check(!s.frames.empty(), "a sheet read has frames", text);
  check_place(s.frames_at, size, "frames_at");
  check_place(s.tags_at, size, "tags_at");
  for (const quorvel_sheet_frame &f : s.frames) {
    for (size_t at : {f.at, f.frame_at, f.rotated_at, f.sprite_source_at, f.source_size_at, f.duration_at})
      check_place(at, size, "a frame's place");
    check(f.source_w >= 1 && f.source_h >= 1, "a picture of one pixel or more", f.path);
  }
  // Tags and keys may name frames the sheet lacks (the import's steps
  // judge them), never a range that runs backwards.
  for (const quorvel_sheet_tag &t : s.tags)
    check(t.from >= 0 && t.from <= t.to, "a tag from a frame to a later one", t.path);
  for (const quorvel_sheet_slice &sl : s.slices)
    for (const quorvel_sheet_slice_key &k : sl.keys)
      check(k.frame >= 0, "a key at a frame", k.path);

  // A packed sheet through its first sprite, as --sprite takes it.
  std::vector<quorvel_import_sprite> sprites = quorvel_import_sprites(s);
  quorvel_sheet one;
  if (!quorvel_import_choose(s, sprites.empty() ? "" : sprites[0].name, &one, &why)) {
    check_message(why, text);
    return 0;
  }
  quorvel_import_options o;
  o.file = "t.json";
  std::string description;
  std::vector<std::string> warnings;
  if (!quorvel_import_sheet(one, o, &description, &why, &warnings)) {
    check_message(why, text);
    return 0;
  }
  for (const std::string &w : warnings)
    check(w.find('\n') == std::string::npos && w.find(": warning: ") != std::string::npos, "a warning line", w);
  // Each picture's cut lies inside its frame's rectangle, and inside the
  // picture.
  quorvel_import_pictures pictures;
  check(quorvel_import_cut_pictures(one, &pictures, &why), "the pictures of an imported sheet cut", why);
  for (size_t i = 0; i < pictures.cuts.size(); i++) {
    const quorvel_import_cut &c = pictures.cuts[i];
    const quorvel_sheet_rect &r = one.frames[i].frame;
    check(c.sheet_x >= r.x && c.sheet_y >= r.y && (int64_t)c.sheet_x + c.w <= (int64_t)r.x + r.w &&
              (int64_t)c.sheet_y + c.h <= (int64_t)r.y + r.h && c.at_x >= 0 && c.at_y >= 0 &&
              c.at_x + c.w <= pictures.w && c.at_y + c.h <= pictures.h,
          "a cut inside its frame and its picture", one.frames[i].path);
  }
  quorvel_result r;
  quorvel_compile_text_with("t.a", description, 0, &r);
  check(r.status == 0, "an imported description compiles", r.err + "\n" + description);
  return 0;
}
