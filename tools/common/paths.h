// SPDX-License-Identifier: Zlib
// Paths as the companions take them apart, put together and show them,
// lexically, without std::filesystem (it would bring the C++ library's
// exceptions and their imports to every start of the lean programs).
//
//   path_parts p = path_split("sprites/hero.a");
//   // p.folder "sprites/", p.name "hero.a", p.stem "hero", p.extension ".a"
//   path_join("out", "hero_set.c")         // "out/hero_set.c"
//   path_normal("d/./sprites//../w.a")     // "d/w.a"
//   path_make_folders("out/sets")          // 0, or the errno of the failure
//   path_quoted("out/x\n.a")               // "'out/x\n.a'" with the \n as two characters
//
// Separators: "/" everywhere; on Windows also "\" and a drive ("C:") before
// the first name. A path that comes from elsewhere (a file an editor wrote
// on Windows) is taken in the style it plainly has: path_style_of says
// Windows for a drive letter ("C:" then a name or a separator), a "\\"
// start, or backslashes with no slash at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum path_style {
  path_native,   // the platform's
  path_posix,    // "/" only
  path_windows,  // "/" and "\", drives
};

// The style `p` plainly has: path_windows by the rules above, else
// path_native.
path_style path_style_of(std::string_view p);

bool path_is_separator(char c, path_style style = path_native);

// The parts of a path, each a view into it; folder + name is the whole.
//   folder     everything up to and with the last separator ("" for none)
//   name       the last component: "" when the path ends with a separator
//   stem       name without its extension
//   extension  from the last '.' of name, when the dot does not begin it
//              (".a" of "hero.a", "" of ".hidden" and of "..")
struct path_parts {
  std::string_view folder, name, stem, extension;
};
path_parts path_split(std::string_view p, path_style style = path_native);

// Whether the last component is a name: path_split(p).name is not empty
// (p is not empty, ends with no separator and is not a drive alone),
// found from its end without splitting it.
bool path_ends_in_name(std::string_view p, path_style style = path_native);

bool path_is_absolute(std::string_view p, path_style style = path_native);

// DIR/NAME: one "/" between them unless DIR is empty or ends with a
// separator; NAME alone when it is absolute.
std::string path_join(std::string_view dir, std::string_view name);

// The lexical normal form, as std::filesystem::path::lexically_normal
// gives it: separators made one (the platform's own), "." dropped,
// "NAME/.." taken away, "." for nothing.
std::string path_normal(std::string_view p);

// DIR and every missing folder above it, as `mkdir -p` makes them.
// Returns 0 when DIR is a folder at the end, else the errno of the step
// that failed (ENOTDIR when a file stands in the way); *failed, when
// given, gets the folder that could not be made.
int path_make_folders(std::string_view dir, std::string *failed = nullptr);

// P from the current folder, normalised: absolute as it is, "" when the
// current folder cannot be read.
std::string path_absolute(std::string_view p);

// A depfile's rule in Make's syntax (Ninja, Make and Meson read it):
// "TARGET: INPUT...\n", the target as the build named it (Make tells
// "build/x" and "/src/build/x" apart), every input absolute, so that the
// build finds them whatever folder the program ran in; the characters Make
// takes apart (space, '#', '$') escaped, the empty inputs left out and
// each file named once.
std::string path_make_rule(std::string_view target, const std::string_view *inputs, size_t n);

// The one way a file name stands in a message: line breaks, tabs and other
// control characters escaped (\n, \r, \t, \xHH), so that the message stays
// one line and shows what is really there; every other byte as it is.
std::string path_shown(std::string_view p);
// The same between single quotes, as messages name a file: 'out/x.a'.
std::string path_quoted(std::string_view p);
// One byte as path_shown shows it, into out (at most 4 bytes, and a NUL);
// returns the length. Allocates nothing, for the out-of-memory message.
size_t path_shown_char(unsigned char c, char out[5]);
