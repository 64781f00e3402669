#include "host/sink.h"

#include <cstdlib>
#include <cstring>

namespace host {
namespace {

class BufferedStdout : public ByteSink {
 public:
  BufferedStdout() { set_window(buffer_, buffer_ + sizeof buffer_); }
  void write(const char* data, size_t length) override {
    if (length >= sizeof buffer_) {
      flush();
      write_all(data, length);
      return;
    }
    if (length > free_space()) flush();
    std::memcpy(free_place(), data, length);
    took(length);
  }
  void flush() override {
    write_all(buffer_, static_cast<size_t>(free_place() - buffer_));
    set_window(buffer_, buffer_ + sizeof buffer_);
  }

 private:
  static void write_all(const char* data, size_t length) { write_standard_output(data, length); }
  char buffer_[65536];
};

}  // namespace

ByteSink* standard_output_sink = nullptr;

ByteSink& make_standard_output() {
  // Never destroyed, so that it stays usable until the very end; a path that
  // calls exit() still gets its bytes out.
  static BufferedStdout* sink = [] {
    auto* s = new BufferedStdout;
    std::atexit(flush_standard_output);
    return s;
  }();
  standard_output_sink = sink;
  return *sink;
}

void flush_standard_output() { standard_output().flush(); }

}  // namespace host
