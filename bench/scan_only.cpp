// SPDX-License-Identifier: Zlib
// The scanner alone over a whole description, token after token to the
// end: bench/run counts its instructions, less those of a run on an empty
// file, as the cost of scanning. In the compiler the release build puts
// the scanner in line in the parser, where no function is left to count.
//   scan_only FILE
#include <cstdio>
#ifndef _WIN32
#include <fcntl.h>
#endif

#include "quorvel.yac.h"

int main(int argc, char **argv)
{
  if (argc != 2) {
    fprintf(stderr, "usage: scan_only FILE\n");
    return 2;
  }
#ifdef _WIN32
  yyin = fopen(argv[1], "rb");
  if (yyin == nullptr) {
#else
  yyin = open(argv[1], O_RDONLY);
  if (yyin < 0) {
#endif
    perror(argv[1]);
    return 2;
  }
  quorvel_init(&anim_set, argv[1]);
  while (yylex() != TOK_EOF) {
  }
  quorvel_exit(exit_ok);
}
