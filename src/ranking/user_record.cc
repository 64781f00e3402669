#include "ranking/user_record.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/byte_words.h"
#include "base/text_fields.h"

namespace {

// Place of the first NUL or ETX among the 8 bytes at `p`, or 8.
size_t text_end_in_word(const char* p) {
  uint64_t word = word_at(p);
  uint64_t ends = bytes_equal(word, 0x00) | bytes_equal(word, 0x03);
  return ends ? static_cast<size_t>(std::countr_zero(ends)) / 8 : 8;
}

// How many of the eight bytes of `word` (the first in the lowest byte) come
// before the first that is no decimal digit: 8 when all are digits.
unsigned digits_in_word(uint64_t word) {
  const uint64_t high = HIGH_BITS;
  const uint64_t low7 = word & ~high;
  // A byte is no digit when its high bit is set, or when its low seven bits
  // are above '9' or below '0'; no sum here carries into the next byte.
  uint64_t other = (word & high) | ((low7 + EVERY_BYTE * (0x7F - '9')) & high) |
                   (~(low7 + EVERY_BYTE * (0x80 - '0')) & high);
  return static_cast<unsigned>(std::countr_zero(other)) / 8;
}

// The value of the first `count` bytes of `word`, all digits, 1 to 8 of
// them: moved to the top so that the bytes below count as leading zeros,
// then paired up in three multiplications.
uint64_t digits_value(uint64_t word, unsigned count) {
  word <<= 8 * (8 - count);
  word = ((word & 0x0F0F0F0F0F0F0F0Full) * (10 * 256 + 1)) >> 8;
  word = ((word & 0x00FF00FF00FF00FFull) * (100 * 65536 + 1)) >> 16;
  return ((word & 0x0000FFFF0000FFFFull) * ((10000ull << 32) + 1)) >> 32;
}

constexpr uint64_t POWER_OF_TEN[9] = {1,      10,      100,      1000,     10000,
                                      100000, 1000000, 10000000, 100000000};

// The counter value of a text that starts with a digit at `p`, with at least
// sixteen bytes before `end`: sixteen digits can not reach the cap, so only
// a longer run is added up digit by digit.
CounterValue leading_digits_value(const char* p, const char* end) {
  uint64_t word = word_at(p);
  unsigned count = digits_in_word(word);
  uint64_t magnitude = digits_value(word, count);
  if (count == 8) {
    word = word_at(p + 8);
    count = digits_in_word(word);
    if (count > 0) magnitude = magnitude * POWER_OF_TEN[count] + digits_value(word, count);
    if (count == 8) {
      for (p += 16; p < end && *p >= '0' && *p <= '9'; ++p)
        magnitude = add_counter_digit(magnitude, static_cast<unsigned>(*p - '0'));
    }
  }
  return signed_counter(magnitude, false);
}

unsigned hex_weight(unsigned char c) { return (c & 0x0F) + ((c & 0x40) ? 9 : 0); }

}  // namespace

size_t user_text_length(const char* record, size_t offset, size_t limit) {
  if (offset >= USER_TEXT_END) return 0;
  size_t n = limit < USER_TEXT_END - offset ? limit : USER_TEXT_END - offset;
  // Every record of the file comes through here: eight bytes at a time.
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    size_t end = text_end_in_word(record + offset + i);
    if (end < 8) return i + end;
  }
  while (i < n && record[offset + i] != '\0' && record[offset + i] != '\x03') ++i;
  return i;
}

uint32_t user_status_flags(const char* record) {
  // hex_text_value over the field in one pass: the text also ends at ETX
  // and at the forced NUL.
  uint32_t value = 0;
  for (size_t i = USER_FLAGS_OFFSET; i < USER_TEXT_END; ++i) {
    unsigned char c = static_cast<unsigned char>(record[i]);
    if (c == 0x00 || c == 0x03 || c == 0x20) break;
    value = value * 16 + hex_weight(c);
  }
  return value;
}

bool user_record_passed_over(const char* record) {
  // The two bits lie in the value's low byte, which only the last two digits
  // of the text make: every digit before them weighs a multiple of 256. The
  // field is the eight bytes before the forced NUL.
  static_assert(USER_TEXT_END - USER_FLAGS_OFFSET == 8);
  const char* field = record + USER_FLAGS_OFFSET;
  uint64_t word = word_at(field);
  // The board writes all eight digits: when no byte is below 21h, none is
  // a terminator (NUL, ETX, space) and the last two are the low byte.
  if (!any_byte_below(word, 0x21)) {
    // The weights of both digits at once, a byte each (at most 24).
    uint64_t last_two = word >> 48;
    uint64_t weights = (last_two & 0x0F0F) + ((last_two >> 6) & 0x0101) * 9;
    unsigned low = static_cast<unsigned>(((weights & 0xFF) << 4) + (weights >> 8));
    return user_passed_over(low & 0xFF);
  }
  uint64_t ends = bytes_equal(word, 0x00) | bytes_equal(word, 0x03) | bytes_equal(word, 0x20);
  size_t length = ends ? static_cast<size_t>(std::countr_zero(ends)) / 8 : 8;
  unsigned low = 0;
  if (length >= 2) low = hex_weight(static_cast<unsigned char>(field[length - 2])) * 16;
  if (length >= 1) low += hex_weight(static_cast<unsigned char>(field[length - 1]));
  return user_passed_over(low & 0xFF);
}

