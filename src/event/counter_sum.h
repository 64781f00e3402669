// The sum of a list's counters, held whole while it is made and brought
// into signed 64 bits only at the end: a sum that passes the limit on its
// way and comes back (a counter below zero after large ones) ends as the
// true sum, whatever the order the users were added in.
#ifndef VOSTREL_EVENT_COUNTER_SUM_H_
#define VOSTREL_EVENT_COUNTER_SUM_H_

#include <cstdint>
#include <limits>

#include "ranking/counter_value.h"

class CounterSum {
 public:
  void add(CounterValue value) {
    const uint64_t low = low_ + static_cast<uint64_t>(value);
    high_ += (value < 0 ? -1 : 0) + (low < low_ ? 1 : 0);
    low_ = low;
  }
  void add(const CounterSum& other) {
    const uint64_t low = low_ + other.low_;
    high_ += other.high_ + (low < low_ ? 1 : 0);
    low_ = low;
  }
  // The sum, held at INT64_MIN or INT64_MAX when it lies beyond them.
  CounterValue value() const {
    constexpr uint64_t SIGN = uint64_t{1} << 63;
    if (high_ == 0 && low_ < SIGN) return static_cast<CounterValue>(low_);
    if (high_ == -1 && low_ >= SIGN) return static_cast<CounterValue>(low_ - SIGN) + INT64_MIN;
    return high_ < 0 ? std::numeric_limits<CounterValue>::min()
                     : std::numeric_limits<CounterValue>::max();
  }

 private:
  // Two's complement in 128 bits: high_ * 2^64 + low_. A file of 2^64
  // records would be needed to carry the high half past its range.
  int64_t high_ = 0;
  uint64_t low_ = 0;
};

#endif  // VOSTREL_EVENT_COUNTER_SUM_H_
