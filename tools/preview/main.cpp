// SPDX-License-Identifier: Zlib
// quorvel-preview: the animations of a description drawn as the game plays
// them, into a folder of GIFs, a contact sheet and a page that shows both.
//
//   quorvel-preview [options] --out DIR DESCRIPTION.a
//
// The description is compiled once, in process; the GIFs follow the
// reader's own player over the array's bytes, so what they show is what
// the game shows. Everything is drawn in memory first and each file is
// then written through a temporary renamed into place: a failed run leaves
// no file half written under its name.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "memory.h"
#include "messages.h"
#include "options.h"
#include "output_file.h"
#include "paths.h"
#include "png_read.h"
#include "preview.h"
#include "quorvel_api.h"
#include "quorvel_version.h"
#include "workers.h"

#ifdef QUORVEL_PREVIEW_ATLAS
#include "sheet.h"
#endif
#ifdef QUORVEL_PREVIEW_IMPORTS
#include "import.h"
#include "steps.h"
#endif
#ifdef QUORVEL_PREVIEW_DEVICE
#include "picture_options.h"
#include "pictures.h"
#endif

namespace {

// The most pixels a frame or the contact sheet may have: 256 MiB and
// 1 GiB of RGBA. Beyond that a preview is not worth the memory.
constexpr long long max_canvas_pixels = 1ll << 26;
constexpr long long max_sheet_pixels = 1ll << 28;
// The most pixels of all the GIFs' frames together, a few seconds' work.
constexpr long long max_gif_pixels = 1ll << 28;

const option_entry own_options[] = {
    {"out", 0, "DIR", "the folder to write into (required)"},
    {"sheet", 0, "SHEET.png", "the pictures: a grid of PictureSizePixels cells,\nnumbered row by row from 0"},
    {"atlas", 0, "SHEET.json",
     "the pictures' rectangles from a sprite-sheet JSON;\n"
     "the PNG is its meta.image, or --sheet\n"
     "(without either: numbered placeholders)"},
    {"scale", 0, "N", "each pixel as N x N (1 to 32; default 1)"},
    {"tick-rate", 0, "HZ", "the game's ticks a second (1 to 1000; default 60)"},
    {"no-boxes", 0, nullptr, "leave out the bounding boxes' edges"},
    {"no-origin", 0, nullptr, "leave out the mark at the sprite's origin"},
    {"boxes-from", 0, "WHERE",
     "picture (default): box columns counted from the\n"
     "picture's left edge; origin: from the sprite's\n"
     "origin"},
    {"max-gif-frames", 0, "N", "at most N frames a GIF (default 2000; fewer when\nthe frames are large)"},
    {"max-sheet-frames", 0, "N", "at most N frames a row of the sheet (default 100)"},
    {"stamp", 0, "FILE",
     "write FILE after every successful run and remove it\n"
     "on failure, for build tools that compare times"},
    {"depfile", 0, "FILE",
     "write the files the run read, for the build\n"
     "(Make syntax; its rule names the stamp, else\n"
     "DIR/index.html)"},
    {"sprite", 0, "NAME",
     "of a sheet that packs several sprites (frames named\n"
     "NAME_TAG:N) or whose layers were exported apart (frames\n"
     "named T (NAME) N.png or T (NAME) #TAG N.png), the one to\n"
     "draw: its frames counted from 0, as quorvel-import\n"
     "--sprite counts them"},
    {"device", 0, nullptr,
     "draw the sheet's pictures as the device shows them:\n"
     "converted as quorvel-pictures converts them, then\n"
     "decoded back (at the description's PictureBPP and\n"
     "bgr15 unless given below);\n"
     "the options below, quorvel-pictures' own, imply it"},
};
enum {
  opt_out,
  opt_sheet,
  opt_atlas,
  opt_scale,
  opt_tick_rate,
  opt_no_boxes,
  opt_no_origin,
  opt_boxes_from,
  opt_max_gif_frames,
  opt_max_sheet_frames,
  opt_stamp,
  opt_depfile,
  opt_sprite,
  opt_device,
  opt_conversion,  // then quorvel-pictures' conversion options, where the build has them
};

// The conversion's options are quorvel-pictures' table itself, so that one
// command line means the same pictures in both programs.
constexpr size_t n_own_options = sizeof own_options / sizeof own_options[0];
#ifdef QUORVEL_PREVIEW_DEVICE
constexpr size_t n_options = n_own_options + pic_n_conversion_options;
#else
constexpr size_t n_options = n_own_options;
#endif
option_entry option_table[n_options];

void fill_options()
{
  for (size_t i = 0; i < n_own_options; i++)
    option_table[i] = own_options[i];
#ifdef QUORVEL_PREVIEW_DEVICE
  for (size_t i = 0; i < pic_n_conversion_options; i++)
    option_table[n_own_options + i] = pic_conversion_options[i];
#endif
}

const option_program program = {
    "quorvel-preview", QUORVEL_VERSION_STRING, "[options] --out DIR DESCRIPTION.a",
    "Draws the animations of DESCRIPTION as the game's player shows them and\n"
    "writes into DIR (created if needed), for Symbol NAME:\n"
    "  NAME_anim<k>.gif  animation k from its first frame, for one cycle of\n"
    "                    the player: looping when it comes back to a frame\n"
    "                    shown before, played once when the player stops\n"
    "  NAME_sheet.png    a row per animation: each frame with its number,\n"
    "                    delay, picture and box, the Next pair at the end\n"
    "  index.html        every GIF beside its row of the sheet\n"
    "\n"
    "DESCRIPTION may also be a sprite sheet's JSON (NAME.json), imported first\n"
    "as quorvel-import does with its default options; its pictures are then\n"
    "the sheet's own, unless --sheet or --atlas gives others.\n",
    option_table, n_options,
    "Exit status: 0 when the files are written; the compiler's status (1 or 2)\n"
    "when it rejects the description; 1 for a sheet that cannot be used or a\n"
    "file that cannot be written; 2 for a wrong command line (one line naming\n"
    "the problem, then \"Try 'quorvel-preview --help'.\") or too little memory\n"
    "(\"Out of memory!\").\n"};

const char *stamp_file;    // --stamp: removed when the run fails
const char *depfile_file;  // --depfile: likewise

[[noreturn]] void preview_exit(int status)
{
  if (status != 0 && stamp_file != nullptr)
    std::remove(stamp_file);
  if (status != 0 && depfile_file != nullptr)
    std::remove(depfile_file);
  fflush(stdout);
  fflush(stderr);
  exit(status);
}

// A grid sheet is read on a thread of its own while the steps that need
// its pictures wait for theirs, a band of cells at a time (grid_read);
// until it is read to its end, what the run says is held, so that a sheet
// found unreadable late says only that, as it would have read first.
struct grid_read;
grid_read *reading;
std::string held;
void settle();

void say(const std::string &s)
{
  if (reading != nullptr)
    held += s;
  else
    fwrite(s.data(), 1, s.size(), stderr);
}

[[noreturn]] void usage_error(const option_reader &r, const std::string &why)
{
  say(option_usage_error(r, why));
  preview_exit(2);
}

// One line naming the file, status 1. A library that failed for want of
// memory (libpng, giflib: malloc left ENOMEM) ends as our own allocations
// do.
[[noreturn]] void fail(const std::string &file, const std::string &why)
{
  tool_out_of_memory_if_enomem();
  settle();
  say(message_at(file, 0, 0, message_error, why));
  preview_exit(1);
}

// A file that cannot be made or written: its name and the system's reason.
[[noreturn]] void fail_file(const char *verb, const std::string &file, int err)
{
  message_say(message_cannot("quorvel-preview", verb, file, err));
  preview_exit(1);
}

// Reads a plain decimal number from `lo` to `hi`, both included. `*v` is written only on success,
// so a caller must not read it after false.
bool parse_number(const char *s, unsigned long lo, unsigned long hi, unsigned long *v)
{
  // strtoul would skip leading blanks and accept a sign, and it negates modulo the type's range:
  // with a 64-bit unsigned long, "-18446744073709551615" would come out as 1. Asking for a digit
  // first rules that out, and the empty string with it.
  if (*s < '0' || *s > '9')
    return false;
  // strtoul reports overflow only through errno and does not clear it on success, so an old value
  // would look like a failure.
  errno = 0;
  char *end = nullptr;
  unsigned long n = strtoul(s, &end, 10);
  // `end` must have reached the terminator: "12x" stops at the x and is refused.
  if (errno != 0 || *end != '\0' || n < lo || n > hi)
    return false;
  *v = n;
  return true;
}

struct options {
  const char *description = nullptr;
  const char *out = nullptr;
  const char *sheet = nullptr;
  const char *atlas = nullptr;
  const char *sprite = nullptr;  // of a packed sheet
  const char *stamp = nullptr;
  const char *depfile = nullptr;
  std::string image;  // the PNG an atlas named, as read
  unsigned long tick_rate = 60;
  unsigned long max_gif_frames = 2000;
  unsigned long max_sheet_frames = 100;
  pv_options draw;
  bool device = false;  // the pictures converted and decoded back
  bool bpp_given = false;  // else the description's PictureBPP, as quorvel-pictures takes it
#ifdef QUORVEL_PREVIEW_DEVICE
  pic_options pictures;
#endif
};

options parse(int argc, char **argv)
{
  options o;
  fill_options();
  option_reader r = option_start(&program, argc, argv);
  option_item it;
  while (option_next(&r, &it)) {
    auto count = [&](unsigned long lo, unsigned long hi) {
      unsigned long n;
      if (!parse_number(it.value, lo, hi, &n))
        usage_error(r, option_bad_value(it.spelled,
                                        "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi),
                                        it.value));
      return n;
    };
    switch (it.what) {
    case option_help:
      fputs(option_help_text(program).c_str(), stdout);
      preview_exit(0);
    case option_version:
      fputs(option_version_text(program).c_str(), stdout);
      preview_exit(0);
    case option_problem:
      usage_error(r, it.problem);
    case option_operand:
      if (o.description != nullptr)
        usage_error(r, option_extra_operand(it.value));
      o.description = it.value;
      break;
    case opt_out:
      o.out = it.value;
      break;
    case opt_sheet:
      o.sheet = it.value;
      break;
    case opt_stamp:
      o.stamp = it.value;
      break;
    case opt_depfile:
      o.depfile = it.value;
      break;
    case opt_atlas:
      o.atlas = it.value;
      break;
    case opt_scale:
      o.draw.scale = static_cast<int>(count(1, 32));
      break;
    case opt_tick_rate:
      o.tick_rate = count(1, 1000);
      break;
    case opt_max_gif_frames:
      o.max_gif_frames = count(1, 1000000);
      break;
    case opt_max_sheet_frames:
      o.max_sheet_frames = count(1, 100000);
      break;
    case opt_no_boxes:
      o.draw.boxes = false;
      break;
    case opt_no_origin:
      o.draw.origin = false;
      break;
    case opt_boxes_from: {
      std::string w = it.value;
      if (w != "origin" && w != "picture")
        usage_error(r, option_bad_value(it.spelled, "origin or picture", w));
      o.draw.boxes_from_picture = w == "picture";
      break;
    }
    case opt_sprite:
      o.sprite = it.value;
      break;
    case opt_device:
      o.device = true;
#ifndef QUORVEL_PREVIEW_DEVICE
      usage_error(r, std::string(it.spelled) + ": this quorvel-preview was built without quorvel-pictures");
#endif
      break;
    default:
#ifdef QUORVEL_PREVIEW_DEVICE
      if (it.what >= opt_conversion && it.what < opt_conversion + static_cast<int>(pic_n_conversion_options)) {
        std::string problem;
        if (!pic_option_take(static_cast<size_t>(it.what - opt_conversion), it, &o.pictures, &problem))
          usage_error(r, problem);
        o.device = true;
        o.bpp_given = o.bpp_given || it.what == opt_conversion + static_cast<int>(pic_opt_bpp);
      }
#endif
      break;
    }
  }
  if (o.description == nullptr)
    usage_error(r, option_missing_operand("DESCRIPTION.a"));
#ifdef QUORVEL_PREVIEW_DEVICE
  if (std::string bad = pic_format_problem(o.pictures); o.device && !bad.empty())
    usage_error(r, bad);
#endif
  if (o.out == nullptr)
    usage_error(r, "missing option '--out DIR'");
  return o;
}

std::string file_name(const std::string &path) { return std::string(path_split(path).name); }

std::string size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

#ifdef QUORVEL_PREVIEW_DEVICE
// The pictures as the device shows them: the sheet's frames converted as
// quorvel-pictures converts them, each decoded back through its code.
pv_pictures device_pictures(const pic_frames &frames, const options &o, const quorvel_result &r)
{
  int pw = static_cast<int>(r.picture_width), ph = static_cast<int>(r.picture_height);
  if (frames.w != pw || frames.h != ph)
    fail(frames.file, "--device: the sheet's pictures are " + std::to_string(frames.w) + "x" + std::to_string(frames.h) +
                          ", the description's " + std::to_string(pw) + "x" + std::to_string(ph));
  std::vector<std::vector<quorvel_png_rgba>> shown;
  std::string why;
  if (!pic_device_frames(frames, o.pictures, &shown, &why)) {
    say(why + "\n");
    preview_exit(1);
  }
  std::vector<bool> named = pv_named_pictures(r);
  pv_pictures pics;
  pics.have_sheet = true;
  pics.count = shown.size();
  pics.cells.resize(std::min(shown.size(), pv_max_pictures));
  static_assert(sizeof(pv_rgba) == sizeof(quorvel_png_rgba));
  for (size_t n = 0; n < pics.cells.size(); n++)
    if (named[n] && shown[n].size() == static_cast<size_t>(pw) * static_cast<size_t>(ph)) {
      pics.cells[n] = pv_blank(pw, ph);
      memcpy(pics.cells[n].px.data(), shown[n].data(), shown[n].size() * sizeof(pv_rgba));
    }
  return pics;
}
#endif

// The conversion takes every picture of the sheet, not only those named.
constexpr size_t most_device_cells = 65536;

pv_pictures load_grid(const char *path, const quorvel_result &r, const options &o)
{
  quorvel_png sheet;
  std::string why;
  if (!quorvel_png_read(path, &sheet, &why))
    fail(path, why);
  int pw = static_cast<int>(r.picture_width), ph = static_cast<int>(r.picture_height);
  if (pw == 0 || ph == 0)
    fail(path, "the pictures are " + size_text(pw, ph) + " pixels: no cell to cut");
  if (sheet.w < pw || sheet.h < ph)
    fail(path, "the sheet is " + size_text(sheet.w, sheet.h) + " pixels, smaller than one " + size_text(pw, ph) +
                   " picture");
  if (sheet.w % pw != 0 || sheet.h % ph != 0)
    fail(path, "the sheet is " + size_text(sheet.w, sheet.h) + " pixels, not a whole number of " + size_text(pw, ph) +
                   " pictures");
#ifdef QUORVEL_PREVIEW_DEVICE
  if (o.device) {
    size_t cells = static_cast<size_t>(sheet.w / pw) * static_cast<size_t>(sheet.h / ph);
    if (cells > most_device_cells)
      fail(path, "--device converts every picture of the sheet, and it has " + std::to_string(cells) + " (at most " +
                     std::to_string(most_device_cells) + ")");
    pic_frames frames;
    if (!pic_cut_grid(sheet, path, pw, ph, &frames, &why)) {
      say(why + "\n");
      preview_exit(1);
    }
    return device_pictures(frames, o, r);
  }
#else
  (void)o;
#endif
  return pv_cut_grid(sheet, pw, ph, pv_named_pictures(r));
}

struct grid_read {
  std::string path, bytes;
  quorvel_png_reading rd;
  quorvel_png sheet;
  int pw, ph;
  std::vector<bool> named;
  pv_pictures *pics;
  // The bands cut so far; -1 once the sheet is found unreadable.
  std::atomic<int> bands{0};
  // The bands whose named cells have their memory, taken on a thread of
  // its own ahead of the reading: what the system does to hand out fresh
  // memory costs as much as copying the pictures in.
  std::atomic<int> allocated{0};
  pv_thread allocator;
  // The bands that hold named pictures: the rows below them need only be
  // found sound, which a thread of its own does while they are read.
  int needed;
  bool checking = false;
  std::atomic<int> rest{0};  // 1 once the rows are found sound, -1 if not
  pv_thread checker;
  bool ok = true, out_of_memory = false;  // errno is each thread's own
  std::string why;
  bool started = false;  // set before any other thread looks
  pv_thread thread;
};

void allocate_grid(grid_read *g)
{
  int bands = g->sheet.h / g->ph;
  for (int b = 0; b < bands; b++) {
    pv_make_grid_band(g->sheet.w, g->pw, g->ph, g->named, b, g->pics);
    g->allocated.store(b + 1, std::memory_order_release);
    g->allocated.notify_all();
  }
}

void check_grid(grid_read *g)
{
  g->rest.store(quorvel_png_rows_sound(g->bytes.data(), g->bytes.size()) ? 1 : -1, std::memory_order_release);
  g->rest.notify_all();
}

// The rest found wanting: libpng reads the whole file afresh, its sum
// checked, to tell whether and why it fails (the pictures are in already).
// Records of its own: the other threads read the sheet's size meanwhile.
bool read_again(grid_read *g)
{
  quorvel_png_finish(&g->rd);
  quorvel_png_reading rd;
  quorvel_png sheet;
  bool ok = quorvel_png_begin(g->bytes.data(), g->bytes.size(), &rd, &sheet, &g->why);
  while (ok && rd.rows < sheet.h)
    ok = quorvel_png_next_band(&rd, &sheet, g->ph, &g->why);
  quorvel_png_finish(&rd);
  return ok;
}

void read_grid(grid_read *g)
{
  int bands = g->sheet.h / g->ph;
  // Read only down to the named pictures, the rows need no sum: the check
  // takes it over them all.
  if (g->checking)
    quorvel_png_skip_sum(&g->rd);
  for (int b = 0; b < bands; b++) {
    if (b == g->needed && g->checking) {
      g->rest.wait(0, std::memory_order_acquire);
      if (g->rest.load(std::memory_order_acquire) < 0 && !read_again(g)) {
        g->ok = false;
        g->out_of_memory = errno == ENOMEM;
        g->bands.store(-1, std::memory_order_release);
      } else {
        g->bands.store(bands, std::memory_order_release);  // no named picture is left to cut
      }
      g->bands.notify_all();
      break;
    }
    for (int now; (now = g->allocated.load(std::memory_order_acquire)) <= b;)
      g->allocated.wait(now, std::memory_order_acquire);
    if (g->rd.rows >= (b + 1) * g->ph) {  // read whole
      pv_cut_grid_band(g->sheet, g->rd.first, g->pw, g->ph, g->named, b, g->pics);
    } else {
      // A row at a time, which stays in the cache on its way to the cells.
      for (int y = b * g->ph; g->ok && y < (b + 1) * g->ph; y++) {
        g->ok = quorvel_png_next_band(&g->rd, &g->sheet, 1, &g->why);
        if (g->ok)
          pv_copy_grid_row(g->sheet, y, g->pw, g->ph, g->named, g->pics);
      }
    }
    if (!g->ok) {
      g->out_of_memory = errno == ENOMEM;
      g->bands.store(-1, std::memory_order_release);
      g->bands.notify_all();
      break;
    }
    g->bands.store(b + 1, std::memory_order_release);
    g->bands.notify_all();
  }
  quorvel_png_finish(&g->rd);
}

// The sheet read to its end: its failure, else what was held.
void settle()
{
  grid_read *g = reading;
  if (g == nullptr)
    return;
  pv_join(&g->thread);
  pv_join(&g->allocator);
  pv_join(&g->checker);
  reading = nullptr;
  if (!g->ok) {
    held.clear();
    if (g->out_of_memory)
      tool_out_of_memory();
    fail(g->path, g->why);
  }
  say(held);
  held.clear();
}

// Returns once the pictures up to `picture` are cut (those the sheet has:
// the others are placeholders); at once for a sheet read first. False when
// the sheet turns out unreadable, for settle to tell.
bool wait_for_picture(const grid_read *g, size_t picture)
{
  if (!g->started || g->pics->cells.empty())
    return true;
  int band = pv_grid_band_of(g->sheet.w, g->pw, std::min(picture, g->pics->cells.size() - 1));
  for (int now; (now = g->bands.load(std::memory_order_acquire)) <= band;) {
    if (now < 0)
      return false;
    g->bands.wait(now, std::memory_order_acquire);
  }
  return true;
}

// The sheet's size checked, then its rows read on a thread while the run
// goes on: `*pics` gets the named cells band by band.
void start_grid(const char *path, const quorvel_result &r, grid_read *g, pv_pictures *pics)
{
  std::string why;
  g->path = path;
  if (!quorvel_png_load(path, &g->bytes, &why) || !quorvel_png_begin(g->bytes.data(), g->bytes.size(), &g->rd, &g->sheet, &why))
    fail(path, why);
  const quorvel_png &sheet = g->sheet;
  int pw = static_cast<int>(r.picture_width), ph = static_cast<int>(r.picture_height);
  std::string bad;
  if (pw == 0 || ph == 0)
    bad = "the pictures are " + size_text(pw, ph) + " pixels: no cell to cut";
  else if (sheet.w < pw || sheet.h < ph)
    bad = "the sheet is " + size_text(sheet.w, sheet.h) + " pixels, smaller than one " + size_text(pw, ph) + " picture";
  else if (sheet.w % pw != 0 || sheet.h % ph != 0)
    bad = "the sheet is " + size_text(sheet.w, sheet.h) + " pixels, not a whole number of " + size_text(pw, ph) +
          " pictures";
  if (!bad.empty()) {
    quorvel_png_finish(&g->rd);
    fail(path, bad);
  }
  g->pw = pw;
  g->ph = ph;
  g->named = pv_named_pictures(r);
  *pics = pv_grid_pictures(sheet.w, sheet.h, pw, ph);
  g->pics = pics;
  g->started = true;
  reading = g;
  g->needed = 0;
  for (size_t n = 0; n < pics->cells.size(); n++)
    if (g->named[n])
      g->needed = pv_grid_band_of(sheet.w, pw, n) + 1;
  g->checking = g->needed < sheet.h / ph && g->rd.png != nullptr;
  if (g->checking)
    pv_start<grid_read, check_grid>(&g->checker, g);
  pv_start<grid_read, allocate_grid>(&g->allocator, g);
  pv_start<grid_read, read_grid>(&g->thread, g);
}

#ifdef QUORVEL_PREVIEW_ATLAS
bool file_exists(const std::string &path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG;
}

// The PNG a JSON names: as written, else its file name beside the JSON.
std::string atlas_image(const char *json, const std::string &image)
{
  if (image.empty())
    fail(json, "meta.image names no PNG; give it with --sheet");
  std::vector<std::string> ways = pv_image_candidates(json, image);
  for (const std::string &w : ways)
    if (file_exists(w))
      return w;
  std::string where = ways.size() > 1 ? "neither at " + path_shown(ways[0]) + " nor at " +
                                           path_shown(ways[1])
                                     : "not at " + path_shown(ways[0]);
  fail(json, "meta.image: \"" + path_shown(image) + "\" is " + where + "; give the sheet with --sheet");
}
#endif

pv_pictures load_atlas(const char *json, const char *png, const quorvel_result &r, options &o)
{
#ifndef QUORVEL_PREVIEW_ATLAS
  (void)png;
  (void)r;
  (void)o;
  fail(json, "this quorvel-preview reads no sprite-sheet JSON (built without nlohmann-json): give the pictures with --sheet");
  return {};
#else
  quorvel_sheet s;
  std::string why;
  if (!quorvel_sheet_read(json, &s, &why)) {
    say(why + "\n");
    preview_exit(1);
  }
  // One sprite of a packed sheet: its frames, counted from 0, are the
  // pictures, as the import numbers them.
  if (o.sprite != nullptr) {
#ifdef QUORVEL_PREVIEW_IMPORTS
    quorvel_sheet one;
    if (!quorvel_import_choose(s, o.sprite, &one, &why)) {
      say(why + "\n");
      preview_exit(1);
    }
    s = std::move(one);
#else
    fail(json, "this quorvel-preview cannot choose a sprite (built without quorvel-import)");
#endif
  }
  std::string image = png != nullptr ? std::string(png) : atlas_image(json, s.image);
  o.image = image;
  quorvel_png sheet;
  if (!quorvel_png_read(image.c_str(), &sheet, &why))
    fail(image, why);
  std::vector<pv_atlas_cell> cells;
  for (size_t i = 0; i < s.frames.size(); i++) {
    const quorvel_sheet_frame &f = s.frames[i];
    std::string at = f.path.empty() ? "frames[" + std::to_string(i) + "]" : f.path;
    // Said at the value in the JSON, as the reader says its own.
    if (f.rotated) {
      say(quorvel_sheet_error(s, f.rotated_at, at + ".rotated",
                              "rotated frames are not supported; export the sheet without rotation") +
          "\n");
      preview_exit(1);
    }
    if (!pv_rect_inside(f.frame.x, f.frame.y, f.frame.w, f.frame.h, sheet.w, sheet.h)) {
      say(quorvel_sheet_error(s, f.frame_at, at + ".frame",
                              "the rectangle " + std::to_string(f.frame.x) + "," + std::to_string(f.frame.y) + " " +
                                  size_text(f.frame.w, f.frame.h) + " is not inside the " +
                                  size_text(sheet.w, sheet.h) + " sheet " + path_shown(image)) +
          "\n");
      preview_exit(1);
    }
    // The picture's pixels as the import and the pictures cut them:
    // spriteSourceSize's size in the middle of a frame drawn larger
    // (padding, extruded edges), where spriteSourceSize puts them in the
    // picture (a trimmed frame).
    const quorvel_sheet_rect &in = f.sprite_source;
    int w = in.w > 0 ? std::min(in.w, f.frame.w) : f.frame.w, h = in.h > 0 ? std::min(in.h, f.frame.h) : f.frame.h;
    cells.push_back({f.frame.x + (f.frame.w - w) / 2, f.frame.y + (f.frame.h - h) / 2, w, h, in.x, in.y});
  }
#ifdef QUORVEL_PREVIEW_DEVICE
  if (o.device) {
    pic_frames frames;
    if (!pic_cut_atlas(s, json, sheet, image, &frames, &why)) {
      say(why + "\n");
      preview_exit(1);
    }
    return device_pictures(frames, o, r);
  }
#else
  (void)o;
#endif
  return pv_cut_atlas(sheet, cells, static_cast<int>(r.picture_width), static_cast<int>(r.picture_height),
                      pv_named_pictures(r));
#endif
}

// Where each Frame statement is, in the order of the frames.
std::vector<quorvel_place> frame_places(const quorvel_result &r)
{
  size_t n = 0;
  const quorvel_statement_info *table = quorvel_statement_table(&n);
  int frame_keyword = -1;
  for (size_t i = 0; i < n; i++)
    if (strcmp(table[i].keyword, "Frame") == 0)
      frame_keyword = static_cast<int>(i);
  std::vector<quorvel_place> places;
  for (const quorvel_statement &s : r.statements)
    if (s.keyword == frame_keyword)
      places.push_back(s.n_args == 0 ? s.place : s.args[0].place);
  return places;
}

// Once for the run: the first frame whose picture the sheet lacks.
void warn_missing(const options &o, const quorvel_result &r, const pv_pictures &pics, bool placed)
{
  if (!pics.have_sheet)
    return;
  std::vector<quorvel_place> places = frame_places(r);
  size_t i = 0, frames = 0, first = 0;
  unsigned picture = 0;
  for (const quorvel_anim_fact &a : r.anims)
    for (const quorvel_frame_fact &f : a.frames) {
      if (f.picture >= pics.count) {
        if (frames++ == 0) {
          first = i;
          picture = f.picture;
        }
      }
      i++;
    }
  if (frames == 0)
    return;
  // An imported sheet's lines are those of the text it gave, not its own.
  bool at = placed && places.size() == i;
  const char *from = o.atlas != nullptr ? o.atlas : o.sheet;
  std::string more = frames > 1 ? " (" + std::to_string(frames) + " frames in all)" : "";
  say(message_at(o.description, at ? static_cast<uint64_t>(places[first].line) : 0,
                 at ? static_cast<uint64_t>(places[first].column) : 0, message_warning,
                 "picture " + std::to_string(picture) + " is beyond the " + std::to_string(pics.count) +
                     " pictures of " + path_shown(from) + ": drawn as a marked placeholder" + more));
}

// Fit for text and for attributes in double quotes. An apostrophe is left as it is, so the result
// must not go inside single quotes.
std::string html_escape(const std::string &s)
{
  std::string e;
  for (char c : s) {
    switch (c) {
    case '&': e += "&amp;"; break;
    case '<': e += "&lt;"; break;
    case '>': e += "&gt;"; break;
    case '"': e += "&quot;"; break;
    default: e += c;
    }
  }
  return e;
}

// The names in the page are the files beside it, escaped for an attribute.
std::string url_escape(const std::string &s)
{
  static const char hex[] = "0123456789ABCDEF";
  std::string e;
  // Read as unsigned, so that a byte from 0x80 up gives table indexes of 0 to 15 below and not
  // negative ones: 0xC3 becomes "%C3", a space "%20".
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.') {
      e += static_cast<char>(c);
    } else {
      e += '%';
      e += hex[c >> 4];
      e += hex[c & 15];
    }
  }
  return e;
}

