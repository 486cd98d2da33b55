// SPDX-License-Identifier: Zlib
// The companions' messages (messages.h).
#include "messages.h"

#include <cstring>

#include "paths.h"
#include "quorvel_api.h"

std::string message_at(std::string_view file, uint64_t line, uint64_t column, message_kind kind,
                       std::string_view text)
{
  std::string s = path_shown(file);
  if (line != 0) {
    s += ':' + std::to_string(line);
    if (column != 0)
      s += ':' + std::to_string(column);
  }
  // Any kind other than error and warning comes out as a note.
  s += kind == message_error ? ": error: " : kind == message_warning ? ": warning: " : ": note: ";
  s += text;
  s += '\n';
  return s;
}

std::string message_tool(std::string_view program, std::string_view text)
{
  std::string s(program);
  s += ": ";
  s += text;
  s += '\n';
  return s;
}

// The copy into a string matters: strerror may reuse its buffer on a later call.
std::string message_reason(int err) { return strerror(err); }

// The caller's errno arrives by value, so nothing called while the line is built can change the
// reason shown.
std::string message_cannot(std::string_view program, std::string_view verb, std::string_view file, int err)
{
  std::string s = "cannot ";
  s += verb;
  s += ' ';
  s += path_quoted(file);
  s += ": ";
  s += message_reason(err);
  return message_tool(program, s);
}

void message_say(std::string_view line) { quorvel_write_err(line); }
