#include "ranking/counter_value.h"

CounterValue counter_value(std::string_view text) {
  // Nearly every counter is digits alone, and no 18 digits reach the cap: such
  // a text is read without the looks at white space, sign and cap.
  if (!text.empty() && text.size() <= 18) {
    uint64_t magnitude = 0;
    size_t digits = 0;
    for (unsigned d; digits < text.size() && (d = static_cast<unsigned>(text[digits] - '0')) < 10;
         ++digits) {
      magnitude = magnitude * 10 + d;
    }
    if (digits == text.size()) return static_cast<CounterValue>(magnitude);
  }
  size_t i = 0;
  auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = add_counter_digit(magnitude, static_cast<unsigned>(text[i] - '0'));
  }
  return signed_counter(magnitude, negative);
}
