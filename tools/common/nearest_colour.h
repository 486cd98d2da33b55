// SPDX-License-Identifier: Zlib
// The palette entry nearest a colour, by a distance weighted as the eye
// weighs red, green and blue: the one match of quorvel-preview's GIF
// palettes and quorvel-pictures' reduced colours. Entry 0 (transparent)
// is never chosen; `colours` has at least two entries. C is any colour
// record with r, g and b.
#pragma once

#include <vector>

template <class C>
int nearest_colour(const std::vector<C> &colours, C c)
{
  long best = -1;
  int at = 1;
  for (size_t i = 1; i < colours.size(); i++) {
    long dr = long{c.r} - colours[i].r, dg = long{c.g} - colours[i].g, db = long{c.b} - colours[i].b;
    long d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
    if (best < 0 || d < best) {
      best = d;
      at = static_cast<int>(i);
    }
  }
  return at;
}
