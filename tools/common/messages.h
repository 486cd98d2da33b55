// SPDX-License-Identifier: Zlib
// The lines the companions write on their error stream, one form each:
//
//   hero.a:12:5: error: MESSAGE        at a place in a file, for editors
//   hero.a:12:5: warning: MESSAGE      (and note:)
//   quorvel-set: MESSAGE               the tool's own
//   quorvel-import: cannot write 'out/x.a': No such file or directory
//                                      a file that cannot be read or
//                                      written: its name and the system's
//                                      reason, always both
//
//   message_say(message_cannot(program, "write", path, errno));
//
// File names are shown as paths.h shows them (path_shown, path_quoted).
// The builders return the line with its line end; message_say writes it on
// the error stream at once and whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum message_kind { message_error, message_warning, message_note };

// "FILE:LINE:COL: KIND: TEXT\n"; without LINE (0) "FILE: KIND: TEXT\n",
// without COL (0) "FILE:LINE: KIND: TEXT\n".
std::string message_at(std::string_view file, uint64_t line, uint64_t column, message_kind kind,
                       std::string_view text);

// "PROGRAM: TEXT\n".
std::string message_tool(std::string_view program, std::string_view text);

// "PROGRAM: cannot VERB 'FILE': REASON\n", REASON strerror(err): VERB is
// what failed ("read", "write", "open", "make the folder").
std::string message_cannot(std::string_view program, std::string_view verb, std::string_view file, int err);
// The reason alone, as message_cannot words it ("No such file or directory").
std::string message_reason(int err);

void message_say(std::string_view line);
