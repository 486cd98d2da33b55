// SPDX-License-Identifier: Zlib
// The import's steps, each a plain function on plain records, shared by
// quorvel-import, quorvel-set and quorvel-pictures:
//
//   quorvel_sheet_read            the sheet (sheet.h)
//   quorvel_import_choose         the sprite, where a sheet packs several
//   quorvel_import_cut_pictures   where each frame's picture is in the sheet
//                                 and where it goes in the picture
//   quorvel_import_animations     the tags as animations
//   quorvel_import_places         the slices as positions and boxes
//   quorvel_import_sheet          all of them, and the description (import.h)
//
// A failing step gives one message at its place in the sheet
// ("FILE:LINE:COL: error: ..."); warnings are lines of the same form.
#pragma once

#include <string>
#include <vector>

#include "sheet.h"

// ---- The sprite ------------------------------------------------------------

// A sprite of a sheet that holds several: a packer's frames named
// "SPRITE:N" or "SPRITE_TAG:N", such as "Bat_Fly:0" and "Hero_Run:3" (its
// frames in the sheet's order), or a layer of a sheet whose layers were
// exported apart, its frames named "TITLE (LAYER) N.EXT" with LAYER one of
// meta.layers, such as "hero (Body) 3.png" (its frames in the order of N).
struct quorvel_import_sprite {
  std::string name;
  std::vector<int> frames;
  bool layer;
};

// The sprites of a sheet whose every frame is named so, in the order of
// their first frames (of meta.layers for layers); none when the sheet is
// one sprite.
std::vector<quorvel_import_sprite> quorvel_import_sprites(const quorvel_sheet &sheet);

// The sheet of the sprite `name` alone: its frames, counted from 0, and its
// tags counted on them. For a packed sprite, the sheet's tags that lie
// within its frames, and where there are none, one tag a run of TAG in the
// frames' names (in the order of N). For a layer, the sheet's tags and
// slices as they are: the editor counts them on one layer's frames. The
// other members are the sheet's. An empty name takes the sheet as it is
// when it is one sprite; a packed or split sheet needs a name.
bool quorvel_import_choose(const quorvel_sheet &sheet, const std::string &name, quorvel_sheet *out,
                           std::string *why);

// ---- Cut and place ---------------------------------------------------------

// Where the picture of one frame comes from: the w x h pixels at sheet_x,
// sheet_y of the sheet's image go to at_x, at_y of the picture; the rest
// of the picture is transparent.
struct quorvel_import_cut {
  int sheet_x, sheet_y, w, h;
  int at_x, at_y;
};

// Every picture's size (the frames' sourceSize, one for all) and each
// frame's cut, in the sheet's order.
struct quorvel_import_pictures {
  int w, h;
  std::vector<quorvel_import_cut> cuts;
};

// The pictures as the export describes them. A frame's rectangle may hold
// more than the picture (padding, extruded edges, inner padding: the
// picture's pixels are spriteSourceSize's size in its middle), or less (a
// trimmed frame: its pixels go where spriteSourceSize puts them in the
// untrimmed picture). Refused, with the frame's place: rotated frames,
// pictures of different sizes, sides over 65535, a trimmed part outside
// its picture.
bool quorvel_import_cut_pictures(const quorvel_sheet &sheet, quorvel_import_pictures *out, std::string *why);

// ---- Tags as animations ----------------------------------------------------

// One animation: the sheet's frames in the order it shows them.
struct quorvel_import_animation {
  int tag;  // its tag in sheet.tags, or -1: every frame, the sheet having no tag
  std::string name;  // the tag's name, made distinct from the names before it
  std::vector<int> frames;
  bool loops;
};

// The animations of the tags asked for (`only`, or every tag), in the
// sheet's order. A tag whose frames are not all in the sheet is left out
// with a warning naming it; a second tag of a name is kept as "NAME 2"
// with a warning. A name in `only` that no tag has is an error.
bool quorvel_import_animations(const quorvel_sheet &sheet, const std::vector<std::string> &only,
                               std::vector<quorvel_import_animation> *out, std::vector<std::string> *warnings,
                               std::string *why);

// ---- Slices as positions and boxes -----------------------------------------

struct quorvel_import_xy {
  int x, y;
  bool operator==(const quorvel_import_xy &) const = default;
};

// Distinct values, in the order of the frames that first use them, with
// the frames using each and each frame's value.
struct quorvel_import_values {
  std::vector<quorvel_import_xy> values;
  std::vector<std::vector<int>> users;
  std::vector<int> of_frame;  // by sheet frame; -1 for a frame not shown
};

struct quorvel_import_places {
  const quorvel_sheet_slice *origin, *box;  // the slices read, or null
  quorvel_import_values positions;  // x, y: the picture placed at minus the origin's pivot
  quorvel_import_values boxes;  // x: the left edge, y: the right edge
};

// The positions and boxes of the frames `shown` (in the sheet's order) from
// the slices named `origin_slice` and `box_slice`; every other slice is
// ignored, however its keys are written. Boxes span the picture's width
// (`picture_w`) where there is no box slice; `boxes_from_origin` counts
// their columns from the origin.
bool quorvel_import_places_of(const quorvel_sheet &sheet, const std::vector<int> &shown,
                              const std::string &origin_slice, const std::string &box_slice, int picture_w,
                              bool boxes_from_origin, quorvel_import_places *out, std::string *why);
