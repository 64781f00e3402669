#include "ranking/user_tab.h"

#include <bit>

#include "ranking/user_record.h"

namespace {

constexpr uint64_t EVERY_BYTE = 0x0101010101010101ull;
constexpr uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7Full;

// Eight record bytes as one word, the first in the lowest byte.
uint64_t word_at(const char* p) {
  uint64_t word = 0;
  for (int i = 0; i < 8; ++i) word |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return word;
}

// The high bit of every byte of `word` that is 0, and of no other byte.
uint64_t zero_bytes(uint64_t word) {
  return ~(((word & LOW_SEVEN) + LOW_SEVEN) | word | LOW_SEVEN);
}

// The high bit of every TAB and every NUL among the eight bytes.
uint64_t field_ends(uint64_t word) {
  return zero_bytes(word ^ (EVERY_BYTE * '\t')) | zero_bytes(word);
}

std::string_view cleaned(std::string_view text, size_t limit) {
  size_t length = text.size() < limit ? text.size() : limit;
  while (length > 0 && static_cast<unsigned char>(text[length - 1]) <= 0x20) --length;
  return text.substr(0, length);
}

}  // namespace

bool is_user_tab_file(const char* head, size_t length) {
  return length >= USER_TAB_RECORD_LENGTH && head[USER_TAB_LINE_END] == '\n' && head[0] == '1' &&
         head[1] == '\t';
}

void split_user_tab_record(const char* record, UserTabFields& fields) {
  // Every record of the file comes through here: eight bytes at a time,
  // stopping at the end of the last field wanted.
  size_t count = 0;
  size_t start = 0;  // of the field being read
  bool data_ended = false;
  for (size_t i = 0; i < USER_TAB_LINE_END && count < USER_TAB_FIELDS_READ && !data_ended; i += 8) {
    uint64_t ends;
    if (i + 8 <= USER_TAB_LINE_END) {
      ends = field_ends(word_at(record + i));
    } else {  // the last word: only the bytes before the LF place count
      uint64_t word = 0;
      for (size_t k = i; k < USER_TAB_LINE_END; ++k)
        word |= uint64_t{static_cast<unsigned char>(record[k])} << (8 * (k - i));
      uint64_t inside = (uint64_t{1} << (8 * (USER_TAB_LINE_END - i))) - 1;
      ends = field_ends(word) & inside;
    }
    for (; ends != 0 && count < USER_TAB_FIELDS_READ; ends &= ends - 1) {
      size_t at = i + static_cast<size_t>(std::countr_zero(ends)) / 8;
      fields.field[count++] = {record + start, at - start};
      start = at + 1;
      if (record[at] == '\0') {
        data_ended = true;
        break;
      }
    }
  }
  // A last field with no TAB after it ends at the LF place.
  if (!data_ended && count < USER_TAB_FIELDS_READ && start < USER_TAB_LINE_END) {
    fields.field[count++] = {record + start, USER_TAB_LINE_END - start};
  }
  while (count < USER_TAB_FIELDS_READ) fields.field[count++] = {};
}

bool user_tab_record_sound(const char* record, const UserTabFields& fields, uint32_t user_number) {
  if (record[USER_TAB_LINE_END] != '\n') return false;
  // The number as the board writes it: decimal digits, no sign, padding or
  // leading zero.
  std::string_view number = fields.field[USER_TAB_NUMBER_FIELD];
  if (number.empty() || number.size() > 10 || number[0] == '0') return false;
  uint64_t value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value == user_number;
}

bool user_tab_passed_over(const UserTabFields& fields) {
  return user_passed_over(hex_text_value(fields.field[USER_TAB_MISC_FIELD]));
}

int16_t user_tab_security_level(const UserTabFields& fields) {
  CounterValue level = counter_value(fields.field[USER_TAB_LEVEL_FIELD]);
  if (level > INT16_MAX) return INT16_MAX;
  if (level < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(level);
}

std::string_view user_tab_name_text(const UserTabFields& fields) {
  return cleaned(fields.field[USER_TAB_ALIAS_FIELD], USER_NAME_LENGTH);
}

std::string_view user_tab_counter_text(const UserTabFields& fields, size_t field) {
  return cleaned(fields.field[field], USER_COUNTER_MAX);
}

CounterValue user_tab_counter_value(const UserTabFields& fields, size_t field) {
  return counter_value(user_tab_counter_text(fields, field));
}