// 90 ticks at 60 a second give "1.500 s". `hz` must not be 0, which parse() ensures.
std::string seconds(unsigned long long ticks, unsigned long hz)
{
  char buf[64];
  snprintf(buf, sizeof buf, "%.3f s", static_cast<double>(ticks) / static_cast<double>(hz));
  return buf;
}

struct anim_out {
  std::string gif_name;
  int gif_w, gif_h;
  pv_walk walk;
  unsigned long long ticks;  // of the frames in the GIF
};

std::string page(const options &o, const quorvel_result &r, const std::vector<anim_out> &anims,
                 const std::string &sheet_name, const std::vector<pv_sheet_row> &rows)
{
  std::string name = html_escape(file_name(o.description));
  std::string h =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>" + name + " \xe2\x80\x94 quorvel-preview</title>\n"
      "<style>\n"
      "body { font-family: sans-serif; margin: 1.5em; color: #222; background: #fff; }\n"
      ".anim { display: flex; align-items: flex-start; gap: 1.5em; margin: 1em 0 2em; }\n"
      ".anim img { image-rendering: pixelated; }\n"
      ".play { background: repeating-conic-gradient(#ddd 0% 25%, #fff 0% 50%) 0 0 / 16px 16px; border: 1px solid #bbb; }\n"
      ".row { display: block; object-fit: none; object-position: 0 0; border: 1px solid #ddd; }\n"
      "h2 { font-size: 1.1em; margin-bottom: 0.3em; }\n"
      "p.note { color: #555; margin: 0.2em 0; }\n"
      "</style>\n</head>\n<body>\n"
      "<h1>" + name + "</h1>\n"
      "<p>Symbol <code>" + html_escape(r.symbol) + "</code>, pictures of " + std::to_string(r.picture_width) + " \xc3\x97 " +
      std::to_string(r.picture_height) + " pixels, played at " + std::to_string(o.tick_rate) +
      " ticks a second" + (o.draw.scale > 1 ? ", drawn " + std::to_string(o.draw.scale) + " times the size" : "") +
      ". Each animation plays from its first frame as the game's player does.</p>\n";
  if (o.draw.boxes)
    h += "<p class=\"note\">Bounding box: its edges in red, the mirrored pair dashed in blue.</p>\n";
  if (o.draw.origin)
    h += "<p class=\"note\">The green cross marks the sprite's origin.</p>\n";
  for (size_t k = 0; k < anims.size(); k++) {
    const anim_out &a = anims[k];
    const quorvel_anim_fact &f = r.anims[k];
    std::string anim_name = pv_anim_name(r, k);
    h += "<section>\n<h2>Animation " + std::to_string(k) + (anim_name.empty() ? "" : ": " + html_escape(anim_name)) +
         "</h2>\n";
    std::string how;
    if (a.walk.total == 0)
      how = "nothing to show: the player stops at once";
    else
      how = std::to_string(a.walk.total) + (a.walk.total == 1 ? " frame" : " frames") + ", " +
            seconds(a.ticks, o.tick_rate) + (a.walk.loops ? ", then it starts over" : ", then the player stops");
    if (a.walk.shown.size() < a.walk.total)
      how += " (the GIF shows the first " + std::to_string(a.walk.shown.size()) + ")";
    h += "<p class=\"note\">" + std::to_string(f.frames.size()) + (f.frames.size() == 1 ? " frame" : " frames") +
         " of its own, Next " +
         std::to_string(f.next_anim) + " " + std::to_string(f.next_frame) + "; one cycle: " + html_escape(how) +
         ".</p>\n";
    h += "<div class=\"anim\">\n";
    h += "<img class=\"play\" src=\"" + url_escape(a.gif_name) + "\" width=\"" + std::to_string(a.gif_w) +
         "\" height=\"" + std::to_string(a.gif_h) + "\" alt=\"animation " + std::to_string(k) + " playing\">\n";
    const pv_sheet_row &row = rows[k];
    h += "<img class=\"row\" src=\"" + url_escape(sheet_name) + "\" width=\"" + std::to_string(row.w) +
         "\" height=\"" + std::to_string(row.h) + "\" style=\"object-position: 0 -" + std::to_string(row.y) +
         "px\" alt=\"the frames of animation " + std::to_string(k) + "\">\n";
    h += "</div>\n</section>\n";
  }
  h += "</body>\n</html>\n";
  return h;
}

