#include "ranking/user_tab.h"

#include <array>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VOSTREL_WIDE_SPLIT 1
#endif

#include "base/byte_words.h"
#include "base/text_fields.h"
#include "ranking/user_record.h"

namespace {

std::string_view cleaned(std::string_view text, size_t limit) {
  return without_trailing_blanks({text.data(), text.size() < limit ? text.size() : limit});
}

}  // namespace

bool is_user_tab_file(const char* head, size_t length) {
  return length >= USER_TAB_RECORD_LENGTH && head[USER_TAB_LINE_END] == '\n' && head[0] == '1' &&
         head[1] == '\t';
}

namespace {

// The split looks at a record 64 bytes at a time: the TABs of a block as a
// mask, bit i for byte i, and their number, which moves the split on by a
// whole block. Only a block that holds a TAB bounding a wanted field (TAB t
// ends field t and begins field t + 1) is looked into, for those TABs alone. A NUL, which ends the
// data, is watched for all along and sends the record to the byte-at-a-time split: only a damaged
// record holds one.
constexpr size_t BLOCK = 64;
// The last block is read from 64 bytes before the LF place, so that no byte
// past the record is read; the bytes it shares with the block before drop out.
constexpr size_t LAST_BLOCK = USER_TAB_LINE_END / BLOCK * BLOCK;
constexpr size_t LAST_BLOCK_FROM = USER_TAB_LINE_END - BLOCK;

// The set bits of each byte of a word, in that byte, by adding up
// neighbouring counts (std::popcount is a library call without the POPCNT
// instruction, which x86-64 does not promise).
uint64_t byte_counts(uint64_t mask) {
  mask -= (mask >> 1) & 0x5555555555555555ull;
  mask = (mask & 0x3333333333333333ull) + ((mask >> 2) & 0x3333333333333333ull);
  return (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0Full;
}

unsigned bits_in(uint64_t mask) {
  return static_cast<unsigned>((byte_counts(mask) * EVERY_BYTE) >> 56);
}

#if defined(__SSE2__)
// Four compares of 16 bytes (SSE2 is in every x86-64).
class VectorBlocks {
 public:
  // The TABs of the 64 bytes at `p`, and their number in `count`.
  uint64_t tabs(const char* p, unsigned& count) {
    const __m128i tab = _mm_set1_epi8('\t');
    __m128i bytes[4];
    for (size_t k = 0; k < 4; ++k)
      bytes[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    least_ = _mm_min_epu8(
        least_, _mm_min_epu8(_mm_min_epu8(bytes[0], bytes[1]), _mm_min_epu8(bytes[2], bytes[3])));
    __m128i is_tab[4];
    for (size_t k = 0; k < 4; ++k) is_tab[k] = _mm_cmpeq_epi8(bytes[k], tab);
    // Each TAB is -1 in its compare: their negated sum by byte lane, added across.
    const __m128i lanes = _mm_sub_epi8(
        _mm_setzero_si128(),
        _mm_add_epi8(_mm_add_epi8(is_tab[0], is_tab[1]), _mm_add_epi8(is_tab[2], is_tab[3])));
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count = static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
    const auto low = static_cast<uint32_t>(_mm_movemask_epi8(is_tab[0])) |
                     static_cast<uint32_t>(_mm_movemask_epi8(is_tab[1])) << 16;
    const auto high = static_cast<uint32_t>(_mm_movemask_epi8(is_tab[2])) |
                      static_cast<uint32_t>(_mm_movemask_epi8(is_tab[3])) << 16;
    return uint64_t{high} << 32 | low;
  }
  bool nul_seen() const {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(least_, _mm_setzero_si128())) != 0;
  }

 private:
  __m128i least_ = _mm_set1_epi8(-1);  // the least of each byte lane so far
};
#endif

#if defined(VOSTREL_WIDE_SPLIT)
// Two compares of 32 bytes and a count by one instruction, where the
// processor has AVX2 and POPCNT (asked once; the code is built for any
// x86-64). Only what the two wide splits inline is built for them.
class WideBlocks {
 public:
  [[gnu::target("avx2,popcnt")]] uint64_t tabs(const char* p, unsigned& count) {
    const __m256i tab = _mm256_set1_epi8('\t');
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    // A NUL is the least byte there is: one compare of the lesser bytes.
    const __m256i least = _mm256_min_epu8(low, high);
    zeros_ |= static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(least, _mm256_setzero_si256())));
    const uint64_t mask =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, tab))) |
        uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, tab)))} << 32;
    count = static_cast<unsigned>(_mm_popcnt_u64(mask));
    return mask;
  }
  bool nul_seen() const { return zeros_ != 0; }

 private:
  uint32_t zeros_ = 0;
};
#endif

