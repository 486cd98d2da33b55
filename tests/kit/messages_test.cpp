// SPDX-License-Identifier: Zlib
// The companions' message lines (tools/common/messages.h).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "messages.h"

namespace {

// Whole message strings are compared, final line break included, so wording, punctuation and
// escaping all count: first the messages at a place in a file, then those that begin with a
// program's name.
TEST(Messages, AtAPlaceInAFile)
{
  EXPECT_EQ(message_at("hero.a", 12, 5, message_error, "unexpected number"), "hero.a:12:5: error: unexpected number\n");
  EXPECT_EQ(message_at("hero.a", 3, 1, message_warning, "w [check]"), "hero.a:3:1: warning: w [check]\n");
  EXPECT_EQ(message_at("hero.a", 3, 0, message_note, "n"), "hero.a:3: note: n\n");
  EXPECT_EQ(message_at("hero.a", 0, 0, message_error, "e"), "hero.a: error: e\n");
  // A name with a line break cannot make a second line an editor would read.
  EXPECT_EQ(message_at("a\n1:1: error: b", 2, 1, message_error, "e"), "a\\n1:1: error: b:2:1: error: e\n");
}

TEST(Messages, FileThatCannotBeReadOrWrittenNamesTheFileAndTheReason)
{
  // The reason after the colon is the system's text for the errno value, so these literals hold
  // where strerror words them this way.
  EXPECT_EQ(message_cannot("quorvel-import", "write", "out/x.a", ENOENT),
            "quorvel-import: cannot write 'out/x.a': No such file or directory\n");
  EXPECT_EQ(message_cannot("quorvel-set", "make the folder", "/ro/out", EROFS),
            "quorvel-set: cannot make the folder '/ro/out': Read-only file system\n");
  EXPECT_EQ(message_cannot("quorvel-preview", "read", "a\tb.json", EACCES),
            "quorvel-preview: cannot read 'a\\tb.json': Permission denied\n");
  EXPECT_EQ(message_reason(ENOSPC), strerror(ENOSPC));
  EXPECT_EQ(message_tool("quorvel-lint", "one description at a time"), "quorvel-lint: one description at a time\n");
}

}  // namespace
