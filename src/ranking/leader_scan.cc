#include "ranking/leader_scan.h"

#include <cstring>
#include <utility>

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

}  // namespace

void LeaderScan::rise(int i) {
  // The latest record wins every tie, so equal values count as beaten.
  while (i > 0 && places_[i - 1].value <= places_[i].value) {
    std::swap(places_[i - 1], places_[i]);
    --i;
  }
}

void LeaderScan::consider(std::string_view name, std::string_view counter, CounterValue value,
                          uint32_t user_number) {
  if (!can_take(value)) return;
  name = name.substr(0, USER_NAME_LENGTH);
  counter = counter.substr(0, USER_COUNTER_MAX);
  for (int i = 0; i < count_; ++i) {
    if (places_[i].name_text() == name) {
      if (value < places_[i].value) return;
      take(places_[i], name, counter, value, user_number);
      rise(i);
      return;
    }
  }
  if (count_ < capacity_) {
    take(places_[count_], name, counter, value, user_number);
    rise(count_++);
  } else {  // can_take: not below the weakest, which the latest record beats
    take(places_[capacity_ - 1], name, counter, value, user_number);
    rise(capacity_ - 1);
  }
}
