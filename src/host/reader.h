// The reads of a file that is scanned from its start to its end (the user
// file), behind a small interface: the program reads the file itself, and a
// test puts in place a reader that fails a chosen read.
#ifndef VOSTREL_HOST_READER_H_
#define VOSTREL_HOST_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/file.h"

namespace host {

class Reader {
 public:
  virtual ~Reader() = default;
  // Up to `length` bytes from where the last read ended, read until there
  // are that many or the file ends: their number, 0 at the end of the file,
  // or -1 on a read error, with errno telling why.
  virtual long read(void* buffer, size_t length) = 0;
  // The same at `offset`, leaving the place that read() goes on from.
  virtual long read_at(void* buffer, size_t length, int64_t offset) = 0;
  // The file read, for its record locks.
  virtual const File& file() const = 0;
};

// The file's own reads.
class FileReader final : public Reader {
 public:
  explicit FileReader(const File& file) : file_(file) {}
  long read(void* buffer, size_t length) override;
  long read_at(void* buffer, size_t length, int64_t offset) override;
  const File& file() const override { return file_; }

 private:
  const File& file_;
};

// The bytes of another reader from `begin` up to `end` (or to the file's
// end when `end` is negative), read with read_at alone: a part of the file
// that one of several threads reads while others read the rest. The other
// reader's read_at must allow calls from several threads at once.
class RangeReader final : public Reader {
 public:
  RangeReader(Reader& whole, int64_t begin, int64_t end)
      : whole_(whole), position_(begin), end_(end) {}
  long read(void* buffer, size_t length) override;
  long read_at(void* buffer, size_t length, int64_t offset) override {
    return whole_.read_at(buffer, length, offset);
  }
  const File& file() const override { return whole_.file(); }

 private:
  Reader& whole_;
  int64_t position_;
  int64_t end_;
};

// The reader a scan of `file` uses: a FileReader unless another maker is in
// place.
std::unique_ptr<Reader> scan_reader(const File& file);

using ReaderMaker = std::unique_ptr<Reader> (*)(const File& file);
// Puts another maker of scan readers in place (nullptr restores FileReader).
void set_scan_reader_maker(ReaderMaker maker);

}  // namespace host

#endif  // VOSTREL_HOST_READER_H_
