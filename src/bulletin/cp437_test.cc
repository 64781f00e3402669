#include "bulletin/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::string utf8_of(uint8_t byte) {
  std::string out;
  append_cp437_utf8(byte, out);
  return out;
}

TEST(Cp437Test, GivesThePcCharacters) {
  const struct {
    uint8_t byte;
    const char* utf8;
  } cases[] = {
      {'A', "A"},       {'~', "~"},       {0x80, "\u00c7"}, {0x9e, "\u20a7"},  // Ç, peseta sign
      {0xb0, "\u2591"}, {0xb3, "\u2502"},  // light shade, box vertical
      {0xc4, "\u2500"}, {0xc9, "\u2554"},  // box horizontal, double down and right
      {0xdb, "\u2588"}, {0xdf, "\u2580"},  // full block, upper half block
      {0xe1, "\u00df"}, {0xe6, "\u00b5"},  // sharp s, micro sign
      {0xfe, "\u25a0"}, {0xff, "\u00a0"},  // black square, no-break space
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_of(c.byte), c.utf8) << int(c.byte);
}

TEST(Cp437Test, ControlCodesGiveNothingAndTheUpperHalfIsDistinct) {
  for (int byte : {0x00, 0x01, 0x0a, 0x1b, 0x1f, 0x7f}) EXPECT_EQ(utf8_of(byte), "") << byte;
  std::set<std::string> seen;
  for (int byte = 0x80; byte <= 0xff; ++byte) {
    std::string s = utf8_of(static_cast<uint8_t>(byte));
    EXPECT_TRUE(s.size() == 2 || s.size() == 3) << byte;
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 128u);
}

}  // namespace