struct out_file {
  std::string name, bytes;
};

// The contact sheet, drawn and encoded as a PNG, with its rows for the
// page; `drawn` false when it would be too large.
struct sheet_job {
  const quorvel_result *r;
  const pv_pictures *pics;
  const pv_canvas *canvas;
  const pv_options *draw;
  unsigned long max_frames;
  const grid_read *grid;
  size_t needs;  // the most picture it shows
  std::vector<pv_sheet_row> rows;
  out_file file;
  bool drawn, encoded;
  std::string why;
  bool out_of_memory;
};

void make_sheet(sheet_job *j)
{
  pv_image sheet;
  pv_contact_paper(*j->r, *j->canvas, *j->draw, j->max_frames, max_sheet_pixels, &sheet);
  if (!wait_for_picture(j->grid, j->needs))
    return;  // the sheet's failure is told
  j->drawn = pv_contact_sheet(*j->r, *j->pics, *j->canvas, *j->draw, j->max_frames, max_sheet_pixels, &sheet, &j->rows,
                              &j->why);
  j->encoded = j->drawn && pv_png_encode(sheet, &j->file.bytes, &j->why);
  j->out_of_memory = !j->encoded && errno == ENOMEM;
}

// One image of the GIFs: the frame it is drawn from, the first GIF that
// shows it, and its bytes as a GIF holds them (all but the delay).
struct gif_image {
  unsigned anim, frame, first_gif;
  std::string bytes;
  bool ok;
  std::string why;
  bool out_of_memory;
};

