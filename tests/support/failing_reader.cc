/*
 * Each read takes the next index of its kind, then either fails with errno set or goes to the real
 * file; constructing ScanReadFaults installs the maker that builds such readers.
 */
#include "support/failing_reader.h"

#include <memory>

namespace support {
namespace {

ReadFaults scan_faults;

std::unique_ptr<host::Reader> make_failing_reader(const host::File& file) {
  return std::make_unique<FailingReader>(file, scan_faults);
}

// With failing at 2, indexes 0 and 1 pass and everything from 2 on fails.
bool fails(long index, long failing) { return failing >= 0 && index >= failing; }

}  // namespace

long FailingReader::read(void* buffer, size_t length) {
  if (fails(reads_done_++, faults_.failing_read)) {
    errno = faults_.error;
    return -1;
  }
  return reads_.read(buffer, length);
}

long FailingReader::read_at(void* buffer, size_t length, int64_t offset) {
  if (fails(reads_at_done_++, faults_.failing_read_at)) {
    errno = faults_.error;
    return -1;
  }
  return reads_.read_at(buffer, length, offset);
}

ScanReadFaults::ScanReadFaults(const ReadFaults& faults) {
  scan_faults = faults;
  host::set_scan_reader_maker(make_failing_reader);
}

ScanReadFaults::~ScanReadFaults() { host::set_scan_reader_maker(nullptr); }

}  // namespace support
