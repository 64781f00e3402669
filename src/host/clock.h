// Time for the limits and waits, behind an interface that tests replace.
#ifndef VOSTREL_HOST_CLOCK_H_
#define VOSTREL_HOST_CLOCK_H_

#include <cstdint>

namespace host {

class Clock {
 public:
  virtual ~Clock() = default;
  // Calendar time in whole seconds.
  virtual int64_t calendar_seconds() = 0;
  // A monotonic count of milliseconds since some fixed point.
  virtual int64_t monotonic_ms() = 0;
  // Gives the processor away for about this long.
  virtual void sleep_ms(int ms) = 0;
};

Clock& clock();
// Puts another clock in place (nullptr restores the system clock).
void set_clock(Clock* replacement);

// A calendar time as the local clock of the machine shows it.
struct LocalTime {
  int year = 1970, month = 1, day = 1;  // month and day from 1
  int hour = 0, minute = 0, second = 0;
  int32_t utc_offset_seconds = 0;  // east of UTC is positive
};
// The local time of `seconds` since 1970-01-01 00:00 UTC, in the machine's
// time zone.
LocalTime local_time(int64_t seconds);

// Gives up the rest of the time slice.
void yield_processor();

}  // namespace host

#endif  // VOSTREL_HOST_CLOCK_H_
