// What each platform's half of terminal.h gives the part that both share
// (terminal.cc), and the buffer that both halves read standard input into.
// Only the host's own files include this.
#ifndef VOSTREL_HOST_TERMINAL_HALF_H_
#define VOSTREL_HOST_TERMINAL_HALF_H_

#include <cstddef>

#include "host/terminal.h"

namespace host::half {

// Standard input as a key source: what arrives is read into the buffer by
// wait_for_byte, where the next read_byte finds it.
class BufferedInput : public KeySource {
 public:
  int read_byte(int timeout_ms) final {
    switch (wait_for_byte(timeout_ms)) {
      case WaitResult::kTimedOut:
        return kNoByte;
      case WaitResult::kEndOfInput:
        return kEndOfInput;
      case WaitResult::kByteWaiting:
        break;
    }
    return translate(buffer_[used_++]);
  }

 protected:
  // The byte as the program reads it.
  virtual int translate(unsigned char c) const { return c; }

  unsigned char buffer_[256];
  size_t used_ = 0;
  size_t filled_ = 0;
  bool at_end_ = false;
};

// The platform's standard input.
KeySource& standard_input();

}  // namespace host::half

#endif  // VOSTREL_HOST_TERMINAL_HALF_H_
