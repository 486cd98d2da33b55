// SPDX-License-Identifier: Zlib
// The sprite-sheet JSON that pixel-art editors and packers export beside a
// sheet of pictures: one reader for quorvel-import, quorvel-set and
// quorvel-preview.
//
//   quorvel_sheet s;
//   std::string why;
//   if (!quorvel_sheet_read("hero.json", &s, &why))
//     why: "hero.json:4:61: error: frames[3].duration: expected a positive number, found 1.5"
//
// `frames` may be an array or an object keyed by file name; either way the
// frames come out in the file's order. Every value read keeps its place
// (the byte where it starts in the file), so that a later step names the
// line and column of what it refuses: quorvel_sheet_error(s, f.duration_at,
// f.path + ".duration", "...").
#pragma once

#include <cstddef>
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
  // Places: the frame's object, and each member's value (the object's
  // place where the member is absent).
  size_t at, frame_at, rotated_at, sprite_source_at, source_size_at, duration_at;
};

enum quorvel_sheet_direction { sheet_forward, sheet_reverse, sheet_pingpong, sheet_pingpong_reverse };

struct quorvel_sheet_tag {
  std::string name;
  int from, to;  // frame indices, both included
  quorvel_sheet_direction direction;
  int repeat;  // 0 when absent: forever
  std::string path;  // meta.frameTags[2]
  size_t at, name_at, from_at, to_at, repeat_at;
};

struct quorvel_sheet_slice_key {
  int frame;  // the key applies from this frame on
  quorvel_sheet_rect bounds;
  bool has_pivot;
  int pivot_x, pivot_y;  // relative to the bounds
  std::string path;  // meta.slices[0].keys[1]
  size_t at, frame_at, bounds_at, pivot_at;
};

struct quorvel_sheet_slice {
  std::string name;
  std::vector<quorvel_sheet_slice_key> keys;  // in frame order
  std::string path;  // meta.slices[0]
  size_t at;
};

struct quorvel_sheet {
  std::vector<quorvel_sheet_frame> frames;
  std::vector<quorvel_sheet_tag> tags;
  std::vector<quorvel_sheet_slice> slices;
  std::vector<std::string> layers;  // meta.layers' names, in its order
  std::string image;  // meta.image, or empty
  std::string file;  // as messages name it
  size_t frames_at, tags_at, image_at;  // "frames", "meta.frameTags" and "meta.image" (or where they would be)
  std::vector<size_t> lines;  // where each line of the file starts, for the places' lines and columns
};

// Reads and checks the file; on failure `*why` is one line,
// "FILE:LINE:COL: error: PATH: what", and the result is false.
bool quorvel_sheet_read(const char *path, quorvel_sheet *sheet, std::string *why);
// The same for a text in memory, named `name` in messages.
bool quorvel_sheet_parse(const char *name, const char *text, size_t size, quorvel_sheet *sheet, std::string *why);

// "FILE:LINE:COL" of a place in the sheet's file.
std::string quorvel_sheet_where(const quorvel_sheet &sheet, size_t at);
// "FILE:LINE:COL: error: PATH: what" (no "PATH: " when it is empty), and
// the same as a warning.
std::string quorvel_sheet_error(const quorvel_sheet &sheet, size_t at, const std::string &path, const std::string &what);
std::string quorvel_sheet_warning(const quorvel_sheet &sheet, size_t at, const std::string &path,
                                  const std::string &what);
