/*
 * Polls for a shared record lock with capped, doubling sleeps.
 */
#include "host/shared_range.h"

#include <cerrno>

#include "host/clock.h"
#include "host/files.h"
#include "host/terminal.h"

namespace host {

bool lock_range_shared(const File& file, int64_t offset, int64_t length, int patience_ms) {
  int64_t give_up = clock().monotonic_ms() + patience_ms;
  int wait = 1;
  for (;;) {
    if (lock_record_shared(file, offset, length)) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
    // Tested only after a refusal, so even zero patience gets one attempt; the last sleep may
    // overrun the deadline by up to 64 ms.
    if (hangup_received() || terminate_received() || clock().monotonic_ms() >= give_up) {
      return false;
    }
    clock().sleep_ms(wait);
    if (wait < 64) wait *= 2;
  }
}

}  // namespace host
