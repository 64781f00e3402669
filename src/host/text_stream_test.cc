#include "host/text_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Every line a reader gives for `bytes`, read with `width`.
std::vector<std::string> read_all(const std::string& bytes, size_t width, bool text_mode) {
  char name[] = "/tmp/textXXXXXX";
  int fd = ::mkstemp(name);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::lseek(fd, 0, SEEK_SET);
  host::File file(fd);
  host::LineReader reader(file, text_mode);
  std::vector<std::string> lines;
  std::string line = "untouched";
  while (reader.read_line(line, width)) lines.push_back(line);
  EXPECT_EQ(line, lines.empty() ? "untouched" : lines.back());  // the end leaves it alone
  file.close();
  ::unlink(name);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(LineReader, TextModeLines) {
  const struct {
    std::string bytes;
    size_t width;
    Lines lines;
  } cases[] = {
      {"", 80, {}},
      {"one\r\ntwo\r\n", 80, {"one\n", "two\n"}},
      {"one\ntwo", 80, {"one\n", "two"}},
      {"a\rb\r\r\n", 80, {"a\rb\r\n"}},  // only the CR right before LF goes
      {"abc\r", 80, {"abc\r"}},          // a CR at the end stays
      {"abcdef\r\n", 3, {"abc", "def", "\n"}},
      {"ab\r\n", 3, {"ab\n"}},  // the CR is dropped before the width counts
      {"abc\r\n", 3, {"abc", "\n"}},
      {"\n\n", 80, {"\n", "\n"}},
      {std::string("a\0b\n", 4), 80, {std::string("a\0b\n", 4)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(read_all(c.bytes, c.width, true), c.lines);
  }
}

TEST(LineReader, BinaryModeKeepsCarriageReturns) {
  EXPECT_EQ(read_all("one\r\ntwo\r\n", 80, false), (Lines{"one\r\n", "two\r\n"}));
  EXPECT_EQ(read_all("ab\r\n", 3, false), (Lines{"ab\r", "\n"}));
}

TEST(LineReader, CarriageReturnAtTheEndOfABuffer) {
  // The reader fills 4096 bytes at a time; a CR LF split across two fills
  // is still one line end.
  std::string first(4095, 'x');
  std::string bytes = first + "\r\nnext\r\n";
  Lines lines = read_all(bytes, 5000, true);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], first + "\n");
  EXPECT_EQ(lines[1], "next\n");
}

}  // namespace
