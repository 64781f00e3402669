#include "ranking/leader_scan.h"

#include <algorithm>
#include <cstring>

namespace {

void take(LeaderCandidate& place, std::string_view name, std::string_view counter,
          CounterValue value, uint32_t user_number) {
  std::memcpy(place.name, name.data(), name.size());
  place.name[name.size()] = '\0';
  place.name_length = static_cast<uint8_t>(name.size());
  std::memcpy(place.counter, counter.data(), counter.size());
  place.counter[counter.size()] = '\0';
  place.counter_length = static_cast<uint8_t>(counter.size());
  place.value = value;
  place.user_number = user_number;
}

// A quick first look at a name: its first eight bytes and its length. Equal
// names have equal keys; the names of equal keys are compared whole.
uint64_t name_key(std::string_view name) {
  uint64_t word = 0;
  std::memcpy(&word, name.data(), name.size() < 8 ? name.size() : 8);
  return word ^ (uint64_t{name.size()} << 59);
}

}  // namespace

LeaderScan::LeaderScan(int places)
    : capacity_(places),
      slots_(static_cast<size_t>(places)),
      keys_(static_cast<size_t>(places)),
      order_(static_cast<size_t>(places)),
      values_(static_cast<size_t>(places)) {}

void LeaderScan::rise(int from, uint8_t slot, CounterValue value) {
  // Values fall from place to place, so the places whose values are not
  // larger are those from the first such one on.
  auto begin = values_.begin();
  int to = static_cast<int>(
      std::partition_point(begin, begin + from, [value](CounterValue v) { return v > value; }) -
      begin);
  std::memmove(order_.data() + to + 1, order_.data() + to, static_cast<size_t>(from - to));
  std::memmove(values_.data() + to + 1, values_.data() + to,
               static_cast<size_t>(from - to) * sizeof value);
  order_[to] = slot;
  values_[to] = value;
}

void LeaderScan::consider(std::string_view name, std::string_view counter, CounterValue value,
                          uint32_t user_number) {
  if (!can_take(value)) return;
  name = name.substr(0, USER_NAME_LENGTH);
  counter = counter.substr(0, USER_COUNTER_MAX);
  const uint64_t key = name_key(name);
  for (int s = 0; s < count_; ++s) {
    if (keys_[s] != key || slots_[s].name_text() != name) continue;
    int place =
        static_cast<int>(std::find(order_.begin(), order_.begin() + count_, s) - order_.begin());
    if (value < values_[place]) return;
    take(slots_[s], name, counter, value, user_number);
    rise(place, static_cast<uint8_t>(s), value);
    return;
  }
  int place;
  int slot;
  if (count_ < capacity_) {
    place = slot = count_++;
  } else {  // can_take: not below the weakest, which the latest record beats
    place = capacity_ - 1;
    slot = order_[place];
  }
  take(slots_[slot], name, counter, value, user_number);
  keys_[slot] = key;
  rise(place, static_cast<uint8_t>(slot), value);
}
