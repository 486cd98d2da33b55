// SPDX-License-Identifier: Zlib
// A description from a sprite sheet the artist's editor exported: the
// mapping behind quorvel-import, as a library so that quorvel-set can import
// and compile a sheet in one process.
//
//   quorvel_sheet sheet;                      read with quorvel_sheet_read
//   quorvel_import_options o;                 the defaults: 60 Hz, 8 bits, ...
//   o.file = "sprites/bat.json";
//   std::string text, why;
//   if (!quorvel_import_sheet(sheet, o, &text, &why))   why: "sprites/bat.json: frames[3]...: ..."
//
// doc/quorvel-import.1 describes the mapping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sheet.h"

struct quorvel_import_options {
  std::string file;  // the sheet as given: messages, the header comment, the default symbol
  // The length of a tick in milliseconds, tick_ms_num / tick_ms_den:
  // 1000 / 60 by default.
  int64_t tick_ms_num = 1000, tick_ms_den = 60;
  std::string tick_text = "at 60 Hz";  // how the header comment names the tick: "at 50 Hz", "of 20 ms"
  std::string symbol;  // empty: from the file name
  int bpp = 8;
  std::string origin_slice = "origin", box_slice = "box";
  // Box columns counted from the sprite's origin (shifted by the frame's
  // position) instead of from the picture's left edge.
  bool boxes_from_origin = false;
  std::vector<std::string> tags;  // empty: every tag
  std::string sprite;  // of a sheet that packs several (frames named SPRITE:N); empty: the sheet is one
  // The picture each sheet frame shows (quorvel-pictures stores identical
  // frames once); empty: picture n is frame n.
  std::vector<int> pictures;
};

// The symbol a file name gives: its base name without the extension, each
// character that cannot be in an identifier made '_', and "sheet_" before
// it when it would not start as a symbol may.
std::string quorvel_import_symbol_of(const std::string &file);

// Why `name` cannot be the Symbol, or empty when it can.
std::string quorvel_import_bad_symbol(const std::string &name);

// Reads "60", "59.94" or "16.667" as a positive fraction num / den; false
// when the text is not such a number.
bool quorvel_import_decimal(const char *text, int64_t *num, int64_t *den);

// Whether `path` names a sprite sheet, by its extension (.json), which a
// build step imports before it compiles.
bool quorvel_import_is_sheet(const char *path);

// Reads the sheet at `path` (options.file is set to it) and imports it.
// Warnings (a tag left out, a name made distinct) go to `*warnings` where
// it is given, each a line "FILE:LINE:COL: warning: ...".
bool quorvel_import_file(const char *path, quorvel_import_options options, std::string *description, std::string *why,
                         std::vector<std::string> *warnings = nullptr);

// Writes the description into `*description`; on failure returns false with
// one line in `*why`, naming the file and the JSON path of what is wrong.
bool quorvel_import_sheet(const quorvel_sheet &sheet, const quorvel_import_options &options, std::string *description,
                          std::string *why, std::vector<std::string> *warnings = nullptr);
