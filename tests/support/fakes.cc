/*
 * Both fakes share one time, the clock's `ms`: sleeps and reads move it, and the key source
 * compares arrival times with it and moves it while waiting. A read first goes through
 * wait_for_byte, so it counts as one call too. Only the front event is examined, so bytes must be
 * queued in order of arrival.
 */
#include "support/fakes.h"

#include <algorithm>
#include <stdexcept>

namespace support {

int64_t FakeClock::calendar_seconds() { return calendar + (calendar_moves ? ms / 1000 : 0); }

int64_t FakeClock::monotonic_ms() {
  // Reads count only while a limit is set: with 3, the fourth throws.
  if (spin_limit != 0 && ++monotonic_reads > spin_limit) {
    throw std::runtime_error("the wait spins");
  }
  int64_t now = ms;
  ms += ms_per_read;
  return now;
}

void FakeClock::sleep_ms(int ms_asked) {
  shortest_sleep = std::min(shortest_sleep, ms_asked);
  longest_sleep = std::max(longest_sleep, ms_asked);
  if (!jumps.empty()) {
    ms += jumps.front();
    jumps.pop_front();
  } else {
    ms += ms_asked > 0 ? ms_asked : 1;
  }
  ++sleeps;
  if (on_sleep) on_sleep(sleeps);
}

void ScriptedKeySource::at(int64_t ms, std::string_view bytes) {
  for (char c : bytes) events_.push_back({ms, static_cast<uint8_t>(c)});
}

void ScriptedKeySource::script(std::string_view bytes, bool escape_alone) {
  int64_t ms = now();
  for (char c : bytes) {
    events_.push_back({ms, static_cast<uint8_t>(c)});
    // ESC [ A scripted at 0 arrives at 0, 50 and 50.
    if (escape_alone && c == '\x1b') ms += 50;
  }
}

void ScriptedKeySource::reset() {
  events_.clear();
  when_done = kEndOfInput;
  calls = 0;
  longest_wait = 0;
}

bool ScriptedKeySource::arrives_within(int timeout_ms) {
  if (events_.front().ms <= now()) return true;
  // A byte due at 100 misses a 30 ms wait from 0; the clock stops at 30.
  int64_t until = now() + std::max(timeout_ms, 0);
  bool arrives = events_.front().ms <= until;
  if (clock_) clock_->ms = arrives ? events_.front().ms : until;
  return arrives;
}

int ScriptedKeySource::read_byte(int timeout_ms) {
  switch (wait_for_byte(timeout_ms)) {
    case WaitResult::kEndOfInput:
      return kEndOfInput;
    case WaitResult::kTimedOut:
      return kNoByte;
    case WaitResult::kByteWaiting:
      break;
  }
  // Nothing is removed here, so the same `when_done` byte comes again on the next read.
  if (events_.empty()) return when_done;
  uint8_t b = events_.front().byte;
  events_.pop_front();
  return b;
}

host::KeySource::WaitResult ScriptedKeySource::wait_for_byte(int timeout_ms) {
  ++calls;
  longest_wait = std::max(longest_wait, timeout_ms);
  if (events_.empty()) {
    if (when_done == kEndOfInput) return WaitResult::kEndOfInput;
    if (when_done >= 0) return WaitResult::kByteWaiting;
    if (clock_) clock_->ms += std::max(timeout_ms, 0);
    return WaitResult::kTimedOut;
  }
  return arrives_within(timeout_ms) ? WaitResult::kByteWaiting : WaitResult::kTimedOut;
}

}  // namespace support
