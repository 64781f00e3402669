// Reads USER.DAT strictly forward in blocks of whole records and hands the
// records out one at a time, ready for the field decoders of user_record.h.
#ifndef VOSTREL_RANKING_USER_FILE_READER_H_
#define VOSTREL_RANKING_USER_FILE_READER_H_

#include <cstddef>
#include <cstdint>

#include "ranking/record_blocks.h"
#include "ranking/user_record.h"

class UserFileReader {
 public:
  static constexpr size_t BLOCK_RECORDS = RecordBlocks<USER_RECORD_LENGTH>::BLOCK_RECORDS;

  // Reads through `reader`, which stays the caller's; its first record is
  // user `first_number` (a part of the file read on its own starts later).
  explicit UserFileReader(host::Reader& reader, uint32_t first_number = 1)
      : blocks_(reader), user_number_(first_number - 1) {}

  // The next whole record as read, or nullptr once the file gives no
  // further 834 bytes (its end, a short last piece, or a read error, which
  // read_error() tells). The
  // decoders of user_record.h end its texts at ETX or NUL and at byte 546.
  const char* next_record() {
    const char* record = blocks_.next();
    if (record != nullptr) ++user_number_;
    return record;
  }

  // The errno of the read that failed, or 0.
  int read_error() const { return blocks_.read_error(); }
  void fail(int error) { blocks_.fail(error); }

  // Place of the record last handed out, counted from 1.
  uint32_t user_number() const { return user_number_; }

 private:
  RecordBlocks<USER_RECORD_LENGTH> blocks_;
  uint32_t user_number_;
};

#endif  // VOSTREL_RANKING_USER_FILE_READER_H_
