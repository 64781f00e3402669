/*
 * Hands out the clock through one pointer, which starts at the system clock and which set_clock()
 * swaps, while local_time() and yield_processor() ask the system whatever clock is in place.
 */
#include "host/clock.h"

#include <sched.h>
#include <time.h>

namespace host {
namespace {

class SystemClock : public Clock {
 public:
  int64_t calendar_seconds() override { return static_cast<int64_t>(::time(nullptr)); }
  int64_t monotonic_ms() override {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }
  void sleep_ms(int ms) override {
    if (ms <= 0) return;
    // 1500 ms becomes 1 s and 500000000 ns, as nanosleep takes less than a whole second in
    // nanoseconds.
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    ::nanosleep(&ts, nullptr);  // an interrupting signal ends it early, which is wanted
  }
};

SystemClock system_clock;
Clock* current = &system_clock;

}  // namespace

Clock& clock() { return *current; }
// The replacement is not owned, so it must outlive its use here.
void set_clock(Clock* replacement) { current = replacement ? replacement : &system_clock; }
void yield_processor() { ::sched_yield(); }

LocalTime local_time(int64_t seconds) {
  LocalTime local;
  time_t t = static_cast<time_t>(seconds);
  tm parts{};
  if (::localtime_r(&t, &parts) == nullptr) return local;
  local.year = parts.tm_year + 1900;
  local.month = parts.tm_mon + 1;
  local.day = parts.tm_mday;
  local.hour = parts.tm_hour;
  local.minute = parts.tm_min;
  local.second = parts.tm_sec;
  local.utc_offset_seconds = static_cast<int32_t>(parts.tm_gmtoff);
  return local;
}

}  // namespace host
