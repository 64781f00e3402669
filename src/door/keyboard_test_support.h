// For the tests of the code that reads keys: a clock that moves only when
// the keyboard waits or sleeps, so that limits of minutes pass at once.
#ifndef VOSTREL_DOOR_KEYBOARD_TEST_SUPPORT_H_
#define VOSTREL_DOOR_KEYBOARD_TEST_SUPPORT_H_

#include <cstdint>

#include "host/clock.h"

namespace keyboard_test {

class FakeClock : public host::Clock {
 public:
  static constexpr int64_t kStart = 1'700'000'000;
  int64_t calendar_seconds() override { return kStart + ms / 1000; }
  int64_t monotonic_ms() override { return ms; }
  void sleep_ms(int d) override { ms += d; }
  int64_t ms = 0;
};

}  // namespace keyboard_test

#endif  // VOSTREL_DOOR_KEYBOARD_TEST_SUPPORT_H_
