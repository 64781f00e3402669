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

std::unique_ptr<Reader> scan_reader(const File& file) {
  if (current_maker != nullptr) return current_maker(file);
  return std::make_unique<FileReader>(file);
}

void set_scan_reader_maker(ReaderMaker maker) { current_maker = maker; }

}  // namespace host
