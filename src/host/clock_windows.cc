// The Windows half of clock.h: the performance counter as the monotonic
// clock, and sleeps that the console's control handler ends early, as a
// signal ends nanosleep on POSIX.
#include "host/clock.h"

#include <windows.h>

#include <ctime>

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

namespace {

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
constexpr int64_t FILETIME_AT_1970 = 116444736000000000LL;
constexpr int64_t FILETIME_PER_SECOND = 10000000LL;

int64_t filetime_count(const FILETIME& t) {
  return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

}  // namespace

// The system's own conversion, with the time zone's rules for that date
// (daylight saving time included); the offset is the local time less UTC.
LocalTime local_time(int64_t seconds) {
  LocalTime local;
  int64_t count = seconds * FILETIME_PER_SECOND + FILETIME_AT_1970;
  if (count < 0) return local;
  FILETIME utc_file{static_cast<DWORD>(count), static_cast<DWORD>(count >> 32)};
  SYSTEMTIME utc{}, shown{};
  FILETIME shown_file{};
  if (!::FileTimeToSystemTime(&utc_file, &utc) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &shown) ||
      !::SystemTimeToFileTime(&shown, &shown_file))
    return local;
  local.year = shown.wYear;
  local.month = shown.wMonth;
  local.day = shown.wDay;
  local.hour = shown.wHour;
  local.minute = shown.wMinute;
  local.second = shown.wSecond;
  local.utc_offset_seconds =
      static_cast<int32_t>((filetime_count(shown_file) - count) / FILETIME_PER_SECOND);
  return local;
}

}  // namespace host
