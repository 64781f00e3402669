// A reader of a real file that fails a chosen read, as a failing disk or a
// network file system does: the seam through which the tests of read errors
// reach the scans of the user file.
#ifndef VOSTREL_TESTS_SUPPORT_FAILING_READER_H_
#define VOSTREL_TESTS_SUPPORT_FAILING_READER_H_

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "host/file.h"
#include "host/reader.h"

namespace support {

// Which reads fail, counted from 0 (-1: none). A scan's sequential reads
// are its blocks, the first read of the file its first block; the first
// read_at is the look at the file's head, the next ones the records read
// again under their locks (and, where a large file is read in parts, every
// read of the parts). The chosen read fails with `error`, and so does
// every read of its kind after it.
struct ReadFaults {
  long failing_read = -1;
  long failing_read_at = -1;
  int error = EIO;
};

class FailingReader final : public host::Reader {
 public:
  FailingReader(const host::File& file, const ReadFaults& faults) : reads_(file), faults_(faults) {}

  long read(void* buffer, size_t length) override;
  long read_at(void* buffer, size_t length, int64_t offset) override;
  const host::File& file() const override { return reads_.file(); }

  long reads() const { return reads_done_; }

 private:
  host::FileReader reads_;
  ReadFaults faults_;
  // Counted across threads: the parts of a large file are read at once.
  std::atomic<long> reads_done_ = 0;
  std::atomic<long> reads_at_done_ = 0;
};

// While it lives, every scan of the user file reads through a FailingReader
// with `faults`.
class ScanReadFaults {
 public:
  explicit ScanReadFaults(const ReadFaults& faults);
  ~ScanReadFaults();
  ScanReadFaults(const ScanReadFaults&) = delete;
  ScanReadFaults& operator=(const ScanReadFaults&) = delete;
};

}  // namespace support

#endif  // VOSTREL_TESTS_SUPPORT_FAILING_READER_H_
