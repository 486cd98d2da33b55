// SPDX-License-Identifier: Zlib
// quorvel-import [options] SHEET.json: a description from the sprite sheet
// an editor exported, on the standard output or into -o FILE.
//
// Exit status: 0 when the description was written (or --help, --version);
// 1 for a sheet that cannot be read or imported; 2 for a wrong command
// line, an output that cannot be written, or too little memory.
#include <signal.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <string>

#include "import.h"
#include "quorvel_version.h"
#include "steps.h"

#include "messages.h"
#include "options.h"
#include "output_file.h"
#include "paths.h"

namespace {

const char *program = "quorvel-import";

// Every way out: what was written is flushed first.
[[noreturn]] void import_exit(int status)
{
  // Buffered text may fail to go out only at this flush, so a status of 0 can still turn into 2
  // here. A status that is already nonzero is kept and no second message is added.
  if (std::fflush(stdout) != 0 && status == 0) {
    std::fprintf(stderr, "%s: error writing to the standard output: %s\n", program, std::strerror(errno));
    status = 2;
  }
  std::fflush(stderr);
  std::exit(status);
}

const option_entry option_table[] = {
    {"output", 'o', "FILE", "write it into FILE instead (replaced whole, or not at\nall)"},
    {"tick-rate", 0, "HZ", "ticks a second the delays are counted in (default 60)"},
    {"tick-ms", 0, "MS", "or the length of a tick in milliseconds"},
    {"symbol", 0, "NAME", "the Symbol (default: from the file name)"},
    {"bpp", 0, "N", "bits per pixel of the game's pictures (default 8)"},
    {"origin-slice", 0, "NAME", "the slice whose pivot is the sprite's origin\n(default origin)"},
    {"box-slice", 0, "NAME", "the slice that is the bounding box (default box)"},
    {"boxes-from", 0, "WHERE",
     "picture (default): box columns counted from the\n"
     "picture's left edge; origin: from the sprite's origin"},
    {"tag", 0, "NAME", "import this tag; repeat for more (default: every\ntag)"},
    {"sprite", 0, "NAME", "the sprite to import from a sheet that packs several\n(frames named NAME_TAG:N), or the layer of one whose\nlayers were exported apart (frames named T (NAME) N.png,\nor T (NAME) #TAG N.png with the tags apart too)"},
    {"each-sprite", 0, "DIR", "every sprite or layer of such a sheet, one description\neach: DIR/NAME.a, with the Symbol NAME"},
};
// One enumerator for each row of option_table, in the same order from 0: opt_output is 0 and
// opt_each_sprite is 10. A new option needs its row and its enumerator at the same position, and a
// case in main's switch.
enum { opt_output, opt_tick_rate, opt_tick_ms, opt_symbol, opt_bpp, opt_origin_slice, opt_box_slice, opt_boxes_from,
       opt_tag, opt_sprite, opt_each_sprite };

const option_program cli = {
    "quorvel-import", QUORVEL_VERSION_STRING, "[options] SHEET.json",
    "Writes the description of a sprite sheet's animations, as exported by a\n"
    "pixel-art editor, on the standard output.\n",
    option_table, sizeof option_table / sizeof option_table[0],
    "Exit status: 0 when the description was written; 1 for a sheet that cannot\n"
    "be read or imported; 2 for a wrong command line (one line naming the\n"
    "problem, then \"Try 'quorvel-import --help'.\"), an output that cannot be\n"
    "written, or too little memory (\"Out of memory!\").\n"};

// Does not return, and main relies on that: its cases go on to use `num`, `den` or `value`
// straight after a failed check would have called this.
[[noreturn]] void usage_error(const option_reader &r, const std::string &what)
{
  std::fputs(option_usage_error(r, what).c_str(), stderr);
  import_exit(2);
}

// Writes `text` as `path`, through a temporary file in the same folder
// renamed into place: the file is whole, or as it was before. On failure
// returns the errno.
int write_file(const std::string &path, const std::string &text)
{
  path_parts at = path_split(path);
  std::string dir(at.folder), name(at.name), why;
  // Callers take 0 as success and hand any other result to message_cannot, so the text in `why` is
  // dropped in favour of the errno.
  return output_file_replace(dir.c_str(), name.c_str(), text, false, &why) ? 0 : errno;
}

// One description per sprite of a packed sheet, into `dir`: all are
// imported before any is written.
int import_each_sprite(const char *sheet_path, quorvel_import_options o, const std::string &dir)
{
  quorvel_sheet sheet;
  std::string why;
  // quorvel_import_file would set this itself, but the sheet is read once here and
  // quorvel_import_sheet is called directly, so the name its messages use has to be filled in
  // first.
  o.file = sheet_path;
  if (!quorvel_sheet_read(sheet_path, &sheet, &why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  std::vector<quorvel_import_sprite> sprites = quorvel_import_sprites(sheet);
  // The list is also empty when the frame names lead to a single sprite: quorvel_import_sprites
  // wants at least two.
  if (sprites.empty()) {
    std::fprintf(stderr, "%s\n",
                 quorvel_sheet_error(sheet, sheet.frames_at, "frames",
                                     "the sheet is one sprite (its frames name no sprites or layers): import it "
                                     "without --each-sprite")
                     .c_str());
    return 1;
  }
  // Pairs of path and text, held in memory until the last sprite is imported. If the third of five
  // sprites fails, nothing has been written and the folder has not been made.
  std::vector<std::pair<std::string, std::string>> files;
  for (const quorvel_import_sprite &p : sprites) {
    quorvel_sheet one;
    std::string text;
    std::vector<std::string> warnings;
    o.symbol = quorvel_import_symbol_of(p.name);
    o.sprite = p.name;
    // `one` receives just this sprite's frames, with tags and slice keys renumbered to match, and
    // `sheet` stays whole for the next round. The import is skipped when the choice fails, and
    // `why` then holds the reason for that.
    bool ok = quorvel_import_choose(sheet, p.name, &one, &why) && quorvel_import_sheet(one, o, &text, &why, &warnings);
    // Printed before `ok` is looked at, so warnings gathered ahead of a failure are still shown.
    for (const std::string &w : warnings)
      std::fprintf(stderr, "%s\n", w.c_str());
    if (!ok) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return 1;
    }
    files.push_back({path_join(dir, o.symbol + ".a"), text});
  }
  // The folder is made as quorvel-set makes its output folder.
  std::string folder;
  if (int err = path_make_folders(dir, &folder)) {
    std::fflush(stderr);
    message_say(message_cannot(program, "make the folder", folder, err));
    return 2;
  }
  // Each file is replaced whole, but the group is not: when one cannot be written, those before it
  // in the list stay in place.
  for (const auto &f : files)
    if (int err = write_file(f.first, f.second)) {
      std::fflush(stderr);
      message_say(message_cannot(program, "write", f.first, err));
      return 2;
    }
  return 0;
}

}  // namespace

// Collects the options first, then checks the combinations, reduces the tick and takes one of two
// routes: import_each_sprite for a folder of descriptions, or quorvel_import_file for a single
// one. The ways out go through import_exit, so the standard output is flushed and its errors can
// change the status.
int main(int argc, char **argv)
{
#ifdef _WIN32
  // The same bytes as elsewhere: no CR added before each LF.
  _setmode(_fileno(stdout), _O_BINARY);
#else
  // A reader that goes away gives a write error, not a death.
  signal(SIGPIPE, SIG_IGN);
#endif
  output_file_run.program = program;  // for "Out of memory!" (memory.h)
  quorvel_import_options o;
  const char *sheet_path = nullptr;
  std::string output, each_sprite;
  const char *rate_given = nullptr, *ms_given = nullptr;
  option_reader r = option_start(&cli, argc, argv);
  option_item it;
  while (option_next(&r, &it)) {
    // An option without a value reads as an empty string, so the cases below need no null test.
    const std::string value = it.value != nullptr ? it.value : "";
    int64_t num, den;
    switch (it.what) {
    case option_help:
      std::fputs(option_help_text(cli).c_str(), stdout);
      import_exit(0);
    case option_version:
      std::fputs(option_version_text(cli).c_str(), stdout);
      import_exit(0);
    case option_problem:
      usage_error(r, it.problem);
    case option_operand:
      if (sheet_path)
        usage_error(r, option_extra_operand(value));
      // The pointer from the reader is kept, not one into `value`, which is destroyed at the end
      // of each round of the loop.
      sheet_path = it.value;
      break;
    case opt_output:
      // An empty name is refused because an empty `output` later means the standard output.
      if (value.empty())
        usage_error(r, option_bad_value(it.spelled, "a file", value));
      output = value;
      break;
    case opt_tick_rate:
      if (!quorvel_import_decimal(value.c_str(), &num, &den))
        usage_error(r, option_bad_value(it.spelled, "a positive number of ticks a second", value));
      rate_given = "--tick-rate";
      // A tick of 1000 / (num / den) ms.
      o.tick_ms_num = 1000 * den;
      o.tick_ms_den = num;
      o.tick_text = "at " + value + " Hz";
      break;
    case opt_tick_ms:
      if (!quorvel_import_decimal(value.c_str(), &num, &den))
        usage_error(r, option_bad_value(it.spelled, "a positive number of milliseconds", value));
      ms_given = "--tick-ms";
      o.tick_ms_num = num;
      o.tick_ms_den = den;
      o.tick_text = "of " + value + " ms";
      break;
    case opt_symbol:
      if (std::string bad = quorvel_import_bad_symbol(value); !bad.empty())
        usage_error(r, "option " + option_quoted(it.spelled) + ": " + option_quoted(value) + ": " + bad);
      o.symbol = value;
      break;
    case opt_bpp:
      // A denominator other than 1 is a fraction such as 8.5. Zero needs no test of its own, since
      // quorvel_import_decimal accepts positive numbers only, and the limit of 32 keeps the cast
      // to int exact.
      if (!quorvel_import_decimal(value.c_str(), &num, &den) || den != 1 || num > 32)
        usage_error(r, option_bad_value(it.spelled, "bits per pixel from 1 to 32", value));
      o.bpp = (int)num;
      break;
    case opt_origin_slice:
      o.origin_slice = value;
      break;
    case opt_box_slice:
      o.box_slice = value;
      break;
    case opt_boxes_from:
      if (value != "picture" && value != "origin")
        usage_error(r, option_bad_value(it.spelled, "picture or origin", value));
      o.boxes_from_origin = value == "origin";
      break;
    case opt_tag:
      // Repeats add up here, while a repeated --symbol, --bpp or --sprite replaces the value given
      // before.
      o.tags.push_back(value);
      break;
    case opt_sprite:
      o.sprite = value;
      break;
    case opt_each_sprite:
      each_sprite = value;
      break;
    }
  }
  // Tested after the loop so that the order of the two options does not matter. --help and
  // --version have already exited by then, even beside a conflict or without a sheet.
  if (rate_given && ms_given)
    usage_error(r, option_conflict(rate_given, ms_given));
  if (!sheet_path)
    usage_error(r, option_missing_operand("SHEET.json"));
  {
    // Both terms are positive, so the divisor is at least 1. The default 1000 / 60 has the divisor
    // 20 and becomes 50 / 3. This comes before the routes part, so both get the reduced fraction.
    int64_t g = std::gcd(o.tick_ms_num, o.tick_ms_den);
    o.tick_ms_num /= g;
    o.tick_ms_den /= g;
  }

  std::string why, text;
  if (!each_sprite.empty()) {
    if (!output.empty() || !o.sprite.empty() || !o.symbol.empty())
      usage_error(r, "--each-sprite names each file and symbol itself: not with -o, --sprite or --symbol");
    // import_exit does not return, so the import of a single description below is not reached on
    // this route.
    import_exit(import_each_sprite(sheet_path, o, each_sprite));
  }
  std::vector<std::string> warnings;
  bool imported = quorvel_import_file(sheet_path, o, &text, &why, &warnings);
  // As in import_each_sprite, warnings come out before the result is tested.
  for (const std::string &w : warnings)
    std::fprintf(stderr, "%s\n", w.c_str());
  if (!imported) {
    std::fprintf(stderr, "%s\n", why.c_str());
    import_exit(1);
  }
  if (!output.empty()) {
    if (int err = write_file(output, text)) {
      std::fflush(stderr);
      message_say(message_cannot(program, "write", output, err));
      import_exit(2);
    }
  } else {
    // Written by length, as bytes. An error that shows up when the buffer is flushed is reported
    // by import_exit, which then ends with 2 instead of 0.
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  import_exit(0);
}
