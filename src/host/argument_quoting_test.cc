#include "host/argument_quoting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each argument as the rules of the Windows C runtime need it written, from
// the rules themselves: 2n backslashes before a quotation mark are n
// backslashes, 2n + 1 are n and a literal mark, and other backslashes are
// literal.
TEST(ArgumentQuoting, EachArgumentIsWrittenSoThatTheRuntimeGivesItBack) {
  const struct {
    const char* argument;
    const char* written;
  } cases[] = {
      {"plain", "plain"},
      {"C:\\sbbs\\data\\user\\user.tab", "C:\\sbbs\\data\\user\\user.tab"},  // no quotes needed
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"\"", "\"\\\"\""},
      // A folder with a blank that ends in a backslash: the closing mark
      // would be made literal by that backslash, so it is doubled.
      {"C:\\sbbs\\node 1\\", "\"C:\\sbbs\\node 1\\\\\""},
      // Backslashes before a literal mark: each doubled, and one more.
      {"a\\\"b", "\"a\\\\\\\"b\""},
      // Backslashes that no mark follows stay as they are.
      {"\\\\server\\share dir\\x", "\"\\\\server\\share dir\\x\""},
  };
  for (const auto& c : cases) EXPECT_EQ(host::quote_argument(c.argument), c.written) << c.argument;
}

TEST(ArgumentQuoting, ArgumentsAreJoinedBySingleBlanks) {
  EXPECT_EQ(host::command_line({"msg2ans", "--html", "..\\text\\bullet 1.ASC", ""}),
            "msg2ans --html \"..\\text\\bullet 1.ASC\" \"\"");
}

}  // namespace
