#include "ranking/user_record.h"

#include <cstring>

#include "door/door.h"
#include "ranking/user_file_reader.h"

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
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

size_t user_text_length(const char* record, size_t offset, size_t limit) {
  if (offset >= USER_TEXT_END) return 0;
  size_t end = offset + (limit < USER_TEXT_END - offset ? limit : USER_TEXT_END - offset);
  size_t i = offset;
  while (i < end && record[i] != '\0' && record[i] != '\x03') ++i;
  return i - offset;
}

uint32_t user_status_flags(const char* record) {
  return hex_text_value(std::string_view(
      record + USER_FLAGS_OFFSET, user_text_length(record, USER_FLAGS_OFFSET, USER_TEXT_END)));
}

bool user_passed_over(uint32_t status_flags) {
  return (status_flags & (USER_DELETED | USER_INACTIVE)) != 0;
}

int16_t user_security_level(const char* record) {
  const char* level = record + USER_LEVEL_OFFSET;
  size_t length = user_text_length(record, USER_LEVEL_OFFSET, USER_LEVEL_LENGTH);
  return static_cast<int16_t>(
      static_cast<uint16_t>(static_cast<uint32_t>(decimal_value({level, length}))));
}

namespace {

// Copies the field's text as trim_text cleans it: cut at the first TAB,
// trailing characters of code 20h and below removed. The text holds no NUL,
// so its length is known and no terminator has to be searched for; every
// record of the file comes through here.
size_t copy_cleaned(const char* text, size_t length, char* out) {
  if (const void* tab = std::memchr(text, '\t', length)) {
    length = static_cast<size_t>(static_cast<const char*>(tab) - text);
  }
  while (length > 0 && static_cast<unsigned char>(text[length - 1]) <= 0x20) --length;
  std::memcpy(out, text, length);
  out[length] = '\0';
  return length;
}

}  // namespace

size_t user_name(const char* record, char* name) {
  size_t length = user_text_length(record, USER_NAME_OFFSET, USER_NAME_LENGTH);
  return copy_cleaned(record + USER_NAME_OFFSET, length, name);
}

size_t user_counter(const char* record, size_t offset, char* text) {
  // A counter that fills its field runs on, but never past byte 545.
  size_t length = user_text_length(record, offset, USER_COUNTER_MAX);
  return copy_cleaned(record + offset, length, text);
}

bool read_user_record(UserFileReader& reader, UserRecord& record) {
  const char* bytes = reader.next_record();
  if (bytes == nullptr) return false;
  record = UserRecord{};
  record.user_number = reader.user_number();
  record.status_flags = user_status_flags(bytes);
  if (user_passed_over(record.status_flags)) return true;
  record.security_level = user_security_level(bytes);
  char name[USER_NAME_LENGTH + 1];
  record.name.assign(name, user_name(bytes, name));
  char text[USER_COUNTER_MAX + 1];
  auto counter = [&](size_t offset, std::string& field) {
    field.assign(text, user_counter(bytes, offset, text));
  };
  counter(USER_LOGONS_OFFSET, record.logons);
  counter(USER_MINUTES_OFFSET, record.minutes_online);
  counter(USER_POSTS_OFFSET, record.posts);
  counter(USER_UPLOAD_BYTES_OFFSET, record.upload_bytes);
  counter(USER_DOWNLOAD_BYTES_OFFSET, record.download_bytes);
  counter(USER_CREDITS_OFFSET, record.credits);
  return true;
}
