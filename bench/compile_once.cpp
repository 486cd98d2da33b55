// SPDX-License-Identifier: Zlib
// One compile through the API with everything a tool can ask for (the
// statements, the facts, the bytes and the text), for bench/run's figure
// of the language server's re-check:
//   compile_once FILE.a
#include "quorvel_api.h"

int main(int argc, char **argv)
{
  if (argc != 2)
    return 2;
  quorvel_result r;
  quorvel_compile_file(argv[1], &r);
  return r.status;
}
