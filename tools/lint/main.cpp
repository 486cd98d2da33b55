// quorvel-lint [--graph] [--werror] FILE.a
// quorvel-lint --version
//
// Warnings (or the compiler's messages) go to the error stream, the graph
// to the standard output. Exit status: 0 when the description is accepted,
// with or without warnings; 3 with --werror and at least one warning; the
// compiler's own status when it rejects the description or cannot open or
// read it (1, or 2); 1 for a wrong command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "lint.h"
#include "quorvel_api.h"
#include "quorvel_version.h"

namespace {

void usage(const char *program, FILE *to)
{
  fprintf(to, "Syntax: %s [--graph] [--werror] <file.a>\n", program);
}

}  // namespace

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
    if (options && strcmp(a, "--") == 0) {
      options = false;
    } else if (options && strcmp(a, "--graph") == 0) {
      graph = true;
    } else if (options && strcmp(a, "--werror") == 0) {
      werror = true;
    } else if (options && strcmp(a, "--version") == 0) {
      quorvel_write_out("quorvel-lint " QUORVEL_VERSION_STRING "\n");
      quorvel_exit(0);
    } else if (options && (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0)) {
      usage(program, stdout);
      quorvel_exit(0);
    } else if (options && a[0] == '-' && a[1] != '\0') {
      fprintf(stderr, "%s: unknown option %s\n", program, a);
      usage(program, stderr);
      quorvel_exit(1);
    } else if (path == nullptr) {
      path = a;
    } else {
      fprintf(stderr, "%s: one description at a time\n", program);
      usage(program, stderr);
      quorvel_exit(1);
    }
  }
  if (path == nullptr) {
    usage(program, argc <= 1 ? stdout : stderr);
    quorvel_exit(argc <= 1 ? 0 : 1);
  }

  std::string report, dot;
  int warnings = quorvel_lint_file(path, &report, graph ? &dot : nullptr);
  fwrite(report.data(), 1, report.size(), stderr);
  quorvel_write_out(dot);
  if (warnings < 0)
    quorvel_exit(-warnings);
  quorvel_exit(werror && warnings > 0 ? 3 : 0);
}