// Eight words of eight bytes, where there is no SSE2 (word_at: byte i is
// bit i on any host).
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
    count = bits_in(mask);
    return mask;
  }
  bool nul_seen() const { return zeros_ != 0; }

 private:
  uint64_t zeros_ = 0;
};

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

// Where the set bit numbered `rank` (from 0, below the number of set bits)
// of `mask` is, from the running counts of its bytes (byte k: the set bits
// of bytes 0 to k). Each byte of the subtraction is 80h + rank less a running
// count of at most 64, so none borrows; its high bit stays for the bytes whose
// running count is at most rank, which come before the byte holding the bit.
// Kept out of line: inlined, its counting would be done ahead for every
// block that holds a boundary, where few need it.
[[gnu::noinline]] unsigned bit_of_rank(uint64_t mask, unsigned rank) {
  const uint64_t running = byte_counts(mask) * EVERY_BYTE;
  const uint64_t before = (((EVERY_BYTE * rank) | HIGH_BITS) - running) & HIGH_BITS;
  const auto byte = static_cast<unsigned>(((before >> 7) * EVERY_BYTE) >> 56);
  const auto passed = static_cast<unsigned>(((running << 8) >> (8 * byte)) & 0xFF);
  const auto bits = static_cast<unsigned>((mask >> (8 * byte)) & 0xFF);
  return 8 * byte + BIT_OF_RANK[bits][rank - passed];
}

// How a block's split finds the TAB it looks for from the last one found:
// by passing up to WALK_LIMIT TABs one at a time, else by its number.
struct BroadwordSelect {
  static constexpr unsigned WALK_LIMIT = 8;
  static unsigned bit_of_rank(uint64_t mask, unsigned rank) { return ::bit_of_rank(mask, rank); }
};

#if defined(VOSTREL_WIDE_SPLIT)
// Always by its number, with one deposit of a single bit: where the
// processor's PDEP is quick, a walk's mispredicted ends cost more than it.
struct DepositSelect {
  static constexpr unsigned WALK_LIMIT = 0;
  [[gnu::target("bmi,bmi2")]] static unsigned bit_of_rank(uint64_t mask, unsigned rank) {
    return static_cast<unsigned>(_tzcnt_u64(_pdep_u64(uint64_t{1} << rank, mask)));
  }
};
#endif

// The fields from `field` to the last wanted one that the data does not
// reach: empty, but pointing into the record as every field does.
void set_unreached(const char* record, UserTabFields& fields, uint64_t wanted, unsigned field) {
  for (; field < USER_TAB_FIELDS_READ && (wanted >> field) != 0; ++field) {
    if (wanted >> field & 1) fields.field[field] = {record + USER_TAB_LINE_END, 0};
  }
}

