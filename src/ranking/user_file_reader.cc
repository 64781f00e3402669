#include "ranking/user_file_reader.h"

#include <cstring>

#include "host/files.h"

bool UserFileReader::fill() {
  if (end_ - start_ >= USER_RECORD_LENGTH) return true;
  if (at_end_) return false;
  // Keep the piece of a record left over and read after it.
  size_t left = end_ - start_;
  std::memmove(buffer_, buffer_ + start_, left);
  start_ = 0;
  end_ = left;
  while (end_ < USER_RECORD_LENGTH) {
    long got = host::read_fd(fd_, buffer_ + end_, sizeof buffer_ - end_);
    if (got <= 0) {  // end of file or a read error: no further record
      at_end_ = true;
      return false;
    }
    end_ += static_cast<size_t>(got);
  }
  return true;
}
