/*
 * Hands out records one at a time, each checked against the user number its place calls for.
 * next_record() takes one from blocks_, counts the number up, splits the wanted fields and judges
 * the record by a quick look, then by the full check if that fails. A record that fails both is
 * read again into reread_, split anew and judged once more. The count must move once per record,
 * before the check.
 */
#include "ranking/user_tab_reader.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/text_fields.h"
#include "host/files.h"
#include "host/shared_range.h"

UserTabReader::UserTabReader(host::Reader& reader, uint64_t wanted, uint32_t first_number)
    : blocks_(reader), wanted_(wanted | user_tab_field_bit(USER_TAB_NUMBER_FIELD)) {
  // The number before the first, as count_up leaves it (none for 0).
  user_number_ = first_number - 1;
  if (user_number_ == 0) return;
  number_length_ = static_cast<size_t>(
      std::to_chars(number_text_, number_text_ + sizeof number_text_, user_number_).ptr -
      number_text_);
  std::memset(number_mask_, 0xFF, number_length_);
}

bool UserTabReader::read_again() {
  // Numbers start at 1, so user 3 begins at byte 2 * 1000; the product can exceed 32 bits.
  int64_t offset = int64_t{user_number_ - 1} * int64_t{USER_TAB_RECORD_LENGTH};
  host::Reader& reader = blocks_.reader();
  if (!host::lock_range_shared(reader.file(), offset, USER_TAB_RECORD_LENGTH, LOCK_PATIENCE_MS)) {
    return false;
  }
  long got = reader.read_at(reread_, sizeof reread_, offset);
  // Kept before the unlock, which may change errno.
  int error = errno;
  host::unlock_record(reader.file(), offset, USER_TAB_RECORD_LENGTH);
  if (got < 0) blocks_.fail(error != 0 ? error : EIO);
  return got == static_cast<long>(sizeof reread_);
}

void UserTabReader::count_up() {
  ++user_number_;
  if (user_number_ == 0) {  // past the last number: no record is sound
    number_length_ = 0;
    std::memset(number_text_, 0, sizeof number_text_);
    std::memset(number_mask_, 0, sizeof number_mask_);
    return;
  }
  if (count_up_digits(number_text_, number_length_)) return;
  // All nines (or none yet): one digit more, a 1 before the zeros.
  std::memmove(number_text_ + 1, number_text_, number_length_);
  // After 99 the digits stand at 00, and this makes them 100.
  number_text_[0] = '1';
  number_mask_[number_length_] = 0xFF;
  ++number_length_;
}

bool UserTabReader::number_seen(const char* record) const {
  // The TAB after the number is looked at too, as it ends field 0.
  if (number_length_ == 0 || record[number_length_] != '\t') return false;
  uint64_t got[2], text[2], mask[2];
  std::memcpy(got, record, sizeof got);
  std::memcpy(text, number_text_, sizeof text);
  std::memcpy(mask, number_mask_, sizeof mask);
  // The mask drops the bytes past the number. For user 12 a record beginning 123 would pass here;
  // the TAB test above is what rejects it.
  return (((got[0] ^ text[0]) & mask[0]) | ((got[1] ^ text[1]) & mask[1])) == 0;
}

const char* UserTabReader::next_record() {
  const char* record = blocks_.next();
  if (record == nullptr) return nullptr;
  count_up();
  split_user_tab_record(record, fields_, wanted_);
  sound_ = (record[USER_TAB_LINE_END] == '\n' && number_seen(record)) ||
           user_tab_record_sound(record, fields_, user_number_);
  if (!sound_) {
    // If the lock or a full read is not had, yet no read error is set, the record is still
    // returned, with sound_ false.
    if (read_again()) {
      record = reread_;
      split_user_tab_record(record, fields_, wanted_);
      sound_ = user_tab_record_sound(record, fields_, user_number_);
    } else if (blocks_.read_error() != 0) {
      return nullptr;
    }
  }
  return record;
}
