// SPDX-License-Identifier: Zlib
// The sprite-sheet JSON that pixel-art editors and packers export beside a
// sheet of pictures: one reader for quorvel-import and quorvel-preview.
//
//   quorvel_sheet s;
//   std::string why;
//   if (!quorvel_sheet_read("hero.json", &s, &why))   why: "hero.json: frames[3].duration: ..."
//
// `frames` may be an array or an object keyed by file name; either way the
// frames come out in the file's order.
#pragma once

#include <string>
#include <vector>

struct quorvel_sheet_rect {
  int x, y, w, h;
};

struct quorvel_sheet_frame {
  std::string name;  // the key in the hash form, "filename" in the array form, or empty
  std::string path;  // how messages name it: frames[3], or frames["hero 3.png"] in the hash form
  quorvel_sheet_rect frame;  // where the picture is in the sheet
  bool rotated, trimmed;
  quorvel_sheet_rect sprite_source;  // where the trimmed picture sits in the untrimmed one
  int source_w, source_h;  // the untrimmed picture's size
  int duration_ms;  // positive; 0 when the file gives none (packers other than the editors)
};

enum quorvel_sheet_direction { sheet_forward, sheet_reverse, sheet_pingpong, sheet_pingpong_reverse };

struct quorvel_sheet_tag {
  std::string name;
  int from, to;  // frame indices, both included
  quorvel_sheet_direction direction;
  int repeat;  // 0 when absent: forever
  std::string path;  // meta.frameTags[2]
};

struct quorvel_sheet_slice_key {
  int frame;  // the key applies from this frame on
  quorvel_sheet_rect bounds;
  bool has_pivot;
  int pivot_x, pivot_y;  // relative to the bounds
  std::string path;  // meta.slices[0].keys[1]
};

struct quorvel_sheet_slice {
  std::string name;
  std::vector<quorvel_sheet_slice_key> keys;  // in frame order
};

struct quorvel_sheet {
  std::vector<quorvel_sheet_frame> frames;
  std::vector<quorvel_sheet_tag> tags;
  std::vector<quorvel_sheet_slice> slices;
  std::string image;  // meta.image, or empty
};

// Reads and checks the file; on failure `*why` is one line naming the file
// and the JSON path of what is wrong, and the result is false.
bool quorvel_sheet_read(const char *path, quorvel_sheet *sheet, std::string *why);
// The same for a text in memory, named `name` in messages.
bool quorvel_sheet_parse(const char *name, const std::string &text, quorvel_sheet *sheet, std::string *why);
