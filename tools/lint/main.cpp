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
#include "quorvel_api.h"
#include "quorvel_version.h"
#include "runtime.h"
#include "text.h"

namespace {

// Straight to the error stream, whole: no stdio, whose streams and
// formatting cost a dynamically linked program its imports at every start.
void err_text(std::string_view s)
{
  while (!s.empty()) {
#ifdef _WIN32
    long w = _write(2, s.data(), static_cast<unsigned>(s.size() < (1u << 30) ? s.size() : (1u << 30)));
#else
    long w = write(2, s.data(), s.size());
#endif
    if (w <= 0)
      return;
    s.remove_prefix(static_cast<size_t>(w));
  }
}

std::string usage_line(const char *program)
{
  return cat({"Syntax: ", text_of(program), " [--graph] [--werror] <file.a>\n"});
}

}  // namespace

// Out of memory, the lint ends as the compiler does: its words, status 2.
void tool_out_of_memory()
{
  err_text("quorvel-lint: Out of memory!\n");
  quorvel_exit(2);
}

int main(int argc, char **argv)
{
  // As the compiler's: the same bytes everywhere, and a reader of the
  // graph that goes away gives a write error, not a death.
  quorvel_prepare_streams();
  const char *program = argc >= 1 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "quorvel-lint";
  bool graph = false, werror = false, options = true;
  const char *path = nullptr;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    if (options && same(a, "--")) {
      options = false;
    } else if (options && same(a, "--graph")) {
      graph = true;
    } else if (options && same(a, "--werror")) {
      werror = true;
    } else if (options && same(a, "--version")) {
      quorvel_write_out("quorvel-lint " QUORVEL_VERSION_STRING "\n");
      quorvel_exit(0);
    } else if (options && (same(a, "--help") || same(a, "-h"))) {
      quorvel_write_out(usage_line(program));
      quorvel_exit(0);
    } else if (options && a[0] == '-' && a[1] != '\0') {
      err_text(cat({text_of(program), ": unknown option ", text_of(a), "\n", usage_line(program)}));
      quorvel_exit(1);
    } else if (path == nullptr) {
      path = a;
    } else {
      err_text(cat({text_of(program), ": one description at a time\n", usage_line(program)}));
      quorvel_exit(1);
    }
  }
  if (path == nullptr) {
    if (argc <= 1)
      quorvel_write_out(usage_line(program));
    else
      err_text(usage_line(program));
    quorvel_exit(argc <= 1 ? 0 : 1);
  }

  // Held to the exit, which ends the process without handing the memory
  // back piece by piece.
  quorvel_result r;
  quorvel_compile_file_with(path, quorvel_lint_wants, &r);
  std::string report, dot;
  int warnings = quorvel_lint_result(path, r, &report, graph ? &dot : nullptr);
  err_text(report);
  quorvel_write_out(dot);
  if (warnings < 0)
    quorvel_exit(-warnings);
  quorvel_exit(werror && warnings > 0 ? 3 : 0);
}
