// Fixed-length records of a file read strictly forward, a block of whole
// records a read, and handed out one at a time: the way both user file
// formats are read.
#ifndef VOSTREL_RANKING_RECORD_BLOCKS_H_
#define VOSTREL_RANKING_RECORD_BLOCKS_H_

#include <cstddef>
#include <cstring>

#include "host/files.h"

template <size_t RECORD_LENGTH>
class RecordBlocks {
 public:
  // About 250 KB a read: some 4,000 reads for a million users, and a block
  // that can stay in a second-level cache while its records are decoded.
  static constexpr size_t BLOCK_RECORDS = 256;
  static constexpr size_t BUFFER_ALIGNMENT = 4096;

  // Reads from the open handle `fd`, which stays the caller's to close.
  explicit RecordBlocks(int fd) : fd_(fd) {}
  RecordBlocks(const RecordBlocks&) = delete;
  RecordBlocks& operator=(const RecordBlocks&) = delete;

  // The next whole record as read, or nullptr once the file gives no further
  // RECORD_LENGTH bytes (its end, a short last piece, or a read error).
  const char* next() {
    if (end_ - start_ < RECORD_LENGTH && !fill()) return nullptr;
    const char* record = buffer_ + start_;
    start_ += RECORD_LENGTH;
    return record;
  }

  int fd() const { return fd_; }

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
      long got = host::read_fd(fd_, buffer_ + end_, sizeof buffer_ - end_);
      if (got <= 0) {  // end of file or a read error: no further record
        at_end_ = true;
        return false;
      }
      end_ += static_cast<size_t>(got);
    }
    return true;
  }

  int fd_;
  bool at_end_ = false;
  size_t start_ = 0;  // first unused byte of buffer_
  size_t end_ = 0;    // one past the last byte read
  // On a page boundary: the kernel copies a block several times slower
  // into a buffer that stands a few bytes off the file offset's place in its
  // page, and a buffer left to fall where it may lands anywhere.
  alignas(BUFFER_ALIGNMENT) char buffer_[BLOCK_RECORDS * RECORD_LENGTH];
};

#endif  // VOSTREL_RANKING_RECORD_BLOCKS_H_