// The split in blocks; false, with the fields not to be used, when a NUL
// was among the bytes looked at.
template <class Blocks, class Select = BroadwordSelect>
bool split_in_blocks(const char* record, UserTabFields& fields, uint64_t wanted) {
  const uint64_t boundaries = wanted | (wanted >> 1);
  const auto limit = static_cast<unsigned>(64 - std::countl_zero(wanted));
  Blocks blocks;
  unsigned count = 0;  // TABs before the block: the number of the field being read
  size_t start = 0;    // of that field, as far as a wanted field needs it
  auto next_boundary = static_cast<unsigned>(std::countr_zero(boundaries));
  // Takes the TABs of the block at `i`; true once the last wanted field is
  // split. Only a block that holds a boundary is looked into.
  auto take = [&](uint64_t tabs, unsigned in_block, size_t i) {
    if (next_boundary >= count + in_block) {
      count += in_block;
      return false;
    }
    // From here the block holds at least one TAB. A bit above all of a
    // block's leaves the lowest set bit of a mask that has one as it is.
    constexpr uint64_t TOP_BIT = uint64_t{1} << 63;
    const uint64_t in_block_bits = (uint64_t{2} << (in_block - 1)) - 1;
    uint64_t ends = (wanted >> count) & in_block_bits;  // of wanted fields, by number
    uint64_t after = tabs;                              // the block's TABs past the last one found
    unsigned next = 0;  // the number within the block of the first of them
    while (ends != 0) {
      const auto rank = static_cast<unsigned>(std::countr_zero(ends));
      ends &= ends - 1;
      if (rank != next) {  // the field begins after TAB rank - 1
        unsigned bit;
        if (rank - next <= Select::WALK_LIMIT) {  // a few TABs on: passed one by one
          for (unsigned passed = next + 1; passed < rank; ++passed) after &= after - 1;
          bit = static_cast<unsigned>(std::countr_zero(after | TOP_BIT));
        } else {
          bit = Select::bit_of_rank(tabs, rank - 1);
        }
        after = tabs & (~uint64_t{1} << bit);
        start = i + bit + 1;
      }
      const size_t at = i + static_cast<size_t>(std::countr_zero(after | TOP_BIT));
      after &= after - 1;
      fields.field[count + rank] = {record + start, at - start};
      start = at + 1;
      next = rank + 1;
    }
    // The field read on past the block begins after its last TAB. When that
    // field is wanted, this block holds the TAB before it (a boundary).
    start = i + static_cast<size_t>(64 - std::countl_zero(tabs | 1));
    count += in_block;
    if (count >= limit) return true;
    // A boundary is left at or after `count`: the one before the last wanted field.
    next_boundary =
        count + static_cast<unsigned>(std::countr_zero((boundaries >> count) | TOP_BIT));
    return false;
  };
  bool done = false;
  unsigned in_block = 0;
  for (size_t i = 0; i < LAST_BLOCK && !done; i += BLOCK) {
    const uint64_t tabs = blocks.tabs(record + i, in_block);
    done = take(tabs, in_block, i);
  }
  if (!done) {
    const uint64_t tabs =
        blocks.tabs(record + LAST_BLOCK_FROM, in_block) >> (LAST_BLOCK - LAST_BLOCK_FROM);
    done = take(tabs, bits_in(tabs), LAST_BLOCK);
  }
  if (blocks.nul_seen()) return false;
  if (!done) {  // the field being read ends at the LF place
    if (wanted >> count & 1) fields.field[count] = {record + start, USER_TAB_LINE_END - start};
    set_unreached(record, fields, wanted, count + 1);
  }
  return true;
}

#if defined(VOSTREL_WIDE_SPLIT)
// The split in blocks with WideBlocks, all of it built for the instructions
// it may use: with PDEP where that is quick, without it elsewhere.
[[gnu::target("avx2,popcnt,bmi,bmi2"), gnu::flatten]] bool split_wide_deposit(const char* record,
                                                                              UserTabFields& fields,
                                                                              uint64_t wanted) {
  return split_in_blocks<WideBlocks, DepositSelect>(record, fields, wanted);
}
[[gnu::target("avx2,popcnt"), gnu::flatten]] bool split_wide(const char* record,
                                                             UserTabFields& fields,
                                                             uint64_t wanted) {
  return split_in_blocks<WideBlocks>(record, fields, wanted);
}

