// SPDX-License-Identifier: Zlib
// quorvel-pictures [options] SHEET: the pictures of an artist's sheet in
// the device's format, NAME_pictures.c and NAME_pictures.h, and on request
// the description whose frames index them.
//
// Exit status: 0 when the files were written (or --help, --version); 1 for
// a sheet or description that cannot be read or converted; 2 for a wrong
// command line, a file that cannot be written, or too little memory.
#include <new>
#include <string>
#include <vector>

#include "import.h"
#include "steps.h"
#include "options.h"
#include "output_file.h"
#include "picture_options.h"
#include "pictures.h"
#include "quorvel_api.h"
#include "quorvel_version.h"

namespace {

// Its own options, the conversion's (shared with quorvel-preview) between
// the sheet's and the build's.
const option_entry own_options[] = {
    {"out", 'o', "DIR", "the folder to write into (default: the current one)"},
    {"description", 0, "FILE", "also write the description of SHEET.json (as\nquorvel-import writes it), its frames naming the\npictures as stored"},
    {"check", 0, "FILE.a", "a hand-written description: check it against the\nsheet (FILE:LINE:COLUMN: error: where they differ);\na .png sheet is then a grid of its PictureSizePixels"},
    {"grid", 0, "WxH", "SHEET.png is a grid of W x H pictures, row by row"},
    {"image", 0, "FILE", "the sheet's PNG (default: the JSON's meta.image)"},
    {"symbol", 0, "NAME", "the arrays' prefix (default: from the file name)"},
    {"sprite", 0, "NAME", "of a sheet that packs several sprites (frames named\nNAME_TAG:N) or whose layers were exported apart (frames\nnamed T (NAME) N.png or T (NAME) #TAG N.png), the one to\nconvert: its frames counted from 0, as quorvel-import\n--sprite counts them"},
    {"depfile", 0, "FILE", "write the files read, for the build (Make syntax)"},
    {"stamp", 0, "FILE", "write FILE after every successful run, for build\ntools that compare times (the files keep theirs\nwhen unchanged)"},
};
// The values are indices into the merged table below, so they follow own_options' order with the
// eight conversion options counted as one block: that block starts at 7, opt_depfile is 7 + 8 = 15
// and opt_stamp 16. A new option of this program needs its entry and its enumerator at the same
// place.
enum : int {
  opt_out,
  opt_description,
  opt_check,
  opt_grid,
  opt_image,
  opt_symbol,
  opt_sprite,
  opt_conversion,
  opt_depfile = opt_conversion + static_cast<int>(pic_n_conversion_options),
  opt_stamp,
};

// 9 own entries and 8 shared ones, 17 in all. The array is empty until fill_options runs, though
// `command` already points at it.
option_entry options[sizeof own_options / sizeof own_options[0] + pic_n_conversion_options];

// Copies own entries 0 to 6, the shared block, then own entries 7 and 8, so that an entry's index
// in `options` is its enumerator's value.
void fill_options()
{
  size_t n = 0;
  for (int i = 0; i < opt_conversion; i++)
    options[n++] = own_options[i];
  for (const option_entry &s : pic_conversion_options)
    options[n++] = s;
  // Here i goes on at 7 in own_options while n already stands at 15, the place of opt_depfile.
  for (size_t i = opt_conversion; i < sizeof own_options / sizeof own_options[0]; i++)
    options[n++] = own_options[i];
}

const option_program command = {
    "quorvel-pictures",
    QUORVEL_VERSION_STRING,
    "[options] SHEET.json | SHEET.png",
    "Writes the pictures of an artist's sheet in the device's format, as\n"
    "NAME_pictures.c (the arrays) and NAME_pictures.h (their declarations).\n",
    options,
    sizeof options / sizeof options[0],
    "Exit status: 0 when the files were written; 1 for a sheet or description\n"
    "that cannot be read or converted; 2 for a wrong command line, a file that\n"
    "cannot be written, or too little memory.\n"};

// Kept at file scope so that usage_error can reach it; main sets it from option_start before the
// first usage error can arise.
option_reader reader;

// Does not return, which is why the cases in main that end in it need no break and the checks
// after the loop need no else.
[[noreturn]] void usage_error(const std::string &problem)
{
  quorvel_write_err(option_usage_error(reader, problem));
  quorvel_exit(2);
}

// Folds the case of `s` alone, so `tail` must be given in lower case: "HERO.JSON" ends with
// ".json".
bool ends_with(const std::string &s, const char *tail)
{
  std::string t = tail;
  if (s.size() < t.size())
    return false;
  // The cast comes first because std::tolower is undefined for a negative char, which a file name
  // outside ASCII can hold.
  for (size_t i = 0; i < t.size(); i++)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - t.size() + i])) != t[i])
      return false;
  return true;
}

