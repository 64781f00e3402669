// The kernels for any processor: one byte at a time, and eight words of
// eight bytes a block; and the broadword select that the kernels without
// PDEP share.
#include <array>
#include <bit>
#include <cstring>

#include "base/byte_words.h"
#include "ranking/user_tab_split.h"
#include "ranking/user_tab_split_blocks.h"

namespace user_tab_split {

namespace {

// BIT_OF_RANK[v][r]: where the set bit numbered r (from 0) of byte v is.
constexpr auto BIT_OF_RANK = [] {
  std::array<std::array<uint8_t, 8>, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned rank = 0;
    for (uint8_t bit = 0; bit < 8; ++bit)
      if (v >> bit & 1) table[v][rank++] = bit;
  }
  return table;
}();

// The set bits of each byte of a word, in that byte, by adding up
// neighbouring counts.
uint64_t byte_counts(uint64_t mask) {
  mask -= (mask >> 1) & 0x5555555555555555ull;
  mask = (mask & 0x3333333333333333ull) + ((mask >> 2) & 0x3333333333333333ull);
  return (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0Full;
}

// Eight words of eight bytes (word_at: byte i is bit i on any host).
class WordBlocks {
 public:
  uint64_t tabs(const char* p, unsigned& count) {
    constexpr uint64_t LOW_SEVEN = ~HIGH_BITS;
    uint64_t mask = 0;
    for (size_t k = 0; k < 8; ++k) {
      const uint64_t word = word_at(p + 8 * k);
      zeros_ |= bytes_equal(word, 0);  // not 0 once any byte is
      const uint64_t x = word ^ (EVERY_BYTE * '\t');
      // The high bit of each byte that is a TAB, gathered into the low 8 bits.
      const uint64_t is_tab = ~(((x & LOW_SEVEN) + LOW_SEVEN) | x | LOW_SEVEN);
      mask |= (((is_tab >> 7) * 0x0102040810204080ull) >> 56) << (8 * k);
    }
    count = static_cast<unsigned>(std::popcount(mask));
    return mask;
  }
  bool nul_seen() const { return zeros_ != 0; }

 private:
  uint64_t zeros_ = 0;
};

}  // namespace

// From the running counts of the mask's bytes (byte k: the set bits of
// bytes 0 to k). Each byte of the subtraction is 80h + rank less a running
// count of at most 64, so none borrows; its high bit stays for the bytes
// whose running count is at most rank, which come before the byte holding
// the bit. Kept out of line: inlined, its counting would be done ahead for
// every block that holds a boundary, where few need it.
[[gnu::noinline]] unsigned bit_of_rank(uint64_t mask, unsigned rank) {
  const uint64_t running = byte_counts(mask) * EVERY_BYTE;
  const uint64_t before = (((EVERY_BYTE * rank) | HIGH_BITS) - running) & HIGH_BITS;
  const auto byte = static_cast<unsigned>(((before >> 7) * EVERY_BYTE) >> 56);
  const auto passed = static_cast<unsigned>(((running << 8) >> (8 * byte)) & 0xFF);
  const auto bits = static_cast<unsigned>((mask >> (8 * byte)) & 0xFF);
  return 8 * byte + BIT_OF_RANK[bits][rank - passed];
}

}  // namespace user_tab_split

// Out of line: the kernels, which would inline all they call, come here only
// for a damaged record.
[[gnu::noinline]] void split_user_tab_bytes(const char* record, UserTabFields& fields,
                                            uint64_t wanted) {
  const auto limit = static_cast<unsigned>(64 - std::countl_zero(wanted));
  const void* nul = std::memchr(record, '\0', USER_TAB_LINE_END);
  const size_t end = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - record)
                                    : USER_TAB_LINE_END;
  unsigned field = 0;
  size_t start = 0;
  for (size_t i = 0; i < end && field < limit; ++i) {
    if (record[i] != '\t') continue;
    if (wanted >> field & 1) fields.field[field] = {record + start, i - start};
    ++field;
    start = i + 1;
  }
  if (field < limit) {  // the field the data's end is in stops there
    if (wanted >> field & 1) fields.field[field] = {record + start, end - start};
    user_tab_split::set_unreached(record, fields, wanted, field + 1);
  }
}

void split_user_tab_portable(const char* record, UserTabFields& fields, uint64_t wanted) {
  user_tab_split::split_in_blocks<user_tab_split::WordBlocks, user_tab_split::BroadwordSelect>(
      record, fields, wanted);
}
