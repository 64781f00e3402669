#include "ranking/user_tab_reader.h"

#include <cstring>

#include "host/files.h"
#include "host/shared_range.h"

bool UserTabReader::fill() {
  if (end_ - start_ >= USER_TAB_RECORD_LENGTH) return true;
  if (at_end_) return false;
  size_t left = end_ - start_;
  std::memmove(buffer_, buffer_ + start_, left);
  start_ = 0;
  end_ = left;
  while (end_ < USER_TAB_RECORD_LENGTH) {
    long got = host::read_fd(fd_, buffer_ + end_, sizeof buffer_ - end_);
    if (got <= 0) {
      at_end_ = true;
      return false;
    }
    end_ += static_cast<size_t>(got);
  }
  return true;
}

bool UserTabReader::read_again() {
  int64_t offset = int64_t{user_number_ - 1} * int64_t{USER_TAB_RECORD_LENGTH};
  if (!host::lock_range_shared(fd_, offset, USER_TAB_RECORD_LENGTH, LOCK_PATIENCE_MS)) {
    return false;
  }
  long got = host::read_at(fd_, reread_, sizeof reread_, offset);
  host::unlock_record(fd_, offset, USER_TAB_RECORD_LENGTH);
  return got == static_cast<long>(sizeof reread_);
}

const char* UserTabReader::next_record() {
  if (!fill()) return nullptr;
  const char* record = buffer_ + start_;
  start_ += USER_TAB_RECORD_LENGTH;
  ++user_number_;
  split_user_tab_record(record, fields_, wanted_);
  sound_ = user_tab_record_sound(record, fields_, user_number_);
  if (!sound_ && read_again()) {
    record = reread_;
    split_user_tab_record(record, fields_, wanted_);
    sound_ = user_tab_record_sound(record, fields_, user_number_);
  }
  return record;
}