// For input that cannot be read or converted, status 1. It adds the newline, so `why` comes
// without one; a failed write ends main with status 2 instead.
[[noreturn]] void fail(const std::string &why)
{
  quorvel_write_err(why + "\n");
  quorvel_exit(1);
}

// PATH written as the outputs are, its folder made first.
bool write_beside(const std::string &path, const std::string &text, bool only_if_changed, std::string *why)
{
  path_parts at = path_split(path);
  std::string dir(at.folder), name(at.name);
  path_make_folders(dir);
  return output_file_replace(dir.c_str(), name.c_str(), text, only_if_changed, why);
}

}  // namespace

// Runs in stages: the command line, the description to check, the sheet and its PNG, the cut, the
// conversion, the texts in memory, and last the writing. A stage that fails ends the program
// there, so a bad sheet or description is reported before an output has been touched.
int main(int argc, char **argv)
{
  quorvel_prepare_streams();
  output_file_run.program = command.name;
  pic_options o;
  std::string sheet_path, out_dir, description_out, check, image, symbol, sprite, depfile, stamp;
  int grid_w = 0, grid_h = 0;
  // Tells a --bpp on the command line from the default depth, which may yet give way to the
  // description's.
  bool bpp_given = false;
  // Must come before option_start and the help text, which both work from `command` and so from
  // the merged table.
  fill_options();
  reader = option_start(&command, argc, argv);
  option_item it;
  while (option_next(&reader, &it)) {
    std::string value = it.value != nullptr ? it.value : "";
    switch (it.what) {
    case option_help:
      quorvel_write_out(option_help_text(command));
      quorvel_exit(0);
    case option_version:
      quorvel_write_out(option_version_text(command));
      quorvel_exit(0);
    case option_problem:
      usage_error(it.problem);
    case option_operand:
      if (!sheet_path.empty())
        usage_error(option_extra_operand(value));
      sheet_path = value;
      break;
    case opt_out:
      out_dir = value;
      break;
    case opt_description:
      description_out = value;
      break;
    case opt_check:
      check = value;
      break;
    case opt_grid:
      // Success means both sides are above 0, so grid_w == 0 later on stands for "no --grid
      // given".
      if (!pic_size_of(value, &grid_w, &grid_h))
        usage_error(option_bad_value(it.spelled, "a size WxH, such as 16x16", value));
      break;
    case opt_image:
      image = value;
      break;
    case opt_symbol:
      // Refused at once, as the symbol becomes part of C identifiers in both written files.
      if (std::string bad = quorvel_import_bad_symbol(value); !bad.empty())
        usage_error(option_bad_value(it.spelled, "a symbol: " + bad, value));
      symbol = value;
      break;
    case opt_sprite:
      sprite = value;
      break;
    default:
      // Values 7 to 14 are the shared options: opt_conversion + 2, for instance, reaches
      // pic_option_take as 2, the tiles.
      if (it.what >= opt_conversion && it.what < opt_depfile) {
        std::string problem;
        if (!pic_option_take(static_cast<size_t>(it.what - opt_conversion), it, &o, &problem))
          usage_error(problem);
        bpp_given = bpp_given || it.what == opt_conversion + static_cast<int>(pic_opt_bpp);
      }
      break;
    case opt_depfile:
      depfile = value;
      break;
    case opt_stamp:
      stamp = value;
      break;
    }
  }
  if (sheet_path.empty())
    usage_error(option_missing_operand("SHEET.json or SHEET.png"));
  // Judged after the whole line is read, since --bpp and --palette may come in either order. A
  // depth that the description brings later is judged by pic_check_options inside pic_convert.
  if (std::string bad = pic_format_problem(o); !bad.empty() && (bpp_given || o.bpp != 16))
    usage_error(bad);
  bool json = ends_with(sheet_path, ".json");
  if (!check.empty() && !description_out.empty())
    usage_error(option_conflict("--check", "--description"));
  if (!description_out.empty() && !json)
    usage_error("--description imports a sheet's JSON: give SHEET.json");
  if (!sprite.empty() && !json)
    usage_error("--sprite chooses among the frames of a sheet's JSON: give SHEET.json");
  if (grid_w != 0 && json)
    usage_error("--grid is for a PNG sheet; a JSON gives each frame's place");
  // With --check the size may stay open here, because the description fills it in below.
  if (grid_w == 0 && !json && check.empty())
    usage_error("a PNG sheet needs --grid WxH, or --check with the description that gives the size");

  // The description to check, first: it gives the grid and the depth.
  quorvel_result r{};
  if (!check.empty()) {
    // The result must live on past this block: pic_check_description walks its statements and
    // pic_note_animations its animations once the pictures exist.
    quorvel_compile_file_with(check.c_str(), quorvel_want_statements | quorvel_want_facts, &r);
    if (r.status != 0) {
      quorvel_write_err(quorvel_error_lines(r, check.c_str()));
      quorvel_exit(r.status);
    }
    // A --bpp on the command line stays, and pic_check_description then reports a PictureBPP that
    // differs from it.
    if (!bpp_given)
      o.bpp = static_cast<int>(r.picture_bpp);
    // In the same way an explicit --grid wins here, and a PictureSizePixels that differs is
    // reported after the conversion.
    if (grid_w == 0 && !json) {
      grid_w = static_cast<int>(r.picture_width);
      grid_h = static_cast<int>(r.picture_height);
    }
    // The description's indices are the sheet's frames as they are.
    o.dedup = false;
    // The prefix comes from --symbol first, then from the description, and failing both from the
    // sheet's file name further down.
    if (symbol.empty())
      symbol = r.symbol;
  }

  quorvel_sheet sheet;
  std::string why;
  if (json) {
    if (!quorvel_sheet_read(sheet_path.c_str(), &sheet, &why))
      fail(why);
    // --image replaces the name in the JSON. Without it that name is joined to the sheet's own
    // folder, not taken from the current one.
    if (image.empty()) {
      if (sheet.image.empty())
        fail(quorvel_sheet_error(sheet, sheet.image_at, "meta.image", "no PNG named; give it with --image"));
      image = path_join(path_split(sheet_path).folder, sheet.image);
    }
    // One sprite of a packed sheet: its frames, counted from 0, are the
    // pictures, as the import numbers them.
    // Without a name, a packed sheet is refused with its sprites' names, as
    // the import refuses it: its frames are no one sprite's pictures.
    if (!sprite.empty() || !quorvel_import_sprites(sheet).empty()) {
      quorvel_sheet one;
      if (!quorvel_import_choose(sheet, sprite, &one, &why))
        fail(why);
      // From here on `sheet` holds the chosen sprite's frames alone, so the cut, the conversion
      // and the import all count the same frames from 0.
      sheet = std::move(one);
    }
  } else {
    image = sheet_path;
  }
  quorvel_png png;
  if (!quorvel_png_read(image.c_str(), &png, &why))
    fail(path_shown(image) + ": " + why);
  pic_frames frames;
  bool cut = json ? pic_cut_atlas(sheet, sheet_path, png, image, &frames, &why)
                  : pic_cut_grid(png, image, grid_w, grid_h, &frames, &why);
  if (!cut)
    fail(why);
  pic_table t;
  if (!pic_convert(frames, o, &t, &why))
    fail(why);

  std::string description;
  if (!check.empty()) {
    std::string errors;
    // The differences come as complete lines, possibly several, so they are written as they are
    // and not through fail, which would add a newline.
    if (!pic_check_description(r, check, t, &errors)) {
      quorvel_write_err(errors);
      quorvel_exit(1);
    }
    // Adds the animations to the notes that pic_write_c prints over each picture, so it has to run
    // before the C text is made.
    pic_note_animations(&t, r);
  } else if (json) {
    quorvel_import_options io;
    io.file = sheet_path;
    io.bpp = o.bpp;
    io.symbol = symbol;
    io.sprite = sprite;
    // This is why the import runs after the conversion: where frame 2 repeats frame 0 the list
    // reads 0, 1, 0, and the description names the stored pictures, not the frames.
    io.pictures = t.picture_of_frame;
    if (symbol.empty())
      symbol = quorvel_import_symbol_of(sheet_path);
    if (!description_out.empty() && !quorvel_import_sheet(sheet, io, &description, &why))
      fail(why);
  }
  if (symbol.empty())
    symbol = quorvel_import_symbol_of(sheet_path);

  std::string from = json ? sheet_path : image;
  // The files are named as quorvel-set names a set's: after the file.
  std::string name(path_split(check.empty() ? sheet_path : check).stem);
  std::string c_name = name + "_pictures.c", h_name = name + "_pictures.h";
  if (std::string problem = output_file_include_problem(h_name); !problem.empty())
    fail(std::string(command.name) + ": " + path_shown(h_name) + ": no pictures written: the name holds " + problem +
         ", which cannot stand in the #include \"...\" line");
  std::string c_text = pic_write_c(t, o, symbol, from, h_name);
  std::string h_text = pic_write_h(t, o, symbol, from);
  // Nothing is written before everything is known; a file that fails to
  // be written takes the others of the run with it.
  std::string c_path = path_join(out_dir, c_name), h_path = path_join(out_dir, h_name);
  output_file_run.subject = sheet_path.c_str();
  // The list keeps bare pointers into these strings, so none of them may be changed or go out of
  // scope before the program ends. Two entries are fixed and up to three more follow.
  output_file_run.remove[0] = c_path.c_str();
  output_file_run.remove[1] = h_path.c_str();
  output_file_run.n_remove = 2;
  if (!description_out.empty())
    output_file_run.remove[output_file_run.n_remove++] = description_out.c_str();
  if (!depfile.empty())
    output_file_run.remove[output_file_run.n_remove++] = depfile.c_str();
  if (!stamp.empty())
    output_file_run.remove[output_file_run.n_remove++] = stamp.c_str();
  output_file_text files[] = {{h_name.c_str(), h_text}, {c_name.c_str(), c_text}};
  size_t failed = 0;
  path_make_folders(out_dir);
  bool ok = output_file_replace_all(out_dir.c_str(), files, 2, true, &failed, &why);
  // Each later write is tried only while `ok` holds, so `why` still tells of the first failure
  // when it is printed below.
  if (ok && !description_out.empty())
    ok = write_beside(description_out, description, true, &why);
  if (ok && !depfile.empty()) {
    // The rule names the file the build compares times with: the stamp
    // when there is one.
    const std::string_view read[] = {sheet_path, image, check};
    ok = write_beside(depfile, path_make_rule(stamp.empty() ? c_path : stamp, read, 3), true, &why);
  }
  // Written last and with only_if_changed false: its time moves on at every successful run, and a
  // run that failed earlier never gets here.
  if (ok && !stamp.empty())
    ok = write_beside(stamp, name + "\n", false, &why);
  if (!ok) {
    output_file_remove_listed();
    quorvel_write_err(std::string(command.name) + ": " + why + "\n");
    quorvel_exit(2);
  }
  quorvel_exit(0);
}