// The threads take the images in turn from `next`, each encoding into a
// GIF of its own with the palette of them all.
struct image_job {
  const quorvel_result *r;
  const pv_pictures *pics;
  const pv_canvas *canvas;
  const pv_options *draw;
  const pv_palette *palette;
  int w, h;
  std::vector<gif_image> *images;
  std::atomic<size_t> *next;
  const grid_read *grid;  // the sheet still being read, each image waiting for its picture; or none
};

void encode_images(image_job *j)
{
  pv_gif g;
  std::string why;
  bool begun = false;
  for (size_t i; (i = j->next->fetch_add(1)) < j->images->size();) {
    gif_image &im = (*j->images)[i];
    size_t picture = j->r->anims[im.anim].frames[im.frame].picture;
    if (j->grid != nullptr && picture < j->pics->cells.size() && !wait_for_picture(j->grid, picture)) {
      im.ok = false;  // the sheet's failure is told
      continue;
    }
    if (!begun && !pv_gif_begin(&g, *j->palette, j->w, j->h, false, &why)) {
      im.ok = false;
      im.out_of_memory = errno == ENOMEM;
      im.why = why;
      continue;
    }
    begun = true;
    g.bytes.clear();
    im.ok = pv_gif_frame(&g, pv_draw_frame(*j->r, *j->pics, *j->canvas, *j->draw, im.anim, im.frame), j->draw->scale,
                         0, &im.bytes, &im.why);
    if (!im.ok) {
      im.out_of_memory = errno == ENOMEM;
      // giflib is left mid-image: the next image starts a GIF afresh.
      pv_gif_end(&g, &why);
      begun = false;
    }
  }
  if (begun)
    pv_gif_end(&g, &why);
}

}  // namespace

