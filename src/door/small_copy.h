// Copies of a few bytes, as the console makes for every user a scan reads.
#ifndef VOSTREL_DOOR_SMALL_COPY_H_
#define VOSTREL_DOOR_SMALL_COPY_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies `n` bytes with a few fixed-size moves instead of a call when they
// are at most SMALL_COPY: what the scans write for every user is that short.
constexpr size_t SMALL_COPY = 32;
[[gnu::always_inline]] inline void copy_small(char* to, const char* from, size_t n) {
  auto move_ends = [&](auto word) {
    decltype(word) head, tail;
    std::memcpy(&head, from, sizeof word);
    std::memcpy(&tail, from + n - sizeof word, sizeof word);
    std::memcpy(to, &head, sizeof word);
    std::memcpy(to + n - sizeof word, &tail, sizeof word);
  };
  struct Sixteen {
    uint64_t low, high;
  };
  if (n > SMALL_COPY) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    move_ends(Sixteen{});
  } else if (n >= 8) {
    move_ends(uint64_t{});
  } else if (n >= 4) {
    move_ends(uint32_t{});
  } else {  // spelled out: a loop here is made into a call of memcpy
    if (n > 0) to[0] = from[0];
    if (n > 1) to[1] = from[1];
    if (n > 2) to[2] = from[2];
  }
}

// Copies `n` bytes, 8 to 16 of them, with two moves of eight that overlap as
// far as they need to: a counter with its backspaces is that long.
[[gnu::always_inline]] inline void copy_8_to_16(char* to, const char* from, size_t n) {
  uint64_t head, tail;
  std::memcpy(&head, from, 8);
  std::memcpy(&tail, from + n - 8, 8);
  std::memcpy(to, &head, 8);
  std::memcpy(to + n - 8, &tail, 8);
}

#endif  // VOSTREL_DOOR_SMALL_COPY_H_
