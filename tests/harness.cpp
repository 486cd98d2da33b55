// SPDX-License-Identifier: Zlib
#include "harness.h"

#include <sstream>

namespace {

// Keeps the status and both streams beside the whole result, so a test can read either. The probe
// starts empty here: parse and lex put theirs in afterwards, while run and run_main leave it
// empty.
run_result from(const quorvel_result &r)
{
  return run_result{r.status, r.out, r.err, r, {}};
}

}  // namespace

run_result run(std::string_view input, const char *name)
{
  quorvel_result r;
  quorvel_compile_text(name, input, &r);
  return from(r);
}

run_result run_main(int argc, const char **argv)
{
  quorvel_result r;
  quorvel_run_main(argc, argv, &r);
  return from(r);
}

run_result parse(std::string_view input, int64_t first_line)
{
  quorvel_result r;
  quorvel_probe p;
  quorvel_parse_text(input, first_line, &r, &p);
  run_result result = from(r);
  result.probe = p;
  return result;
}

std::string dump(const quorvel_result &set)
{
  std::ostringstream s;
  s << "symbol " << (!set.symbol.empty() ? set.symbol : "(none)") << "\n";
  s << "picture " << set.picture_width << "x" << set.picture_height << ", " << set.picture_bytes << " bytes, "
    << set.picture_bpp << " bpp\n";
  for (const quorvel_position_fact &p : set.positions)
    s << "position " << p.index << ": " << p.x << " " << p.y << "\n";
  for (const quorvel_box_fact &b : set.boxes)
    s << "box " << b.index << ": " << b.x1 << " " << b.x2 << ", mirror width " << b.size_x << "\n";
  // Animations are numbered here in list order, whereas positions and boxes print the index they
  // carry.
  int k = 0;
  for (const quorvel_anim_fact &a : set.anims) {
    s << "animation " << k++ << ": next " << a.next_anim << " " << a.next_frame << "\n";
    for (const quorvel_frame_fact &f : a.frames)
      s << "  frame: picture " << f.picture << ", delay " << f.delay << ", position " << f.position << ", box "
        << f.box << "\n";
  }
  return s.str();
}

std::string section(const std::string &out, const std::string &title)
{
  // The newline is part of the search, so a title matches only where nothing follows it on its
  // line.
  size_t start = out.find("// " + title + "\n");
  if (start == std::string::npos)
    return "(no section " + title + ")";
  // Goes back to the start of the title's line. On the first line rfind gives npos, and npos + 1
  // wraps to 0, the start of the text.
  start = out.rfind('\n', start) + 1;
  size_t end = out.find("//---- Byte", start);
  // Moves the end back to the start of the marker line, so that no part of the marker is returned.
  if (end != std::string::npos)
    end = out.rfind('\n', end) + 1;
  return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

lex_result lex(std::string_view input)
{
  quorvel_result r;
  quorvel_probe p;
  quorvel_scan_text(input, 1, &r, &p);
  std::string tokens;
  for (const quorvel_token &t : p.tokens) {
    std::string name = t.name;
    if (name.rfind("TOK_", 0) == 0)
      name = name.substr(4);
    // Appended piece by piece: g++ 12 at -O3 sees an overlap in
    // "(" + string that cannot happen.
    if (name == "INT")
      name.append("(").append(std::to_string(t.value)).append(")");
    else if (name == "IDENT" || name == "STRING")  // the text: NUL bytes included
      name.append("(").append(t.text).append(")");
    if (!tokens.empty())
      tokens += ' ';
    tokens += name + "@" + std::to_string(t.line);
  }
  run_result result = from(r);
  result.probe = p;
  return {tokens, result};
}
