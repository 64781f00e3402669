// The helpers that read the text fields of the board's files: trimming,
// the decimal and hexadecimal values, and the case rule of the names.
#ifndef VOSTREL_BASE_TEXT_FIELDS_H_
#define VOSTREL_BASE_TEXT_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Cuts at the first TAB, then strips trailing characters of code 20h and below.
void trim_text(std::string& text);
void trim_text(char* text);

// Value of a hexadecimal text, up to its first NUL or space. Every other
// byte is a digit weighing (c & 0x0F), plus 9 when bit 0x40 is set.
uint32_t hex_text_value(std::string_view text);

// The standard decimal conversion (leading white space, one sign, digits up to
// the first other character or NUL), wrapping modulo 2^32.
int32_t decimal_value(std::string_view text);

// `text` less its trailing characters of code 20h and below, as trim_text
// removes them.
inline std::string_view without_trailing_blanks(std::string_view text) {
  size_t length = text.size();
  while (length > 0 && static_cast<unsigned char>(text[length - 1]) <= 0x20) --length;
  return {text.data(), length};
}

// Adds one to the decimal number written as the `length` digits at `digits`,
// in place: a number that counts up by one is never formatted anew. False
// when all were nines, which are then all zeros: the number needs a digit
// more in front.
inline bool count_up_digits(char* digits, size_t length) {
  while (length > 0 && digits[length - 1] == '9') digits[--length] = '0';
  if (length == 0) return false;
  ++digits[length - 1];
  return true;
}

// The letter in upper case; only a to z change, as on DOS.
inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// True when both texts are the same once their letters a to z are in upper case.
bool equal_ignoring_case(std::string_view a, std::string_view b);

#endif  // VOSTREL_BASE_TEXT_FIELDS_H_
