// SPDX-License-Identifier: Zlib
// Writes a generated description to the standard output:
//   gen_description FRAMES
#include <cstdio>
#include <cstdlib>

#include "gen.h"

int main(int argc, char **argv)
{
  std::string text = generate_description(argc > 1 ? atol(argv[1]) : 15000);
  return fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
