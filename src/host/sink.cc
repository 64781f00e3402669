#include "host/sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

class BufferedStdout : public ByteSink {
 public:
  void write(const char* data, size_t length) override {
    if (length >= sizeof buffer_) {
      flush();
      write_all(data, length);
      return;
    }
    if (used_ + length > sizeof buffer_) flush();
    std::memcpy(buffer_ + used_, data, length);
    used_ += length;
  }
  void flush() override {
    write_all(buffer_, used_);
    used_ = 0;
  }

 private:
  static void write_all(const char* data, size_t length) {
    while (length > 0) {
      ssize_t n = ::write(STDOUT_FILENO, data, length);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;  // errors of standard output are not reported
      }
      data += n;
      length -= static_cast<size_t>(n);
    }
  }
  char buffer_[65536];
  size_t used_ = 0;
};

}  // namespace

ByteSink& standard_output() {
  // Never destroyed, so that it stays usable until the very end; a path that
  // calls exit() still gets its bytes out.
  static BufferedStdout* sink = [] {
    auto* s = new BufferedStdout;
    std::atexit(flush_standard_output);
    return s;
  }();
  return *sink;
}

void flush_standard_output() { standard_output().flush(); }

}  // namespace host