// What this processor has, asked once.
struct WideSplitHere {
  bool wide = false;           // AVX2 and POPCNT
  bool deposit = false;        // and BMI2
  bool quick_deposit = false;  // whose PDEP is quick
};
WideSplitHere wide_split_here() {
  __builtin_cpu_init();
  WideSplitHere here;
  here.wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  here.deposit = here.wide && __builtin_cpu_supports("bmi2");
  // AMD's families 15h and 17h (up to Zen 2) work PDEP out bit by bit.
  here.quick_deposit =
      here.deposit && !(__builtin_cpu_is("amd") &&
                        (__builtin_cpu_is("amdfam15h") || __builtin_cpu_is("amdfam17h")));
  return here;
}
const WideSplitHere WIDE_SPLIT_HERE = wide_split_here();
#endif

// One byte at a time, up to the first NUL.
void split_bytes(const char* record, UserTabFields& fields, uint64_t wanted) {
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
    set_unreached(record, fields, wanted, field + 1);
  }
}

}  // namespace

void split_user_tab_record_with(UserTabScan scan, const char* record, UserTabFields& fields,
                                uint64_t wanted) {
  wanted &= USER_TAB_EVERY_FIELD;
  if (wanted == 0) return;
  bool whole = false;
  switch (scan) {
    case UserTabScan::kWideDeposit:
#if defined(VOSTREL_WIDE_SPLIT)
      if (WIDE_SPLIT_HERE.deposit) {
        whole = split_wide_deposit(record, fields, wanted);
        break;
      }
#endif
      [[fallthrough]];
    case UserTabScan::kWide:
#if defined(VOSTREL_WIDE_SPLIT)
      if (WIDE_SPLIT_HERE.wide) {
        whole = split_wide(record, fields, wanted);
        break;
      }
#endif
      [[fallthrough]];
    case UserTabScan::kVectors:
#if defined(__SSE2__)
      whole = split_in_blocks<VectorBlocks>(record, fields, wanted);
      break;
#endif
    case UserTabScan::kWords:
      whole = split_in_blocks<WordBlocks>(record, fields, wanted);
      break;
    case UserTabScan::kBytes:
      break;
  }
  if (!whole) split_bytes(record, fields, wanted);
}

void split_user_tab_record(const char* record, UserTabFields& fields, uint64_t wanted) {
#if defined(VOSTREL_WIDE_SPLIT)
  if (WIDE_SPLIT_HERE.quick_deposit) {
    split_user_tab_record_with(UserTabScan::kWideDeposit, record, fields, wanted);
    return;
  }
#endif
  split_user_tab_record_with(UserTabScan::kWide, record, fields, wanted);
}

bool user_tab_record_sound(const char* record, const UserTabFields& fields, uint32_t user_number) {
  if (record[USER_TAB_LINE_END] != '\n') return false;
  // The number as the board writes it: decimal digits, no sign, padding or
  // leading zero.
  std::string_view number = fields.field[USER_TAB_NUMBER_FIELD];
  if (number.empty() || number.size() > 10 || number[0] == '0') return false;
  uint64_t value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value == user_number;
}

bool user_tab_passed_over(const UserTabFields& fields) {
  return user_passed_over(hex_text_value(fields.field[USER_TAB_MISC_FIELD]));
}

int16_t user_tab_security_level(const UserTabFields& fields) {
  CounterValue level = counter_value(fields.field[USER_TAB_LEVEL_FIELD]);
  if (level > INT16_MAX) return INT16_MAX;
  if (level < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(level);
}

std::string_view user_tab_name_text(const UserTabFields& fields) {
  return cleaned(fields.field[USER_TAB_ALIAS_FIELD], USER_NAME_LENGTH);
}

std::string_view user_tab_counter_text(const UserTabFields& fields, size_t field) {
  return cleaned(fields.field[field], USER_COUNTER_MAX);
}

CounterValue user_tab_counter_value(const UserTabFields& fields, size_t field) {
  return counter_value(user_tab_counter_text(fields, field));
}
