/*
 * Checks counter_value on a table of texts with plain digits, white space, signs, an embedded NUL
 * and values around both ends of the 64-bit range.
 */
#include "ranking/counter_value.h"

#include <gtest/gtest.h>

#include <string>

// "12a" starts on the short path for up to 18 characters, stops at the letter and is read again by
// the general loop. Nineteen nines reach the cap of 2^63, which becomes INT64_MAX.
TEST(CounterValue, ReadsTheWholeValueAndSaturatesAtTheEnds) {
  struct Case {
    std::string text;
    CounterValue value;
  } cases[] = {
      {"0", 0},
      {" \t\n+42x", 42},
      {"-7", -7},
      {"2147483647", 2147483647},
      {"2147483648", 2147483648},
      {"4294967296", 4294967296},
      {"9999999999", 9999999999},
      {"999999999999999999", 999999999999999999},  // 18 digits: no cap near
      {"9999999999999999999", INT64_MAX},          // 19: past it
      {"12a", 12},
      {"18446744073709551615", INT64_MAX},  // the board's largest 64-bit count
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", INT64_MAX},
      {"-9223372036854775807", -INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775809", INT64_MIN},
      {"-000000000000000000000000001", -1},  // leading zeros never saturate
      {std::string(300, '9'), INT64_MAX},
      {"--5", 0},
      {"+-5", 0},
      {"", 0},
      {std::string("12\0"
                   "34",
                   5),
       12},
  };
  for (const Case& c : cases) EXPECT_EQ(counter_value(c.text), c.value) << c.text;
}
