// Reading one record of a file that another program rewrites in place under
// fcntl byte-range locks (the board's user.tab): a shared lock on exactly
// the record's bytes, waited for; the record is then read with read_at and
// the lock given back with unlock_record (files.h).
#ifndef VOSTREL_HOST_SHARED_RANGE_H_
#define VOSTREL_HOST_SHARED_RANGE_H_

#include <cstdint>

#include "host/file.h"

namespace host {

// A shared (read) open-file-description lock on [offset, offset + length).
// A refused attempt is tried again after a wait that grows from 1 ms to
// 64 ms, until the lock is given or about `patience_ms` have passed; false
// then. A hang-up or a request to terminate ends the waiting at once.
bool lock_range_shared(const File& file, int64_t offset, int64_t length, int patience_ms);

}  // namespace host

#endif  // VOSTREL_HOST_SHARED_RANGE_H_
