// Reads USER.DAT strictly forward in blocks of whole records and hands the
// records out one at a time, ready for the field decoders of user_record.h.
#ifndef VOSTREL_RANKING_USER_FILE_READER_H_
#define VOSTREL_RANKING_USER_FILE_READER_H_

#include <cstddef>
#include <cstdint>

#include "ranking/user_record.h"

class UserFileReader {
 public:
  // 213 KiB a read: some 4,000 reads for a million users, and a block that
  // can stay in a second-level cache while its records are decoded.
  static constexpr size_t BLOCK_RECORDS = 256;
  static constexpr size_t BUFFER_ALIGNMENT = 4096;

  // Reads from the open handle `fd`, which stays the caller's to close.
  explicit UserFileReader(int fd) : fd_(fd) {}
  UserFileReader(const UserFileReader&) = delete;
  UserFileReader& operator=(const UserFileReader&) = delete;

  // The next whole record as read, or nullptr once the file gives no
  // further 834 bytes (its end, a short last piece, or a read error). The
  // decoders of user_record.h end its texts at ETX or NUL and at byte 546.
  const char* next_record() {
    if (end_ - start_ < USER_RECORD_LENGTH && !fill()) return nullptr;
    const char* record = buffer_ + start_;
    start_ += USER_RECORD_LENGTH;
    ++user_number_;
    return record;
  }

  // Place of the record last handed out, counted from 1.
  uint32_t user_number() const { return user_number_; }

 private:
  // Tops the buffer up to at least one whole record; false when it cannot.
  bool fill();

  int fd_;
  bool at_end_ = false;
  uint32_t user_number_ = 0;
  size_t start_ = 0;  // first unused byte of buffer_
  size_t end_ = 0;    // one past the last byte read
  // On a page boundary: the kernel copies a block several times slower
  // into a buffer that stands a few bytes off the file offset's place in its
  // page, and a buffer left to fall where it may lands anywhere.
  alignas(BUFFER_ALIGNMENT) char buffer_[BLOCK_RECORDS * USER_RECORD_LENGTH];
};

#endif  // VOSTREL_RANKING_USER_FILE_READER_H_
