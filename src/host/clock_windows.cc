// The Windows half of clock.h: the performance counter as the monotonic
// clock, and sleeps that the console's control handler ends early, as a
// signal ends nanosleep on POSIX.
#include <windows.h>

#include <ctime>

#include "host/clock.h"
#include "host/windows_support.h"

namespace host {
namespace {

class SystemClock : public Clock {
 public:
  int64_t calendar_seconds() override { return static_cast<int64_t>(std::time(nullptr)); }
  int64_t monotonic_ms() override {
    static const int64_t frequency = [] {
      LARGE_INTEGER f{};
      ::QueryPerformanceFrequency(&f);
      return static_cast<int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    int64_t count = static_cast<int64_t>(now.QuadPart);
    return count / frequency * 1000 + count % frequency * 1000 / frequency;
  }
  void sleep_ms(int ms) override {
    if (ms <= 0) return;
    ::WaitForSingleObject(wake_event(), static_cast<DWORD>(ms));
  }
};

SystemClock system_clock;
Clock* current = &system_clock;

}  // namespace

Clock& clock() { return *current; }
void set_clock(Clock* replacement) { current = replacement ? replacement : &system_clock; }
void yield_processor() { ::SwitchToThread(); }

}  // namespace host
