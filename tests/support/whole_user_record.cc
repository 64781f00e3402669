/*
 * Decodes one USER.DAT record per call into a UserRecord: number and flags first, then the rest
 * unless the flags say to pass it over.
 */
#include "support/whole_user_record.h"

bool read_user_record(UserFileReader& reader, UserRecord& record) {
  const char* bytes = reader.next_record();
  if (bytes == nullptr) return false;
  // Clears what the last record left, since the return for a passed-over record below fills no
  // name or counters.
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
