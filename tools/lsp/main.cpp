// SPDX-License-Identifier: Zlib
// quorvel-lsp [--stdio]: the language server for descriptions, speaking
// the Language Server Protocol on its standard input and output. main
// moves bytes between the streams and the server (server.h) and ends with
// the status the protocol gives: 0 after shutdown and exit, 1 otherwise.
#include <cerrno>
#include <string>
#include <string_view>
#include <unistd.h>

#include "memory.h"
#include "options.h"
#include "output_file.h"
#include "quorvel_api.h"
#include "quorvel_version.h"
#include "memory.h"
#include "server.h"

namespace {

const option_entry options[] = {
    {"stdio", 0, nullptr, "talk on the standard input and output (always so; clients pass it)"},
    {"clientProcessId", 0, "PID", "the client's process (accepted and ignored)"},
};

const option_program program = {
    "quorvel-lsp", QUORVEL_VERSION_STRING, "[--stdio]",
    "The language server for Quorvel descriptions: the Language Server Protocol on the standard\n"
    "input and output. An editor starts it; see quorvel-lsp(1).\n",
    options, sizeof options / sizeof options[0],
    "Exit status: 0 after the client's shutdown and exit, 1 when the client exits or goes away\n"
    "without shutdown, 2 for a wrong command line or when memory runs out.\n"};

// Everything the server has for the client; false when the client is gone.
bool write_all(std::string *out)
{
  size_t done = 0;
  while (done < out->size()) {
    ssize_t n = write(STDOUT_FILENO, out->data() + done, out->size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  out->clear();
  return true;
}

}  // namespace

int main(int argc, char **argv)
{
  quorvel_prepare_streams();
  output_file_run.program = "quorvel-lsp";  // for "Out of memory!" (memory.h)
  option_reader r = option_start(&program, argc, argv);
  option_item it;
  while (option_next(&r, &it)) {
    switch (it.what) {
    case option_help:
      quorvel_write_out(option_help_text(program));
      quorvel_exit(0);
    case option_version:
      quorvel_write_out(option_version_text(program));
      quorvel_exit(0);
    case option_problem:
      quorvel_write_err(option_usage_error(r, it.problem));
      quorvel_exit(2);
    case option_operand:
      quorvel_write_err(option_usage_error(r, option_extra_operand(it.value)));
      quorvel_exit(2);
    default:
      break;
    }
  }
  lsp_server server;
  static char chunk[1 << 16];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    lsp_receive(&server, std::string_view(chunk, static_cast<size_t>(n)));
    if (!write_all(&server.out))
      quorvel_exit(1);
    if (server.exited)
      break;
  }
  quorvel_exit(lsp_end_of_input(&server));
}
