#include "host/shared_range.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "host/terminal.h"

namespace host {
namespace {

bool set_lock(int fd, short type, int64_t offset, int64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = length;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

int64_t now_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

void sleep_ms(int ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    if (hangup_received() || terminate_received()) return;
  }
}

}  // namespace

bool lock_range_shared(int fd, int64_t offset, int64_t length, int patience_ms) {
  int64_t give_up = now_ms() + patience_ms;
  int wait = 1;
  for (;;) {
    if (set_lock(fd, F_RDLCK, offset, length)) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
    if (hangup_received() || terminate_received() || now_ms() >= give_up) return false;
    sleep_ms(wait);
    if (wait < 64) wait *= 2;
  }
}

void unlock_range(int fd, int64_t offset, int64_t length) { set_lock(fd, F_UNLCK, offset, length); }

long read_at(int fd, void* buffer, size_t length, int64_t offset) {
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<long>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

}  // namespace host
