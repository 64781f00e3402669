// USER.DAT: fixed records of 834 bytes, every field text, a short text
// followed by ETX (03h) bytes to the end of its field.
//
//   offset field           encoding
//   0      name            at most 25 characters
//   388    logons          decimal
//   398    minutes_online  decimal
//   418    posts           decimal
//   445    upload_bytes    decimal
//   460    download_bytes  decimal
//   475    credits         decimal
//   497    security_level  decimal, at most 2 characters
//   538    status_flags    hexadecimal, to byte 545 (546 is forced to NUL)
#ifndef VOSTREL_RANKING_USER_RECORD_H_
#define VOSTREL_RANKING_USER_RECORD_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "ranking/counter_value.h"

constexpr size_t USER_RECORD_LENGTH = 834;

constexpr size_t USER_NAME_OFFSET = 0;
constexpr size_t USER_NAME_LENGTH = 25;
constexpr size_t USER_LOGONS_OFFSET = 388;
constexpr size_t USER_MINUTES_OFFSET = 398;
constexpr size_t USER_POSTS_OFFSET = 418;
constexpr size_t USER_UPLOAD_BYTES_OFFSET = 445;
constexpr size_t USER_DOWNLOAD_BYTES_OFFSET = 460;
constexpr size_t USER_CREDITS_OFFSET = 475;
constexpr size_t USER_LEVEL_OFFSET = 497;
constexpr size_t USER_LEVEL_LENGTH = 2;
constexpr size_t USER_FLAGS_OFFSET = 538;
constexpr size_t USER_TEXT_END = 546;  // forced NUL: no text runs past byte 545

constexpr uint32_t USER_DELETED = 0x01;
constexpr uint32_t USER_INACTIVE = 0x40;

// Longest text a counter can give: from the first counter's offset to the
// forced NUL.
constexpr size_t USER_COUNTER_MAX = USER_TEXT_END - USER_LOGONS_OFFSET;

// Decoders over a record as UserFileReader hands it out. Each takes only its
// own field, whose text ends at the first ETX or NUL, and in any case before
// byte 546: the record is never rewritten, only its needed bytes are looked at.
//
// Length of the text at `offset`, at most `limit` bytes.
size_t user_text_length(const char* record, size_t offset, size_t limit);
uint32_t user_status_flags(const char* record);
bool user_passed_over(uint32_t status_flags);
// user_passed_over of the record's flags, without the whole flag value.
bool user_record_passed_over(const char* record);
int16_t user_security_level(const char* record);
// Whether the name's stored text (cut at 25) is longer than `length`: the
// cleaned name can be longer only then.
bool user_name_longer_than(const char* record, size_t length);
// The cleaned name (at most 25 characters) and the cleaned counter text at
// `offset`, as views into the record: a scan copies only what it keeps.
std::string_view user_name_text(const char* record);
std::string_view user_counter_text(const char* record, size_t offset);
// counter_value of user_counter_text, found without cleaning the text.
CounterValue user_counter_value(const char* record, size_t offset);
// The same texts copied with a NUL after them. `name` holds
// USER_NAME_LENGTH + 1 bytes, `text` USER_COUNTER_MAX + 1; each returns the
// length.
size_t user_name(const char* record, char* name);
size_t user_counter(const char* record, size_t offset, char* text);

#endif  // VOSTREL_RANKING_USER_RECORD_H_