int main(int argc, char **argv)
{
#ifndef _WIN32
  // A reader of the messages that goes away gives a write error, not a death.
  signal(SIGPIPE, SIG_IGN);
#endif
  output_file_run.program = "quorvel-preview";
  options o = parse(argc, argv);
  stamp_file = o.stamp;
  depfile_file = o.depfile;
  // Out of memory, the stamp of an earlier run goes as on any failure
  // (memory.h).
  if (o.stamp != nullptr)
    output_file_run.remove[output_file_run.n_remove++] = o.stamp;
  if (o.depfile != nullptr)
    output_file_run.remove[output_file_run.n_remove++] = o.depfile;

  quorvel_result r;
  bool imported = false;
#ifdef QUORVEL_PREVIEW_IMPORTS
  // A sprite sheet's JSON in place of a description: imported as
  // quorvel-set imports it, and its own pictures shown unless others are
  // given.
  if (quorvel_import_is_sheet(o.description)) {
    std::string text, why;
    quorvel_import_options io;
    if (o.sprite != nullptr)
      io.sprite = o.sprite;
    if (!quorvel_import_file(o.description, io, &text, &why)) {
      say(why + "\n");
      preview_exit(1);
    }
    quorvel_compile_text(o.description, text, &r);
    imported = true;
    if (o.atlas == nullptr && o.sheet == nullptr)
      o.atlas = o.description;
  } else
#endif
    quorvel_compile_file(o.description, &r);
  if (o.sprite != nullptr && o.atlas == nullptr)
    fail(o.description, "--sprite chooses among the frames of a sheet's JSON: give it with --atlas, or as the "
                        "description");
  if (r.status != 0) {
    say(quorvel_error_lines(r, o.description));
    preview_exit(r.status);
  }

  pv_pictures pics;
  if (o.device && o.atlas == nullptr && o.sheet == nullptr)
    fail(o.description, "--device draws the sheet's pictures as the device shows them: give the sheet with --sheet "
                        "or --atlas");
#ifdef QUORVEL_PREVIEW_DEVICE
  // The depth the description stores, as quorvel-pictures checks it, unless
  // the command line gives one.
  if (o.device && !o.bpp_given) {
    o.pictures.bpp = static_cast<int>(r.picture_bpp);
    if (std::string bad = pic_format_problem(o.pictures); !bad.empty())
      fail(o.description, bad);
  }
#endif
  grid_read grid;
  if (o.atlas != nullptr)
    pics = load_atlas(o.atlas, o.sheet, r, o);
  else if (o.sheet != nullptr && !o.device)
    start_grid(o.sheet, r, &grid, &pics);
  else if (o.sheet != nullptr)
    pics = load_grid(o.sheet, r, o);
  // The most picture the contact sheet waits for.
  size_t sheet_needs = 0;
  for (const quorvel_anim_fact &a : r.anims)
    for (size_t n = 0; n < a.frames.size(); n++) {
      if (n < o.max_sheet_frames)
        sheet_needs = std::max<size_t>(sheet_needs, a.frames[n].picture);
    }
  warn_missing(o, r, pics, !imported);
  pv_make_placeholders(r, &pics);

  const pv_canvas canvas = pv_canvas_of(r, o.draw);
  const long long gif_w = static_cast<long long>(canvas.w) * o.draw.scale;
  const long long gif_h = static_cast<long long>(canvas.h) * o.draw.scale;
  if (gif_w > 65535 || gif_h > 65535 || gif_w * gif_h > max_canvas_pixels)
    fail(o.description, "the frames' canvas would be " + std::to_string(gif_w) + "x" + std::to_string(gif_h) +
                            " pixels, too large to draw; try a smaller --scale");

  // The contact sheet is drawn and encoded on a thread of its own while
  // the GIFs are made; it is the one that may turn out too large, so its
  // failure is told first, and the GIFs' notes only after it.
  std::string why;
  std::string notes;
  auto note = [&o](std::string *to, const std::string &text) {
    *to += message_at(o.description, 0, 0, message_note, text);
  };
  for (unsigned k = 0; k < r.anims.size(); k++)
    if (r.anims[k].frames.size() > o.max_sheet_frames)
      note(&notes, "animation " + std::to_string(k) + " has " + std::to_string(r.anims[k].frames.size()) +
                       " frames; the contact sheet shows the first " + std::to_string(o.max_sheet_frames) +
                       " (--max-sheet-frames)");
  say(notes);
  notes.clear();
  sheet_job sj{&r, &pics, &canvas, &o.draw, o.max_sheet_frames, &grid, sheet_needs, {}, {r.symbol + "_sheet.png", {}},
               false, false, {}, false};
  pv_thread sheet_thread;
  pv_start<sheet_job, make_sheet>(&sheet_thread, &sj);

  std::vector<out_file> files;
  std::vector<anim_out> anims;
  // Large frames make fewer of them fit in a GIF drawn in a few seconds.
  const long long per_gif = max_gif_pixels / std::max<long long>(1, static_cast<long long>(r.anims.size()));
  const unsigned long gif_frames =
      std::min<unsigned long>(o.max_gif_frames, std::max<long long>(1, per_gif / (gif_w * gif_h)));
  const char *gif_cap = gif_frames < o.max_gif_frames ? " (--max-gif-frames, fewer for frames this large)"
                                                      : " (--max-gif-frames)";
  // A frame is drawn from its picture, position and box alone: each such
  // image is drawn and encoded once for every GIF (spread over the cores),
  // then written again wherever it is shown.
  std::unordered_map<uint32_t, size_t> image_of;
  std::vector<gif_image> images;
  std::vector<std::vector<size_t>> shown_images(r.anims.size());
  for (unsigned k = 0; k < r.anims.size(); k++) {
    anim_out a;
    a.walk = pv_walk_anim(r.bytes, k, gif_frames);
    a.gif_name = r.symbol + "_anim" + std::to_string(k) + ".gif";
    a.gif_w = static_cast<int>(gif_w);
    a.gif_h = static_cast<int>(gif_h);
    a.ticks = 0;
    for (const pv_shown &s : a.walk.shown)
      a.ticks += s.ticks;
    if (a.walk.shown.empty())
      note(&notes, "animation " + std::to_string(k) + " shows no frame (no frame with a delay before the player stops)");
    if (a.walk.shown.size() < a.walk.total)
      note(&notes, "animation " + std::to_string(k) + ": one cycle shows " + std::to_string(a.walk.total) +
                       " frames; " + a.gif_name + " has the first " + std::to_string(a.walk.shown.size()) + gif_cap);
    for (const pv_shown &s : a.walk.shown) {
      const quorvel_frame_fact &f = r.anims[s.anim].frames[s.frame];
      uint32_t key = (f.picture & 0xffu) | (f.position & 0xffu) << 8 | (f.box & 0xffu) << 16;
      auto at = image_of.emplace(key, images.size());
      if (at.second)
        images.push_back({s.anim, s.frame, k, {}, true, {}, false});
      shown_images[k].push_back(at.first->second);
    }
    anims.push_back(std::move(a));
  }

  // One palette for every GIF, from the sheet's pictures counted as they
  // come in, then the rest. While the sheet is read, the images are
  // encoded ahead with the palette of its first band of pictures and the
  // rest: pixel art keeps to a few colours, and when the whole sheet adds
  // none, those images are the ones the palette of all would give.
  pv_palette palette, early;
  std::vector<gif_image> ahead;
  std::atomic<size_t> next_ahead{0};
  std::vector<image_job> ahead_jobs;
  std::vector<pv_thread> ahead_threads;
  std::vector<bool> counted(pv_max_pictures, false);
  std::vector<bool> named = pv_named_pictures(r);
  auto stop_ahead = [&]() {
    for (pv_thread &t : ahead_threads)
      pv_join(&t);
    ahead_threads.clear();
  };
  int last_band = -1;
  for (size_t n = 0; grid.started && n < pics.cells.size(); n++) {
    if (!named[n])
      continue;
    int band = pv_grid_band_of(grid.sheet.w, grid.pw, n);
    if (last_band >= 0 && band != last_band && ahead_threads.empty() && !images.empty()) {
      early = palette;
      std::vector<bool> sheet_cells(pv_max_pictures, false);
      std::fill_n(sheet_cells.begin(), pics.cells.size(), true);
      pv_count_colours(r, pics, o.draw, &early, std::move(sheet_cells));
      if (early.counts.size() <= 255) {
        pv_palette_make(&early);
        ahead = images;
        // A few threads: the sheet's reading, on which all waits, keeps
        // its core and its share of the cache.
        ahead_jobs.assign(std::min<size_t>(4, pv_threads_for(images.size() / 8)),
                          image_job{&r, &pics, &canvas, &o.draw, &early, static_cast<int>(gif_w),
                                    static_cast<int>(gif_h), &ahead, &next_ahead, &grid});
        ahead_threads.resize(ahead_jobs.size());
        for (size_t t = 0; t < ahead_jobs.size(); t++)
          pv_start<image_job, encode_images>(&ahead_threads[t], &ahead_jobs[t]);
      }
    }
    last_band = band;
    if (!wait_for_picture(&grid, n)) {
      pv_join(&sheet_thread);
      stop_ahead();
      settle();
    }
    pv_palette_count(&palette, pics.cells[n]);
    counted[n] = true;
  }
  pv_count_colours(r, pics, o.draw, &palette, std::move(counted));
  pv_palette_make(&palette);
  stop_ahead();
  if (!ahead.empty() && palette.counts.size() <= 255 && early.colours == palette.colours) {
    images = std::move(ahead);
  } else {
    std::atomic<size_t> next_image{0};
    std::vector<image_job> image_jobs(pv_threads_for(images.size() / 8),
                                      image_job{&r, &pics, &canvas, &o.draw, &palette, static_cast<int>(gif_w),
                                                static_cast<int>(gif_h), &images, &next_image, nullptr});
    pv_run_jobs<image_job, encode_images>(&image_jobs);
  }

  pv_join(&sheet_thread);
  settle();
  if (!sj.drawn)
    fail(o.description, sj.why);
  if (!sj.encoded && sj.out_of_memory)
    tool_out_of_memory();
  if (!sj.encoded)
    fail(sj.file.name, sj.why);
  say(notes);
  for (const gif_image &im : images) {
    if (!im.ok && im.out_of_memory)
      tool_out_of_memory();
    if (!im.ok)
      fail(anims[im.first_gif].gif_name, im.why);
  }

  for (unsigned k = 0; k < anims.size(); k++) {
    const anim_out &a = anims[k];
    std::vector<unsigned> delays = pv_gif_delays(a.walk.shown, static_cast<unsigned>(o.tick_rate));
    pv_gif g;
    bool ok = pv_gif_begin(&g, palette, a.gif_w, a.gif_h, a.walk.loops, &why);
    for (size_t i = 0; ok && i < a.walk.shown.size(); i++)
      ok = pv_gif_repeat(&g, images[shown_images[k][i]].bytes, delays[i], &why);
    // Nothing is ever shown: one empty frame for a second.
    if (ok && a.walk.shown.empty())
      ok = pv_gif_frame(&g, pv_blank(canvas.w, canvas.h), o.draw.scale, 100, nullptr, &why);
    if (g.gif != nullptr)
      ok = pv_gif_end(&g, &why) && ok;
    if (!ok)
      fail(a.gif_name, why);
    files.push_back({a.gif_name, std::move(g.bytes)});
  }

  files.push_back({"index.html", page(o, r, anims, sj.file.name, sj.rows)});
  files.push_back(std::move(sj.file));

  std::string folder;
  if (int err = path_make_folders(o.out, &folder))
    fail_file("make the folder", folder, err);
  for (const out_file &f : files) {
    if (!output_file_replace(o.out, f.name.c_str(), f.bytes, true, &why))
      fail_file("write", path_join(o.out, f.name), errno);
  }
  // Before the stamp: a run that fails to write it leaves no stamp.
  if (o.depfile != nullptr) {
    std::string target = o.stamp != nullptr ? std::string(o.stamp) : path_join(o.out, "index.html");
    const std::string_view read[] = {o.description, o.atlas != nullptr ? o.atlas : "",
                                     o.sheet != nullptr ? o.sheet : "", o.image};
    path_parts at = path_split(o.depfile);
    std::string name(at.name), dir(at.folder);
    if (int err = path_make_folders(dir, &folder))
      fail_file("make the folder", folder, err);
    if (!output_file_replace(dir.c_str(), name.c_str(), path_make_rule(target, read, 4), true, &why))
      fail_file("write", o.depfile, errno);
  }
  if (o.stamp != nullptr) {
    path_parts at = path_split(o.stamp);
    std::string name(at.name), dir(at.folder);
    if (!output_file_replace(dir.c_str(), name.c_str(), "", false, &why))
      fail_file("write", o.stamp, errno);
  }
  preview_exit(0);
}
