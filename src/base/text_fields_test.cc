/*
 * Checks the text field helpers against tables of inputs and expected results, with the weight on
 * edge cases: empty texts, bytes above 7Fh, embedded NULs and values past 32 bits. The tests share
 * no state, so each can run alone. Most loops name the failing case in the message or trace, since
 * one test body covers a whole table.
 */
#include "base/text_fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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
    // The char* form edits in place and needs a terminating NUL, so it gets a writable copy. Both
    // forms must agree on every case.
    std::vector<char> buffer(c.text.begin(), c.text.end());
    buffer.push_back('\0');
    trim_text(buffer.data());
    EXPECT_EQ(std::string(buffer.data()), c.trimmed);
  }
}

// A letter past F still counts: G is 47h, so 7 + 9 = 16, and "1G" is 1 * 16 + 16 = 32. A leading
// space ends the text before any digit, which gives 0.
TEST(HexTextValue, DecodesByTheDigitWeightRule) {
  struct Case {
    std::string text;
    uint32_t value;
  } cases[] = {
      {"1F", 31},
      {"ff", 255},
      {"00000041", 65},
      {"", 0},
      {" 12", 0},
      {"12 34", 18},
      {"G", 16},
      {"1G", 32},
      {"FFFFFFFF", 0xFFFFFFFFu},
      {"100000000", 0},  // wraps modulo 2^32
      {std::string("4\0"
                   "1",
                   3),
       4},
      {"\xC1", 10},  // 0xC1: 1 + 9
  };
  for (const Case& c : cases) EXPECT_EQ(hex_text_value(c.text), c.value) << c.text;
}

// Wrapping keeps the low 32 bits: 4294967297 is 2^32 + 1 and gives 1. After one sign only digits
// count, so "--5" and "- 5" stop at once with 0.
TEST(DecimalValue, IsTheStandardConversionWithWrap) {
  struct Case {
    std::string text;
    int32_t value;
  } cases[] = {
      {"123", 123},
      {"", 0},
      {"abc", 0},
      {" \t\n\v\f\r42", 42},
      {"-17", -17},
      {"+8x9", 8},
      {"--5", 0},
      {"- 5", 0},
      {"2147483647", 2147483647},
      {"2147483648", INT32_MIN},
      {"4294967297", 1},
      {"-2147483648", INT32_MIN},
      {"99999999999999999999", static_cast<int32_t>(1661992959u)},  // 10^20-1 mod 2^32
      {"12 ", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(decimal_value(c.text), c.value) << c.text;
}

TEST(EqualIgnoringCase, FoldsOnlyTheLettersAToZ) {
  const struct {
    std::string a;
    std::string b;
    bool equal;
  } cases[] = {
      {"Bytes", "BYTES", true},
      {"bytes", "bytes", true},
      {"", "", true},
      {"Bytes", "Byte", false},
      {"Byte", "Bytes", false},
      {"Credits", "Credit5", false},
      {"caf\xe9", "CAF\xc9", false},  // bytes above 7Fh keep their case
      {"[", "{", false},              // 5Bh and 7Bh differ by 20h but are no letters
      {std::string("a\0b", 3), std::string("A\0B", 3), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(equal_ignoring_case(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(Upper, ChangesOnlyTheLettersAToZ) {
  // The counter is an int because a char could not reach 256 to end the loop.
  for (int c = 0; c < 256; ++c) {
    char expected = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : static_cast<char>(c);
    EXPECT_EQ(upper(static_cast<char>(c)), expected) << c;
  }
}

// The digits count up in place; only the last digit and the nines before it
// change, and a number of nines alone asks for a digit more.
TEST(CountUpDigits, AddsOneInPlace) {
  const struct {
    std::string before, after;
    bool counted;
  } cases[] = {
      {"0", "1", true},       {"128", "129", true}, {"129", "130", true},  {"1099", "1100", true},
      {"0999", "1000", true}, {"9", "0", false},    {"999", "000", false}, {"", "", false},
  };
  for (const auto& c : cases) {
    std::string digits = c.before + "x";  // the byte after them stays as it is
    // The length leaves out the added x. For the empty number it is 0, and the function must
    // return false without touching that byte.
    EXPECT_EQ(count_up_digits(digits.data(), c.before.size()), c.counted) << c.before;
    EXPECT_EQ(digits, c.after + "x") << c.before;
  }
}

}  // namespace
