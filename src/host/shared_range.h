// Reading one record of a file that another program rewrites in place under
// fcntl byte-range locks (the board's user.tab): a shared lock on exactly
// the record's bytes, and a read at its offset.
#ifndef VOSTREL_HOST_SHARED_RANGE_H_
#define VOSTREL_HOST_SHARED_RANGE_H_

#include <cstddef>
#include <cstdint>

namespace host {

// A shared (read) open-file-description lock on [offset, offset + length).
// A refused attempt is tried again after a wait that grows from 1 ms to
// 64 ms, until the lock is given or about `patience_ms` have passed; false
// then. A hang-up or a request to terminate ends the waiting at once.
bool lock_range_shared(int fd, int64_t offset, int64_t length, int patience_ms);
// Gives back a lock of lock_range_shared (or of lock_record).
void unlock_range(int fd, int64_t offset, int64_t length);

// Reads up to `length` bytes at `offset`, without moving the position that
// sequential reads go on from; the count read, or -1 on an error.
long read_at(int fd, void* buffer, size_t length, int64_t offset);

}  // namespace host

#endif  // VOSTREL_HOST_SHARED_RANGE_H_
