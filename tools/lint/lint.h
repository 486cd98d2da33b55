// quorvel-lint as a library: finds what the compiler accepts in a
// description but is almost surely a mistake, and draws the animations.
// The command (main.cpp) is a thin layer over these two functions; other
// tools call them in process, also after a compile in the same process.
//
// The checks, one name each (the manual, quorvel-lint(1), explains them):
//   next-animation   Next names an animation that does not exist
//   next-frame       Next names a frame its animation does not have
//   frame-position   a frame's position index is beyond the positions
//   frame-box        a frame's bounding box index is beyond the boxes
//   numbering        a Position, BoundingBox or Animation number differs
//                    from its place in the file
//   truncated-value  a value does not fit its field and was truncated
//   stray-character  characters outside any token, copied to the output
//   zero-delay       a frame of delay 0
//   empty-animation  an animation without frames
#pragma once

#include <string>
#include <string_view>

// Reads the description at `path` as `quorvel path` does and checks
// it. Appends to `*report` one line per warning, in the order of the text:
//   PATH:LINE:COLUMN: warning: MESSAGE [CHECK]
// with LINE and COLUMN counted from 1, the column in bytes. When `graph` is
// not null and the description is accepted, appends to `*graph` a Graphviz
// DOT graph of its animations.
//
// Returns the number of warnings. When the compiler rejects the description
// or cannot open or read it, returns minus the exit status `quorvel path`
// has then (-1, or -2 when the input cannot be read, a token is too long or
// memory runs out), and `*report` gets the compiler's messages in its own
// words: what it writes on its error stream, after what it writes on its
// standard output apart from the characters it copies there.
//
// Each call starts and ends with the compiler's state reset (quorvel_reset);
// the caller's capture strings and exit trap are left as they were.
int quorvel_lint_file(const char *path, std::string *report, std::string *graph);

// The same for a description in memory, named `name` in the report, as
// quorvel_run_string(name, text) compiles it.
int quorvel_lint_string(const char *name, std::string_view text, std::string *report, std::string *graph);

// Appends byte `c` as a message shows it between `quote` characters:
// printable ASCII as it is, the quote, the backslash and every other byte
// as \xHH.
void quorvel_lint_show_byte(unsigned char c, char quote, std::string *out);
