// SPDX-License-Identifier: Zlib
// The Symbols of one target's sets, checked once all of them are written:
// two sets whose arrays share a name would meet only in the linker, as a
// duplicate definition naming neither description. quorvel_add_set runs
// the check as `quorvel-set --check-symbols LIST STAMP`; these are its
// steps, on the texts the program read.
//
// LIST holds two lines per set: the file that names its array, then its
// description. That file is the set's header (a name ending in ".h", whose
// guard line "#define QUORVEL_SET_H_<array>" names it) or the stamp
// quorvel-set --stamp wrote (the array on its first line).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct set_symbols_entry {
  std::string marker;       // the header or the stamp
  std::string description;  // as the list names it
};

// The entries of LIST's text; a last line without its pair is left out.
std::vector<set_symbols_entry> set_symbols_list(std::string_view text);

// The array named by a marker file's text, from its name (a header or a
// stamp); empty when the text names none.
std::string set_symbols_array(std::string_view marker, std::string_view text);

// A set whose array an earlier set of the list defines already.
struct set_symbols_clash {
  size_t set;    // its index in the list
  size_t first;  // the index of the earlier set
};

// The clashes among the arrays (one per set of the list, in its order),
// each name looked up once: the cost grows with the sets, not their square.
std::vector<set_symbols_clash> set_symbols_clashes(const std::vector<std::string> &arrays);

// Where a description writes its Symbol: the line (from 1) of the first
// line that starts, after blanks, with the word Symbol and a blank, and
// the word after it; line 1 and an empty word when no line does (a sprite
// sheet's JSON).
struct set_symbols_place {
  size_t line;
  std::string symbol;
};
set_symbols_place set_symbols_find(std::string_view description_text);

// The error line of a clash, at the later set's Symbol line:
// "DESC:LINE:1: error: Symbol S is also the Symbol of FIRST: both sets
// would define ARRAY; give one of them another Symbol\n". SYMBOL is the
// word found there, or else the array's name without its "_set".
std::string set_symbols_message(std::string_view description, const set_symbols_place &at,
                                std::string_view first, std::string_view array);

// The arrays' names, one a line, for the file the target's own sources
// depend on.
std::string set_symbols_names(const std::vector<std::string> &arrays);
