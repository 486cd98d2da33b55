// SPDX-License-Identifier: Zlib
// The language server on any stream of bytes. The first byte chooses how
// the rest is read: even, as the bytes on the server's standard input
// (headers and all); odd, as message bodies separated by 0x1e, each framed
// as a client would, after an initialize and the opening of a description
// (with the second bit set, the first part is that description's text),
// so that the fuzzer works on the text, the methods and their params. Whatever comes
// in, the server must not crash, and everything it writes must be framed
// messages of JSON.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quorvel_api.h"

#include "server.h"

namespace {

const char *initialize = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})";
const char *description =
    "Symbol f\nPictureSizePixels 8 8\nPictureSizeBytes 32\nPictureBPP 4\nPosition 0 -1 2\nPosition 1 3 4\n"
    "BoundingBox 0 -4 4\nAnimation 0 // walk\nFrame 0 3 1\nFrame 1 2\nNext 0\nAnimation 1 // \xc3\xa9\nFrame 2 0 5 3\n";

// The didOpen of `text`, as a client writes it.
std::string opening(std::string_view text)
{
  lsp_json open = {{"jsonrpc", "2.0"},
                   {"method", "textDocument/didOpen"},
                   {"params", {{"textDocument", {{"uri", "file:///f.a"}, {"version", 1}, {"text", std::string(text)}}}}}};
  return lsp_dump(open);
}

void check_output(const std::string &out)
{
  lsp_reader r;
  lsp_reader_add(&r, out);
  std::string body;
  for (;;) {
    lsp_frame_status f = lsp_reader_take(&r, &body);
    if (f == lsp_frame_none)
      break;
    if (f != lsp_frame_body || lsp_json::parse(body, nullptr, false).is_discarded())
      abort();
  }
  if (r.start != r.buf.size())
    abort();  // a message cut short
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size == 0)
    return 0;
  lsp_server s;
  std::string_view rest(reinterpret_cast<const char *>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    // In pieces of varied sizes, as reads return them.
    size_t piece = 1 + data[0] / 2;
    while (!rest.empty()) {
      size_t n = rest.size() < piece ? rest.size() : piece;
      lsp_receive(&s, rest.substr(0, n));
      rest.remove_prefix(n);
    }
  } else {
    // With the second bit, the first part is the description opened.
    std::string_view text = description;
    if ((data[0] & 2) != 0) {
      size_t end = rest.find('\x1e');
      text = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    std::string all = quorvel_cat({initialize, "\x1e", opening(text), "\x1e", rest});
    std::string_view left = all;
    while (!left.empty()) {
      size_t end = left.find('\x1e');
      std::string framed;
      lsp_frame(left.substr(0, end), &framed);
      lsp_receive(&s, framed);
      left.remove_prefix(end == std::string_view::npos ? left.size() : end + 1);
    }
  }
  check_output(s.out);
  return 0;
}
