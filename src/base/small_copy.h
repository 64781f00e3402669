// Copies of a few bytes, as the console makes for every user a scan reads.
#ifndef VOSTREL_BASE_SMALL_COPY_H_
#define VOSTREL_BASE_SMALL_COPY_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies `n` bytes, from one to two words' worth, as a word from the start
// and a word that ends at the end, overlapping as far as they need to.
template <typename Word>
[[gnu::always_inline]] inline void copy_ends(char* to, const char* from, size_t n) {
  Word head, tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
}

// Copies `n` bytes with a few fixed-size moves instead of a call when they
// are at most SMALL_COPY: what the scans write for every user is that short.
constexpr size_t SMALL_COPY = 32;
[[gnu::always_inline]] inline void copy_small(char* to, const char* from, size_t n) {
  struct Sixteen {
    uint64_t low, high;
  };
  if (n > SMALL_COPY) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    copy_ends<Sixteen>(to, from, n);
  } else if (n >= 8) {
    copy_ends<uint64_t>(to, from, n);
  } else if (n >= 4) {
    copy_ends<uint32_t>(to, from, n);
  } else {  // spelled out: a loop here is made into a call of memcpy
    if (n > 0) to[0] = from[0];
    if (n > 1) to[1] = from[1];
    if (n > 2) to[2] = from[2];
  }
}

#endif  // VOSTREL_BASE_SMALL_COPY_H_
