// Fixed-length records of a file read strictly forward, a block of whole
// records a read, and handed out one at a time: the way both user file
// formats are read.
#ifndef VOSTREL_RANKING_RECORD_BLOCKS_H_
#define VOSTREL_RANKING_RECORD_BLOCKS_H_

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "host/reader.h"

template <size_t RECORD_LENGTH>
class RecordBlocks {
 public:
  // About 250 KB a read: some 4,000 reads for a million users, and a block
  // that can stay in a second-level cache while its records are decoded.
  static constexpr size_t BLOCK_RECORDS = 256;
  static constexpr size_t BUFFER_ALIGNMENT = 4096;

  // Reads through `reader`, which stays the caller's.
  explicit RecordBlocks(host::Reader& reader) : reader_(reader) {}
  RecordBlocks(const RecordBlocks&) = delete;
  RecordBlocks& operator=(const RecordBlocks&) = delete;

  // The next whole record as read, or nullptr once the file gives no further
  // RECORD_LENGTH bytes: its end (a short last piece is dropped, as the end),
  // or a read error, which read_error() then tells.
  const char* next() {
    if (end_ - start_ < RECORD_LENGTH && !fill()) return nullptr;
    const char* record = buffer_ + start_;
    start_ += RECORD_LENGTH;
    return record;
  }

  host::Reader& reader() const { return reader_; }
  // The errno of the read that failed, or 0 when none has.
  int read_error() const { return read_error_; }
  // Ends the records here, those still in the buffer too, as after a read
  // that failed with `error`.
  void fail(int error) {
    at_end_ = true;
    read_error_ = error;
    start_ = end_ = 0;
  }

 private:
  // Tops the buffer up to at least one whole record; false when it cannot.
  bool fill() {
    if (at_end_) return false;
    // Keep the piece of a record left over and read after it.
    size_t left = end_ - start_;
    std::memmove(buffer_, buffer_ + start_, left);
    start_ = 0;
    end_ = left;
    while (end_ < RECORD_LENGTH) {
      long got = reader_.read(buffer_ + end_, sizeof buffer_ - end_);
      if (got == 0) {  // the end of the file: a piece left over is no record
        at_end_ = true;
        return false;
      }
      if (got < 0) {
        fail(errno != 0 ? errno : EIO);
        return false;
      }
      end_ += static_cast<size_t>(got);
    }
    return true;
  }

  host::Reader& reader_;
  bool at_end_ = false;
  int read_error_ = 0;
  size_t start_ = 0;  // first unused byte of buffer_
  size_t end_ = 0;    // one past the last byte read
  // On a page boundary: the kernel copies a block several times slower
  // into a buffer that stands a few bytes off the file offset's place in its
  // page, and a buffer left to fall where it may lands anywhere.
  alignas(BUFFER_ALIGNMENT) char buffer_[BLOCK_RECORDS * RECORD_LENGTH];
};

#endif  // VOSTREL_RANKING_RECORD_BLOCKS_H_
