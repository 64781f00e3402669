/*
 * Runs both trim_text overloads over one table, so the std::string form and the in-place char
 * buffer form must agree on each case. Then tries file_exists on a temporary directory that the
 * test builds and removes.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "door/door.h"

namespace {

TEST(TrimText, CutsAtTabAndStripsTrailingControls) {
  const struct {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"", ""},
      {"words and more\tremark", "words and more"},
      {"words \t remark", "words"},
      {"\tall remark", ""},
      {"     ", ""},
      {"line\r\n", "line"},
      {"  leading stays  ", "  leading stays"},
      {"caf\xe9", "caf\xe9"},
      {"caf\xe9 \x01\x1f\x03", "caf\xe9"},
      {"del\x7f", "del\x7f"},
      {"inner\x01\x02keeps", "inner\x01\x02keeps"},
      {std::string(3000, 'a') + std::string(3000, ' '), std::string(3000, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    std::string s = c.text;
    trim_text(s);
    EXPECT_EQ(s, c.trimmed);
    // The char* form finds its length by the ending NUL, so one is added; trimming only shortens,
    // so the buffer need not grow.
    std::vector<char> buffer(c.text.begin(), c.text.end());
    buffer.push_back('\0');
    trim_text(buffer.data());
    EXPECT_EQ(std::string(buffer.data()), c.trimmed);
  }
}

TEST(FileExists, PlainFilesOnlyWithoutRegardToCase) {
  char pattern[] = "/tmp/existsXXXXXX";
  std::string dir = ::mkdtemp(pattern);
  std::ofstream(dir + "/INTRSBBS.DAT") << "1";
  ::mkdir((dir + "/SUB").c_str(), 0755);
  EXPECT_TRUE(file_exists(dir + "/INTRSBBS.DAT"));
  // A backslash separator and lower case must still find INTRSBBS.DAT.
  EXPECT_TRUE(file_exists(dir + "\\intrsbbs.dat"));
  EXPECT_FALSE(file_exists(dir + "/SUB"));
  EXPECT_FALSE(file_exists(dir + "/MISSING.DAT"));
  std::string command = "rm -rf '" + dir + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
