// SPDX-License-Identifier: Zlib
// What the companions make of the animations' names (quorvel_result::names,
// with quorvel_want_names; the API defines them): the constants quorvel-set declares in
// NAME_set.h, and the names that cannot have theirs, which quorvel-set
// refuses and quorvel-lint warns about, in the same words.
//
//   anim_names_problems(r.symbol, r.names)                  what is wrong, at its place
//   anim_names_declarations(r.symbol, r.names, r.anim_count, from)  the header's constants
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel_api.h"

// One thing wrong with a name, at the name.
struct anim_names_problem {
  quorvel_place place;  // of the name
  std::string message;  // without the place and the severity
  const char *check;    // the lint's check: "duplicate-name" or "unusable-name"
  bool refused;         // quorvel-set cannot write the header with it: an error there
  bool noted;           // a note at the other name follows
  quorvel_place note_place;
  std::string note;
};

// The problems of `names` (a result's), in the order
// of the text:
//   duplicate-name  two names of one identifier (refused: one constant
//                   cannot be both); the note is at the first
//   unusable-name   the identifier "count" (refused: the header's number
//                   of animations); no identifier at all (no constant);
//                   bytes that are not UTF-8 text, or control characters
//                   (tools that show the name cannot)
// With `refused_only`, only those quorvel-set refuses (a build step need
// not look further).
std::vector<anim_names_problem> anim_names_problems(std::string_view symbol,
                                                    const std::vector<quorvel_anim_name> &names,
                                                    bool refused_only = false);

// The header's constants, for C and C++: an enum of SYMBOL_anim_ID = K for
// each name that has an identifier, K its animation, each with the name in
// a comment, then SYMBOL_anim_count = `anims`, the number of animations
// (also when no animation is named). `from` names the description in its
// comment. The names must be free of refused problems.
std::string anim_names_declarations(std::string_view symbol, const std::vector<quorvel_anim_name> &names,
                                    size_t anims, std::string_view from);

// A name as a message or a comment shows it, between `quote` characters:
// printable ASCII and UTF-8 text as they are, the quote, the backslash,
// control characters and bytes that are not UTF-8 as \xHH; in a C comment
// (`in_comment`) '*' too, so that the name can neither end the comment
// nor open another.
std::string anim_names_shown(std::string_view name, char quote, bool in_comment);
