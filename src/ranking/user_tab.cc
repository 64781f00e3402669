#include "ranking/user_tab.h"

#include "base/text_fields.h"
#include "ranking/user_record.h"

namespace {

std::string_view cleaned(std::string_view text, size_t limit) {
  return without_trailing_blanks({text.data(), text.size() < limit ? text.size() : limit});
}

}  // namespace

bool is_user_tab_file(const char* head, size_t length) {
  return length >= USER_TAB_RECORD_LENGTH && head[USER_TAB_LINE_END] == '\n' && head[0] == '1' &&
         head[1] == '\t';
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
  // The value stops at the first byte after the digits, so the blanks that
  // cleaning cuts off the end never change it: only the cut at the
  // counter's length can.
  std::string_view text = fields.field[field];
  if (text.size() <= USER_COUNTER_MAX) return counter_value(text);
  return counter_value(user_tab_counter_text(fields, field));
}
