// Fuzz target: the whole pipeline on arbitrary bytes, in process.
//
// Beyond surviving, every run must end in one of the documented outcomes:
//   0  the whole text: it ends with "};\n", and the last marker counts the
//      bytes of the array;
//   1  diagnostics, and no part of the array on the standard output;
//   2  exactly one line on the error stream.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quorvel.h"

namespace {

[[noreturn]] void violated(const char *what, const std::string &out, const std::string &err)
{
  fprintf(stderr, "property violated: %s\n--- stdout (%zu bytes) ---\n%.2000s\n--- stderr ---\n%.2000s\n", what,
          out.size(), out.c_str(), err.c_str());
  abort();
}

// The bytes of the array: every byte is written followed by a comma, and
// no comma appears outside comments otherwise.
long count_array_bytes(std::string_view body)
{
  long n = 0;
  bool comment = false;
  for (size_t i = 0; i < body.size(); i++) {
    char c = body[i];
    if (c == '\n')
      comment = false;
    else if (!comment && c == '/' && i + 1 < body.size() && body[i + 1] == '/')
      comment = true;
    else if (!comment && c == ',')
      n++;
  }
  return n;
}

void check_complete(const std::string &out, const std::string &err)
{
  if (!err.empty())
    violated("status 0 with diagnostics", out, err);
  static const char tail[] = " ----\n};\n";
  if (out.size() < sizeof tail || out.compare(out.size() - (sizeof tail - 1), sizeof tail - 1, tail) != 0)
    violated("status 0 without the closing lines", out, err);
  // Echoed characters come before the banner and are never newlines.
  size_t open = out.find("\n{\n");
  size_t marker = out.rfind("//---- Byte ");
  if (open == std::string::npos || marker == std::string::npos || marker < open)
    violated("status 0 without the array", out, err);
  long last = strtol(out.c_str() + marker + 12, nullptr, 10);
  long counted = count_array_bytes(std::string_view(out).substr(open + 3, marker - (open + 3)));
  if (last != counted)
    violated("the last marker does not count the bytes of the array", out, err);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string out, err;
  quorvel_capture_out = &out;
  quorvel_capture_err = &err;
  int status = quorvel_run_string("fuzz.a", std::string_view(reinterpret_cast<const char *>(data), size));
  quorvel_capture_out = quorvel_capture_err = nullptr;
  quorvel_reset();

  switch (status) {
  case 0:
    check_complete(out, err);
    break;
  case 1:
    if (out.find("Animation Data") != std::string::npos || out.find("_set[]") != std::string::npos)
      violated("status 1 with part of the array on the standard output", out, err);
    if (err.empty() && out.find(", aborting.\n") == std::string::npos)
      violated("status 1 without a diagnostic", out, err);
    break;
  case 2:
    if (err.empty() || err.find('\n') != err.size() - 1)
      violated("status 2 without exactly one line on the error stream", out, err);
    break;
  default:
    violated("an undocumented exit status", out, err);
  }
  return 0;
}
