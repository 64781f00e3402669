#include "host/file.h"

#include <unistd.h>

#include <cerrno>

namespace host {

bool File::close() {
  if (native_ == kNone) return true;
  int fd = static_cast<int>(release());
  // After EINTR the descriptor is gone all the same on this host.
  return ::close(fd) == 0 || errno == EINTR;
}

}  // namespace host
