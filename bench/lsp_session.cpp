// SPDX-License-Identifier: Zlib
// Writes what an editor sends quorvel-lsp for the speed figures of
// bench/run: initialize, the opening of a description, CHANGES one-byte
// edits as the author types (incremental: a blank inserted at the start),
// HOVERS hovers on its last line, shutdown and exit.
//   lsp_session FILE.a CHANGES HOVERS > session
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

namespace {

void send(const nlohmann::json &m)
{
  std::string body = m.dump();
  std::printf("Content-Length: %zu\r\n\r\n", body.size());
  std::fwrite(body.data(), 1, body.size(), stdout);
}

}  // namespace

int main(int argc, char **argv)
{
  if (argc != 4)
    return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  long changes = std::atol(argv[2]), hovers = std::atol(argv[3]);
  long lines = 0;
  for (char c : text)
    lines += c == '\n';
  const char *uri = "file:///bench.a";
  send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", nlohmann::json::object()}}}});
  send({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", nlohmann::json::object()}});
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/didOpen"},
        {"params", {{"textDocument", {{"uri", uri}, {"languageId", "quorvel"}, {"version", 1}, {"text", text}}}}}});
  for (long k = 0; k < changes; k++) {
    nlohmann::json range = {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}};
    send({{"jsonrpc", "2.0"},
          {"method", "textDocument/didChange"},
          {"params", {{"textDocument", {{"uri", uri}, {"version", 2 + k}}}, {"contentChanges", {{{"range", range}, {"text", " "}}}}}}});
  }
  for (long k = 0; k < hovers; k++)
    send({{"jsonrpc", "2.0"},
          {"id", 100 + k},
          {"method", "textDocument/hover"},
          {"params", {{"textDocument", {{"uri", uri}}}, {"position", {{"line", lines > 1 ? lines - 2 : 0}, {"character", 4}}}}}});
  send({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}});
  send({{"jsonrpc", "2.0"}, {"method", "exit"}});
  return std::fflush(stdout) == 0 ? 0 : 1;
}