bool user_passed_over(uint32_t status_flags) {
  return (status_flags & (USER_DELETED | USER_INACTIVE)) != 0;
}

int16_t user_security_level(const char* record) {
  const char* level = record + USER_LEVEL_OFFSET;
  // Nearly every level starts with a digit, and then the text (of at most
  // two bytes) is read in place: the digits end at the first byte that is no
  // digit, a terminator among them.
  unsigned first = static_cast<unsigned char>(level[0]) - unsigned{'0'};
  if (first < 10) {
    unsigned second = static_cast<unsigned char>(level[1]) - unsigned{'0'};
    // One digit or two, chosen without a branch (levels of both kinds mix).
    unsigned two = 0u - static_cast<unsigned>(second < 10);
    return static_cast<int16_t>(((first * 10 + second) & two) | (first & ~two));
  }
  size_t length = user_text_length(record, USER_LEVEL_OFFSET, USER_LEVEL_LENGTH);
  return static_cast<int16_t>(
      static_cast<uint16_t>(static_cast<uint32_t>(decimal_value({level, length}))));
}

bool user_name_longer_than(const char* record, size_t length) {
  if (length >= USER_NAME_LENGTH) return false;
  // A terminator at `length` ends the text there or before: the usual case
  // once a long name has been seen, as the field is filled with ETX.
  unsigned char c = static_cast<unsigned char>(record[USER_NAME_OFFSET + length]);
  if (c == 0x00 || c == 0x03) return false;
  return user_text_length(record, USER_NAME_OFFSET, USER_NAME_LENGTH) > length;
}

namespace {

// The field's text as trim_text cleans it: cut at the first TAB, trailing
// characters of code 20h and below removed. The text holds no NUL, so its
// length is known and no terminator has to be searched for; every record of
// the file comes through here.
std::string_view cleaned(const char* text, size_t length) {
  if (const void* tab = std::memchr(text, '\t', length)) {
    length = static_cast<size_t>(static_cast<const char*>(tab) - text);
  }
  return without_trailing_blanks({text, length});
}

size_t copy_text(std::string_view text, char* out) {
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return text.size();
}

}  // namespace

std::string_view user_name_text(const char* record) {
  // The text's end and its first TAB, whichever comes first, found eight
  // bytes at a time (the words reach past the field, but a place past it
  // is never taken); then the trailing characters as cleaned.
  const char* name = record + USER_NAME_OFFSET;
  size_t length = USER_NAME_LENGTH;
  for (size_t i = 0; i < USER_NAME_LENGTH; i += 8) {
    uint64_t word = word_at(name + i);
    uint64_t ends = bytes_equal(word, 0x00) | bytes_equal(word, 0x03) | bytes_equal(word, '\t');
    if (ends != 0) {
      length = std::min(length, i + static_cast<size_t>(std::countr_zero(ends)) / 8);
      break;
    }
  }
  return without_trailing_blanks({name, length});
}

std::string_view user_counter_text(const char* record, size_t offset) {
  // A counter that fills its field runs on, but never past byte 545.
  return cleaned(record + offset, user_text_length(record, offset, USER_COUNTER_MAX));
}

CounterValue user_counter_value(const char* record, size_t offset) {
  // counter_value in one pass over the stored bytes, with no
  // search for the text's end first: ETX, NUL and the forced end stop it
  // as any character that is no digit does. What cleaning cuts off changes
  // the value only when a TAB comes within the leading white space: the
  // cleaned text ends there, and gives 0.
  const char* p = record + offset;
  const char* end = record + USER_TEXT_END;
  // A text that starts with its digits, as nearly all do, is read eight
  // bytes at a time; the rest in the general way below.
  if constexpr (std::endian::native == std::endian::little) {
    // Not digit by digit: how many digits a count has changes from user to
    // user, and a branch on it is mispredicted for many of them.
    if (end - p >= 16 && static_cast<unsigned>(*p - '0') < 10) return leading_digits_value(p, end);
  }
  while (p < end && (*p == ' ' || (*p >= '\n' && *p <= '\r'))) ++p;
  if (p == end || *p == '\t') return 0;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  uint64_t magnitude = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p)
    magnitude = add_counter_digit(magnitude, static_cast<unsigned>(*p - '0'));
  return signed_counter(magnitude, negative);
}

size_t user_name(const char* record, char* name) { return copy_text(user_name_text(record), name); }

size_t user_counter(const char* record, size_t offset, char* text) {
  return copy_text(user_counter_text(record, offset), text);
}
