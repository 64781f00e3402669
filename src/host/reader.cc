/*
 * Gives scans a Reader that either follows the file's own position or keeps a private one over
 * read_at.
 */
#include "host/reader.h"

#include "host/files.h"

namespace host {
namespace {

ReaderMaker current_maker = nullptr;

}  // namespace

long FileReader::read(void* buffer, size_t length) { return read_file(file_, buffer, length); }

long FileReader::read_at(void* buffer, size_t length, int64_t offset) {
  return host::read_at(file_, buffer, length, offset);
}

long RangeReader::read(void* buffer, size_t length) {
  // With end_ 100 and position_ 90, a 64-byte request shrinks to 10; the next call has nothing
  // left and returns 0, as at the file's end.
  if (end_ >= 0 && static_cast<uint64_t>(end_ - position_) < length) {
    length = static_cast<size_t>(end_ - position_);
  }
  if (length == 0) return 0;
  long got = whole_.read_at(buffer, length, position_);
  if (got > 0) position_ += got;
  return got;
}

std::unique_ptr<Reader> scan_reader(const File& file) {
  if (current_maker != nullptr) return current_maker(file);
  return std::make_unique<FileReader>(file);
}

void set_scan_reader_maker(ReaderMaker maker) { current_maker = maker; }

}  // namespace host
