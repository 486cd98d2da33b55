// SPDX-License-Identifier: Zlib
// The conversion's options on the command line, one table for every program
// that converts the pictures (quorvel-pictures writes them, quorvel-preview
// draws them as the device shows them), so that one command line means the
// same pictures in both.
//
//   std::vector<option_entry> table = own options...;
//   size_t first = table.size();
//   table.insert(table.end(), pic_conversion_options, pic_conversion_options + pic_n_conversion_options);
//   ...
//   case it.what in [first, first + pic_n_conversion_options):
//     if (!pic_option_take(it.what - first, it, &o, &problem)) usage error: problem
#pragma once

#include <cstddef>
#include <string>

#include "options.h"
#include "pictures.h"

// The options, in this order.
constexpr size_t pic_opt_bpp = 0, pic_opt_order = 1, pic_opt_tiles = 2, pic_opt_palette = 3, pic_opt_transparent = 4,
                 pic_opt_alpha_threshold = 5, pic_opt_quantize = 6, pic_opt_no_dedup = 7;
constexpr size_t pic_n_conversion_options = 8;
extern const option_entry pic_conversion_options[pic_n_conversion_options];

// Takes option `which` of pic_conversion_options, as the reader found it, into
// `*o`; false with the usage problem (option_bad_value's line) when its
// value is not one the option takes.
bool pic_option_take(size_t which, const option_item &it, pic_options *o, std::string *problem);

// "16x16" as 16 and 16 (each from 1 to 99999); false for anything else.
bool pic_size_of(const std::string &v, int *w, int *h);
