// SPDX-License-Identifier: Zlib
// quorvel-lint [--graph] [--werror] FILE.a
// quorvel-lint --version
//
// Warnings (or the compiler's messages) go to the error stream, the graph
// to the standard output. Exit status: 0 when the description is accepted,
// with or without warnings; 3 with --werror and at least one warning; the
// compiler's own status when it rejects the description or cannot open or
// read it (1, or 2); 1 for a wrong command line.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "lint.h"
#include "output_file.h"
#include "quorvel_api.h"
#include "quorvel_version.h"
#include "runtime.h"

namespace {

std::string usage_line(const char *program)
{
  return quorvel_cat({"Syntax: ", quorvel_text_of(program), " [--graph] [--werror] <file.a>\n"});
}

}  // namespace

int main(int argc, char **argv)
{
  // As the compiler's: the same bytes everywhere, and a reader of the
  // graph that goes away gives a write error, not a death.
  quorvel_prepare_streams();
  output_file_run.program = "quorvel-lint";  // for "Out of memory!" (memory.h)
  const char *program = argc >= 1 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "quorvel-lint";
  bool graph = false, werror = false, options = true;
  const char *path = nullptr;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    if (options && quorvel_same(a, "--")) {
      options = false;
    } else if (options && quorvel_same(a, "--graph")) {
      graph = true;
    } else if (options && quorvel_same(a, "--werror")) {
      werror = true;
    } else if (options && quorvel_same(a, "--version")) {
      quorvel_write_out("quorvel-lint " QUORVEL_VERSION_STRING "\n");
      quorvel_exit(0);
    } else if (options && (quorvel_same(a, "--help") || quorvel_same(a, "-h"))) {
      quorvel_write_out(usage_line(program));
      quorvel_exit(0);
    } else if (options && a[0] == '-' && a[1] != '\0') {
      quorvel_write_err(quorvel_cat({quorvel_text_of(program), ": unknown option ", quorvel_text_of(a), "\n", usage_line(program)}));
      quorvel_exit(1);
    } else if (path == nullptr) {
      path = a;
    } else {
      quorvel_write_err(quorvel_cat({quorvel_text_of(program), ": one description at a time\n", usage_line(program)}));
      quorvel_exit(1);
    }
  }
  if (path == nullptr) {
    if (argc <= 1)
      quorvel_write_out(usage_line(program));
    else
      quorvel_write_err(usage_line(program));
    quorvel_exit(argc <= 1 ? 0 : 1);
  }

  // Held to the exit, which ends the process without handing the memory
  // back piece by piece.
  quorvel_result r;
  quorvel_compile_file_with(path, quorvel_lint_wants, &r);
  std::string report, dot;
  int warnings = quorvel_lint_result(path, r, &report, graph ? &dot : nullptr);
  quorvel_write_err(report);
  quorvel_write_out(dot);
  if (warnings < 0)
    quorvel_exit(-warnings);
  quorvel_exit(werror && warnings > 0 ? 3 : 0);
}
