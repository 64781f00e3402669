// The value by which counters are ranked.
#ifndef VOSTREL_RANKING_COUNTER_VALUE_H_
#define VOSTREL_RANKING_COUNTER_VALUE_H_

#include <cstdint>
#include <string_view>

// Counters are ranked by their whole value: byte counts and credits pass
// 2^31 on busy boards, and the board keeps them in 64 bits.
using CounterValue = int64_t;

// The decimal reading of a counter text (leading white space, one sign,
// digits up to the first other character or NUL) in signed 64 bits,
// saturating at INT64_MIN and INT64_MAX instead of wrapping, so that no
// large count can turn negative and none can pass a larger one.
CounterValue counter_value(std::string_view text);

// Adds one decimal digit to a magnitude, holding it at 2^63 once it gets
// there: beyond that every value saturates the same way.
constexpr uint64_t COUNTER_MAGNITUDE_CAP = uint64_t{1} << 63;
inline uint64_t add_counter_digit(uint64_t magnitude, unsigned digit) {
  if (magnitude > (COUNTER_MAGNITUDE_CAP - digit) / 10) return COUNTER_MAGNITUDE_CAP;
  return magnitude * 10 + digit;
}
// The signed value of a magnitude read after an optional minus sign.
inline CounterValue signed_counter(uint64_t magnitude, bool negative) {
  if (negative) {
    return magnitude >= COUNTER_MAGNITUDE_CAP ? INT64_MIN : -static_cast<int64_t>(magnitude);
  }
  return magnitude >= COUNTER_MAGNITUDE_CAP ? INT64_MAX : static_cast<int64_t>(magnitude);
}

#endif  // VOSTREL_RANKING_COUNTER_VALUE_H_
