#include "door/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* bytes;
  KeyMatch match;
  uint8_t key;
  size_t length;
};

TEST(KeyDecoder, TranslatesEveryExtendedKeySequence) {
  const Case cases[] = {
      {"\x1b[H", KeyMatch::kKey, 0x02, 3},
      {"\x1b[1~", KeyMatch::kKey, 0x02, 4},
      {"\x1bOH", KeyMatch::kKey, 0x02, 3},
      {"\x1b[A", KeyMatch::kKey, 0x1E, 3},
      {"\x1bOA", KeyMatch::kKey, 0x1E, 3},
      {"\x1b[D", KeyMatch::kKey, 0x1D, 3},
      {"\x1bOD", KeyMatch::kKey, 0x1D, 3},
      {"\x1b[C", KeyMatch::kKey, 0x06, 3},
      {"\x1bOC", KeyMatch::kKey, 0x06, 3},
      {"\x1b[F", KeyMatch::kKey, 0x05, 3},
      {"\x1b[4~", KeyMatch::kKey, 0x05, 4},
      {"\x1bOF", KeyMatch::kKey, 0x05, 3},
      {"\x1b[B", KeyMatch::kKey, 0x0D, 3},
      {"\x1bOB", KeyMatch::kKey, 0x0D, 3},
      {"\x1b[2~", KeyMatch::kKey, 0x1F, 4},
      {"\x1b[3~", KeyMatch::kKey, 0x7F, 4},
      // Bytes after a whole sequence are not part of it.
      {"\x1b[Axy", KeyMatch::kKey, 0x1E, 3},
      {"\x1b[3~~", KeyMatch::kKey, 0x7F, 4},
  };
  for (const Case& c : cases) {
    DecodedKey d = decode_extended_key(c.bytes);
    EXPECT_EQ(d.match, c.match) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(d.key, c.key) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(d.length, c.length) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoder, TellsABeginningFromWhatIsNoKey) {
  const char* partial[] = {"\x1b", "\x1b[", "\x1bO", "\x1b[1", "\x1b[2", "\x1b[3", "\x1b[4"};
  for (const char* bytes : partial)
    EXPECT_EQ(decode_extended_key(bytes).match, KeyMatch::kPartial)
        << testing::PrintToString(std::string(bytes));
  const char* not_key[] = {"",       "\x1bx",    "\x1b[Z", "\x1b[5~", "\x1b[1x", "\x1b[3A",
                           "\x1bO~", "\x1b\x1b", "[A",     "\x1b[5",  "\x1bOP",  "\x1b[24~"};
  for (const char* bytes : not_key) {
    DecodedKey d = decode_extended_key(bytes);
    EXPECT_EQ(d.match, KeyMatch::kNotKey) << testing::PrintToString(std::string(bytes));
    EXPECT_EQ(d.length, 0u);
  }
}

}  // namespace
