/*
 * Trims text fields in place and decodes hexadecimal and decimal ones; the decoders report no
 * error, so unsuitable characters end the number or are worked into it.
 */
#include "base/text_fields.h"

#include <cstring>

void trim_text(std::string& text) {
  size_t tab = text.find('\t');
  if (tab != std::string::npos) text.erase(tab);
  text.resize(without_trailing_blanks(text).size());
}

void trim_text(char* text) {
  if (char* tab = std::strchr(text, '\t')) *tab = '\0';
  size_t length = std::strlen(text);
  while (length > 0 && static_cast<unsigned char>(text[length - 1]) <= 0x20) text[--length] = '\0';
}

// A letter has bit 40h set and gets 9 added to its low four bits: "1F" is 1 * 16 + (6 + 9) = 31,
// in either case. Other characters are not refused: "G" counts as 16.
uint32_t hex_text_value(std::string_view text) {
  uint32_t value = 0;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0x00 || c == 0x20) break;
    uint32_t weight = (c & 0x0F) + ((c & 0x40) ? 9 : 0);
    value = value * 16 + weight;  // unsigned: wraps modulo 2^32
  }
  return value;
}

int32_t decimal_value(std::string_view text) {
  size_t i = 0;
  auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t value = 0;  // unsigned arithmetic gives the wrap without overflow
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  // Negating before the cast keeps the arithmetic unsigned: "-12" becomes 4294967284, which
  // converts to -12.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}
