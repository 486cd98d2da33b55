// SPDX-License-Identifier: Zlib
// quorvel-lint [--graph] [--werror] FILE.a
// quorvel-lint --version
//
// Warnings (or the compiler's messages) go to the error stream, the graph
// to the standard output. Exit status: 0 when the description is accepted,
// with or without warnings; 3 with --werror and at least one warning; the
// compiler's own status when it rejects the description or cannot open or
// read it (1, or 2); 2 for a wrong command line.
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
#include "options.h"
#include "output_file.h"
#include "quorvel_api.h"
#include "quorvel_version.h"
#include "memory.h"

namespace {

const option_entry option_table[] = {
    {"graph", 0, nullptr, "also write a Graphviz DOT graph of the animations\non the standard output"},
    {"werror", 0, nullptr, "a warning fails the run (exit status 3)"},
};
enum { opt_graph, opt_werror };

const option_program program = {
    "quorvel-lint", QUORVEL_VERSION_STRING, "[--graph] [--werror] FILE.a",
    "Reads FILE.a as quorvel does and reports, on the error stream, what the\n"
    "compiler accepts but is almost surely a mistake, one line each:\n"
    "  FILE:LINE:COLUMN: warning: MESSAGE [CHECK]\n"
    "When the compiler rejects the description, its errors instead.\n",
    option_table, sizeof option_table / sizeof option_table[0],
    "Exit status: 0 when the compiler accepts the description, with or without\n"
    "warnings; the compiler's status (1 or 2) when it rejects the description or\n"
    "cannot read it; 2 for a wrong command line (one line naming the problem,\n"
    "then \"Try 'quorvel-lint --help'.\"); 3 with --werror and at least one\n"
    "warning.\n"};

[[noreturn]] void usage(const option_reader &r, const std::string &problem)
{
  quorvel_write_err(option_usage_error(r, problem));
  quorvel_exit(2);
}

}  // namespace

int main(int argc, char **argv)
{
  // As the compiler's: the same bytes everywhere, and a reader of the
  // graph that goes away gives a write error, not a death.
  quorvel_prepare_streams();
  output_file_run.program = "quorvel-lint";  // for "Out of memory!" (memory.h)
  bool graph = false, werror = false;
  const char *path = nullptr;
  option_reader cl = option_start(&program, argc, argv);
  option_item it;
  while (option_next(&cl, &it)) {
    switch (it.what) {
    case option_help:
      quorvel_write_out(option_help_text(program));
      quorvel_exit(0);
    case option_version:
      quorvel_write_out(option_version_text(program));
      quorvel_exit(0);
    case option_problem:
      usage(cl, it.problem);
    case opt_graph:
      graph = true;
      break;
    case opt_werror:
      werror = true;
      break;
    default:
      if (path != nullptr)
        usage(cl, option_extra_operand(it.value));
      path = it.value;
    }
  }
  if (path == nullptr)
    usage(cl, option_missing_operand("FILE.a"));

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
