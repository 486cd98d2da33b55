// SPDX-License-Identifier: Zlib
// Fuzz target: the whole pipeline on arbitrary bytes, in process.
//
// Beyond surviving, every run must end in one of the documented outcomes:
//   0  the whole text: it ends with "};\n", the last marker counts the
//      bytes of the array, the reader finds the array well formed, and
//      the API's bytes are the text's;
//   1  diagnostics, and no part of the array on the standard output;
//   2  exactly one line on the error stream;
// and after 1 or 2 the error lines for tools are FILE:LINE:COLUMN: error:
// lines (notes after them), in words without token names. A result
// compiled into again, whose statements the parser writes over, holds the
// statements, the names and the error lines of the fresh one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel_api.h"
// The target-side reader, as the game would use it.
#include "quorvel/anim_set.h"

namespace {

[[noreturn]] void violated(const char *what, const std::string &out, const std::string &err)
{
  fprintf(stderr, "property violated: %s\n--- stdout (%zu bytes) ---\n%.2000s\n--- stderr ---\n%.2000s\n", what,
          out.size(), out.c_str(), err.c_str());
  abort();
}

// The bytes of the array body: outside comments, every value is followed
// by a comma, written as 0xHH or as a decimal number.
std::vector<unsigned char> array_bytes(std::string_view body)
{
  std::vector<unsigned char> bytes;
  std::string value;
  bool comment = false;
  for (size_t i = 0; i < body.size(); i++) {
    char c = body[i];
    if (c == '\n') {
      comment = false;
    } else if (comment) {
    } else if (c == '/' && i + 1 < body.size() && body[i + 1] == '/') {
      comment = true;
    } else if (c == ',') {
      bytes.push_back(static_cast<unsigned char>(strtol(value.c_str(), nullptr, 0)));
      value.clear();
    } else if (c != ' ') {
      value += c;
    }
  }
  return bytes;
}

// The layout as the game's reader sees it.
void check_layout(const std::vector<unsigned char> &bytes, const std::string &out, const std::string &err)
{
  quorvel_set s = quorvel_set_of(bytes.data(), bytes.size());
  unsigned anims = quorvel_anims_num(s);
  if (anims == 0 || quorvel_positions_num(s) == 0 || quorvel_boxes_num(s) == 0)
    violated("an empty section in a written set", out, err);
  if (quorvel_boxes_offset(s) != quorvel_positions_offset(s) + 2 * quorvel_positions_num(s))
    violated("the boxes do not follow the positions", out, err);
  unsigned long expected = quorvel_boxes_offset(s) + 8ul * quorvel_boxes_num(s);
  for (unsigned k = 0; k < anims; k++) {
    long frames = quorvel_anim_frames_num(s, k);
    if (quorvel_anim_offset(s, k) != static_cast<long>(expected) || frames < 0)
      violated("an animation record out of place", out, err);
    expected += 3 + 4 * static_cast<unsigned long>(frames);
  }
  if (expected != bytes.size())
    violated("the records do not fill the array", out, err);
}

void check_complete(const quorvel_result &r)
{
  const std::string &out = r.out, &err = r.err;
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
  std::vector<unsigned char> bytes = array_bytes(std::string_view(out).substr(open + 3, marker - (open + 3)));
  if (last != static_cast<long>(bytes.size()))
    violated("the last marker does not count the bytes of the array", out, err);
  check_layout(bytes, out, err);
  if (bytes != r.bytes)
    violated("the API's bytes differ from the text's", out, err);
}

// Every line "fuzz.a:LINE:COLUMN: error: ..." or "...: note: ...", the
// first an error; only a failure without a place has "fuzz.a: error: ".
void check_error_lines(const quorvel_result &r)
{
  std::string lines = quorvel_error_lines(r, "fuzz.a");
  if (lines.empty() || lines.back() != '\n')
    violated("no error lines for a rejected description", r.out, r.err);
  // (unless the author wrote one: lines quote the text)
  if (lines.find("TOK_") != std::string::npos && r.input.find("TOK_") == std::string::npos)
    violated("a token name in the error lines", r.out, lines);
  size_t at = 0;
  bool first = true;
  while (at < lines.size()) {
    size_t eol = lines.find('\n', at);
    std::string_view line(lines.data() + at, eol - at);
    at = eol + 1;
    if (line.rfind("fuzz.a: error: ", 0) == 0)
      continue;
    size_t p = 7;  // after "fuzz.a:"
    bool ok = line.rfind("fuzz.a:", 0) == 0;
    for (int field = 0; ok && field < 2; field++) {
      size_t digits = p;
      while (p < line.size() && line[p] >= '0' && line[p] <= '9')
        p++;
      ok = p > digits && line[digits] != '0' && p < line.size() && line[p++] == ':';
    }
    std::string_view rest = ok ? line.substr(p) : std::string_view();
    ok = ok && (rest.rfind(" error: ", 0) == 0 || (!first && rest.rfind(" note: ", 0) == 0));
    if (!ok)
      violated("an error line not in the form FILE:LINE:COLUMN: error: MESSAGE", r.out, lines);
    first = false;
  }
}

bool same_place(const quorvel_place &a, const quorvel_place &b)
{
  return a.line == b.line && a.column == b.column && a.offset == b.offset;
}

void check_again(const quorvel_result &fresh, const quorvel_result &again)
{
  bool same = again.status == fresh.status && again.statements.size() == fresh.statements.size() &&
              again.names.size() == fresh.names.size() && again.anim_count == fresh.anim_count;
  for (size_t i = 0; same && i < fresh.statements.size(); i++) {
    const quorvel_statement &a = fresh.statements[i], &b = again.statements[i];
    same = a.keyword == b.keyword && a.n_args == b.n_args && same_place(a.place, b.place) &&
           same_place(a.name_place, b.name_place) && same_place(a.end, b.end);
    for (size_t k = 0; same && k < quorvel_max_args; k++)
      same = a.args[k].value == b.args[k].value && same_place(a.args[k].place, b.args[k].place);
  }
  for (size_t i = 0; same && i < fresh.names.size(); i++)
    same = again.names[i].anim == fresh.names[i].anim && again.names[i].text == fresh.names[i].text &&
           same_place(again.names[i].place, fresh.names[i].place) &&
           same_place(again.names[i].comment, fresh.names[i].comment);
  if (!same || quorvel_error_lines(again, "fuzz.a") != quorvel_error_lines(fresh, "fuzz.a"))
    violated("a result compiled into again differs from a fresh one", fresh.out, again.out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  quorvel_result r;
  int status = quorvel_compile_text("fuzz.a", std::string_view(reinterpret_cast<const char *>(data), size), &r);
  const std::string &out = r.out, &err = r.err;
  // The last input's result, compiled into again.
  static quorvel_result again;
  quorvel_compile_text("fuzz.a", std::string_view(reinterpret_cast<const char *>(data), size), &again);
  check_again(r, again);

  switch (status) {
  case 0:
    check_complete(r);
    break;
  case 1:
    check_error_lines(r);
    if (out.find("Animation Data") != std::string::npos || out.find("_set[]") != std::string::npos)
      violated("status 1 with part of the array on the standard output", out, err);
    if (err.empty() && out.find(", aborting.\n") == std::string::npos)
      violated("status 1 without a diagnostic", out, err);
    break;
  case 2:
    check_error_lines(r);
    if (err.empty() || err.find('\n') != err.size() - 1)
      violated("status 2 without exactly one line on the error stream", out, err);
    break;
  default:
    violated("an undocumented exit status", out, err);
  }
  return 0;
}
