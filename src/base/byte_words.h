// Eight bytes of a text looked at as one word: the scans look for the end of
// a field, or for a control character, eight bytes at a time.
#ifndef VOSTREL_BASE_BYTE_WORDS_H_
#define VOSTREL_BASE_BYTE_WORDS_H_

#include <bit>
#include <cstdint>
#include <cstring>

constexpr uint64_t EVERY_BYTE = 0x0101010101010101ull;
constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;

// Eight bytes as one word, the first in the lowest byte, whatever the host's
// byte order.
inline uint64_t word_at(const char* p) {
  uint64_t word = 0;
  // On a little-endian host that is one load: the compiler does not merge
  // the byte-by-byte form, which costs some twenty instructions a word.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, p, sizeof word);
    return word;
  }
  for (int i = 0; i < 8; ++i) word |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return word;
}

// The high bit of each byte of `word` that equals `c`. Exact up to the first
// such byte; bits above it may be set falsely, so only the lowest counts
// (and whether there is any).
inline uint64_t bytes_equal(uint64_t word, unsigned char c) {
  uint64_t x = word ^ (EVERY_BYTE * c);
  return (x - EVERY_BYTE) & ~x & HIGH_BITS;
}

// Whether any byte of `word` is below `limit` (at most 80h).
inline bool any_byte_below(uint64_t word, unsigned char limit) {
  return ((word - EVERY_BYTE * limit) & ~word & HIGH_BITS) != 0;
}

#endif  // VOSTREL_BASE_BYTE_WORDS_H_
