// The fakes that the unit tests and the fuzz targets put in place of the
// host's clock and key source: one clock whose time passes only when it is
// told, and one key source that hands out a script of bytes on that clock.
#ifndef VOSTREL_TESTS_SUPPORT_FAKES_H_
#define VOSTREL_TESTS_SUPPORT_FAKES_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <string_view>

#include "host/clock.h"
#include "host/terminal.h"

namespace support {

// Time stands still but for the sleeps, the reads that are set to move it,
// and what a test sets: so limits of minutes pass at once, and a wait that
// never sleeps shows as a spin.
class FakeClock : public host::Clock {
 public:
  static constexpr int64_t kStart = 1'700'000'000;

  // `calendar` plus the whole seconds of `ms` when `calendar_moves`.
  int64_t calendar_seconds() override;
  // `ms`, then moved on by `ms_per_read`. Past `spin_limit` reads it throws
  // std::runtime_error: the code under test waits without sleeping.
  int64_t monotonic_ms() override;
  // Moves `ms` on by the next of `jumps`, or else by the time asked (at least
  // 1, so that no sleep takes no time), then calls `on_sleep`.
  void sleep_ms(int ms_asked) override;

  int64_t calendar = kStart;
  bool calendar_moves = true;
  int64_t ms = 0;
  int64_t ms_per_read = 0;
  long spin_limit = 0;  // 0: no limit
  std::deque<int64_t> jumps;
  std::function<void(int sleeps)> on_sleep;

  long monotonic_reads = 0;
  int sleeps = 0;
  int shortest_sleep = std::numeric_limits<int>::max();
  int longest_sleep = std::numeric_limits<int>::min();
};

// Bytes that arrive at given times on a FakeClock (or, without a clock, all
// at once). A wait with a timeout moves the clock to the next byte or by the
// whole timeout. What comes after the script is set by `when_done`: the end
// of input (kEndOfInput), nothing ever (kNoByte: waits time out), or one byte
// value over and over.
class ScriptedKeySource : public host::KeySource {
 public:
  ScriptedKeySource() = default;
  explicit ScriptedKeySource(FakeClock* clock) : clock_(clock) {}

  // Adds bytes that arrive at `ms` on the clock.
  void at(int64_t ms, std::string_view bytes);
  // Adds bytes that arrive from now on; with `escape_alone`, the bytes after
  // each ESC arrive 50 ms later, as from a caller typing ESC by hand.
  void script(std::string_view bytes, bool escape_alone = false);
  // Forgets the script and the counts; input ends after the script again.
  void reset();

  int read_byte(int timeout_ms) override;
  WaitResult wait_for_byte(int timeout_ms) override;

  bool finished() const { return events_.empty(); }

  int when_done = kEndOfInput;
  // Reads and waits together, and the longest timeout of any of them.
  int calls = 0;
  int longest_wait = 0;

 private:
  struct Event {
    int64_t ms;
    uint8_t byte;
  };
  int64_t now() const { return clock_ ? clock_->ms : 0; }
  // The next byte's arrival within `timeout_ms`, moving the clock; false when
  // none comes in that time (the clock then stands at its end).
  bool arrives_within(int timeout_ms);

  FakeClock* clock_ = nullptr;
  std::deque<Event> events_;
};

}  // namespace support

#endif  // VOSTREL_TESTS_SUPPORT_FAKES_H_
