#include "ranking/leader_scan.h"

#include <algorithm>
#include <cstring>

namespace {

// Both texts must leave room for the NUL in their arrays; consider cuts them to length first.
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

// The names' table: a power of two of more than twice PLACES_MAX entries,
// so that probes stay short.
constexpr size_t TABLE_SIZE = 256;
static_assert(TABLE_SIZE > 2 * PLACES_MAX);

uint64_t load(const char* p, size_t bytes) {
  uint64_t value = 0;
  std::memcpy(&value, p, bytes);  // of a fixed length at each call: one load
  return value;
}

// A hash of a whole name (at most USER_NAME_LENGTH bytes), from words that
// may overlap and together cover every byte, read where the name stands.
uint64_t name_hash(std::string_view name) {
  static_assert(USER_NAME_LENGTH <= 32);
  const char* p = name.data();
  const size_t n = name.size();
  uint64_t w[4] = {};
  if (n >= 8) {
    w[0] = load(p, 8);
    w[1] = load(p + n - 8, 8);
    if (n > 16) w[2] = load(p + 8, 8);
    if (n > 24) w[3] = load(p + 16, 8);
  } else if (n >= 4) {
    w[0] = load(p, 4);
    w[1] = load(p + n - 4, 4);
  } else if (n > 0) {
    w[0] = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
           static_cast<unsigned char>(p[n - 1]) << 16;
  }
  uint64_t h = (w[0] * 0x9E3779B97F4A7C15ull) ^ (w[1] * 0xC2B2AE3D27D4EB4Full) ^
               (w[2] * 0x165667B19E3779F9ull) ^ (w[3] * 0xD6E8FEB86659FD93ull) ^ n;
  return h ^ (h >> 29);
}

size_t home(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 56); }

}  // namespace

LeaderScan::LeaderScan(int places)
    : capacity_(places),
      slots_(static_cast<size_t>(places)),
      keys_(static_cast<size_t>(places)),
      order_(static_cast<size_t>(places)),
      values_(static_cast<size_t>(places)),
      table_(TABLE_SIZE) {}

int LeaderScan::find(std::string_view name, uint64_t key) const {
  for (size_t i = home(key);; i = (i + 1) % TABLE_SIZE) {
    if (table_[i] == 0) return -1;
    int slot = table_[i] - 1;
    if (keys_[slot] == key && slots_[slot].name_text() == name) return slot;
  }
}

void LeaderScan::enter(int slot) {
  size_t i = home(keys_[slot]);
  while (table_[i] != 0) i = (i + 1) % TABLE_SIZE;
  table_[i] = static_cast<uint8_t>(slot + 1);
}

void LeaderScan::leave(int slot) {
  size_t i = home(keys_[slot]);
  while (table_[i] != slot + 1) i = (i + 1) % TABLE_SIZE;
  // Moves back each later entry of the run that may stand at the freed
  // place: one whose home is not cyclically within (i, j].
  for (size_t j = (i + 1) % TABLE_SIZE; table_[j] != 0; j = (j + 1) % TABLE_SIZE) {
    size_t h = home(keys_[table_[j] - 1]);
    bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
    if (stays) continue;
    table_[i] = table_[j];
    i = j;
  }
  table_[i] = 0;
}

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

void LeaderScan::unwind_ring() {
  if (!ring_) return;
  // Through a copy: std::rotate moves the bytes one by one.
  uint8_t run[PLACES_MAX];
  const auto begin = order_.begin() + ring_begin_;
  const auto end = std::rotate_copy(begin, begin + ring_head_, order_.end(), run);
  std::copy(run, end, begin);
  ring_ = false;
}

void LeaderScan::enter_tie(std::string_view name, std::string_view counter, CounterValue value,
                           uint32_t user_number, uint64_t key) {
  if (!ring_) {
    auto begin = values_.begin();
    ring_begin_ = static_cast<int>(
        std::partition_point(begin, values_.end(), [value](CounterValue v) { return v > value; }) -
        begin);
    ring_head_ = 0;
    ring_ = true;
  }
  // The run's last place is just before its top in the ring: its slot takes
  // the new record, and the top moves back onto it.
  ring_head_ = (ring_head_ == 0 ? capacity_ - ring_begin_ : ring_head_) - 1;
  const int slot = order_[ring_begin_ + ring_head_];
  leave(slot);
  take(slots_[slot], name, counter, value, user_number);
  keys_[slot] = key;
  enter(slot);
}

void LeaderScan::consider(std::string_view name, std::string_view counter, CounterValue value,
                          uint32_t user_number) {
  if (!can_take(value)) return;
  name = name.substr(0, USER_NAME_LENGTH);
  counter = counter.substr(0, USER_COUNTER_MAX);
  const uint64_t key = name_hash(name);
  const int held = find(name, key);
  if (held < 0 && count_ == capacity_ && value == values_[capacity_ - 1]) {
    enter_tie(name, counter, value, user_number, key);
    return;
  }
  unwind_ring();
  if (int s = held; s >= 0) {
    int place =
        static_cast<int>(std::find(order_.begin(), order_.begin() + count_, s) - order_.begin());
    if (value < values_[place]) return;
    take(slots_[s], name, counter, value, user_number);
    rise(place, static_cast<uint8_t>(s), value);
    if (count_ == capacity_) threshold_ = values_[capacity_ - 1];
    return;
  }
  int place;
  int slot;
  if (count_ < capacity_) {
    place = slot = count_++;
  } else {  // can_take: not below the weakest, which the latest record beats
    place = capacity_ - 1;
    slot = order_[place];
    leave(slot);
  }
  take(slots_[slot], name, counter, value, user_number);
  keys_[slot] = key;
  enter(slot);
  rise(place, static_cast<uint8_t>(slot), value);
  if (count_ == capacity_) threshold_ = values_[capacity_ - 1];
}

void LeaderScan::take_later(const LeaderScan& later) {
  const LeaderCandidate* by_record[PLACES_MAX];
  for (int rank = 1; rank <= later.count(); ++rank) by_record[rank - 1] = &later.place(rank);
  std::sort(by_record, by_record + later.count(),
            [](const LeaderCandidate* a, const LeaderCandidate* b) {
              return a->user_number < b->user_number;
            });
  for (int i = 0; i < later.count(); ++i) {
    const LeaderCandidate& c = *by_record[i];
    consider(c.name_text(), c.counter_text(), c.value, c.user_number);
  }
}
