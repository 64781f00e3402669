#include "ranking/user_tab.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "door/text_fields.h"
#include "ranking/user_record.h"

namespace {

std::string_view cleaned(std::string_view text, size_t limit) {
  size_t length = text.size() < limit ? text.size() : limit;
  while (length > 0 && static_cast<unsigned char>(text[length - 1]) <= 0x20) --length;
  return text.substr(0, length);
}

}  // namespace

bool is_user_tab_file(const char* head, size_t length) {
  return length >= USER_TAB_RECORD_LENGTH && head[USER_TAB_LINE_END] == '\n' && head[0] == '1' &&
         head[1] == '\t';
}

namespace {

// The TABs and NULs among CHUNK bytes, one bit per byte, the first byte in
// bit 0: 32 bytes at a time with SSE2, which every x86-64 has, and eight at
// a time in a word elsewhere.
struct ChunkMasks {
  uint32_t tabs;
  uint32_t nuls;
};
#if defined(__SSE2__)
constexpr size_t CHUNK = 32;
ChunkMasks half_masks(const char* p) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  uint32_t tabs =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
  uint32_t nuls =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
  return {tabs, nuls};
}
ChunkMasks chunk_masks(const char* p) {
  ChunkMasks low = half_masks(p), high = half_masks(p + 16);
  return {low.tabs | high.tabs << 16, low.nuls | high.nuls << 16};
}
#else
constexpr size_t CHUNK = 8;
constexpr uint64_t EVERY_BYTE = 0x0101010101010101ull;
constexpr uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7Full;

// Eight record bytes as one word, the first in the lowest byte.
uint64_t word_at(const char* p) {
  uint64_t word = 0;
  for (int i = 0; i < 8; ++i) word |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return word;
}

// The high bit of every byte of `word` that is 0, and of no other byte.
uint64_t zero_bytes(uint64_t word) {
  return ~(((word & LOW_SEVEN) + LOW_SEVEN) | word | LOW_SEVEN);
}

// The high bit of each byte of `high_bits`, gathered into the low 8 bits.
uint32_t gather(uint64_t high_bits) {
  return static_cast<uint32_t>(((high_bits >> 7) * 0x0102040810204080ull) >> 56);
}
ChunkMasks chunk_masks(const char* p) {
  uint64_t word = word_at(p);
  return {gather(zero_bytes(word ^ (EVERY_BYTE * '\t'))), gather(zero_bytes(word))};
}
#endif

// Set bits of a mask (std::popcount may be a call).
constexpr uint8_t BYTE_BITS[256] = {
#define B2(n) n, n + 1, n + 1, n + 2
#define B4(n) B2(n), B2(n + 1), B2(n + 1), B2(n + 2)
#define B6(n) B4(n), B4(n + 1), B4(n + 1), B4(n + 2)
    B6(0), B6(1), B6(1), B6(2)
#undef B2
#undef B4
#undef B6
};
int bits_in(uint32_t mask) {
  return BYTE_BITS[mask & 0xFF] + BYTE_BITS[(mask >> 8) & 0xFF] + BYTE_BITS[(mask >> 16) & 0xFF] +
         BYTE_BITS[mask >> 24];
}

}  // namespace

void split_user_tab_record(const char* record, UserTabFields& fields, uint64_t wanted) {
  // Every record of the file comes through here, a chunk of bytes at a
  // time. A chunk whose TABs neither begin nor end a wanted field is only
  // counted. TAB t ends field t and begins field t + 1.
  wanted &= USER_TAB_EVERY_FIELD;
  if (wanted == 0) return;
  const uint64_t boundaries = wanted | (wanted >> 1);
  // The scan ends with the last field wanted.
  const size_t limit = static_cast<size_t>(64 - std::countl_zero(wanted));
  size_t count = 0;  // TABs so far: the number of the field being read
  size_t start = 0;  // of that field, when it is wanted
  bool data_ended = false;
  for (size_t i = 0; i < USER_TAB_LINE_END && count < limit && !data_ended; i += CHUNK) {
    ChunkMasks m;
    if (i + CHUNK <= USER_TAB_LINE_END) {
      m = chunk_masks(record + i);
    } else {  // the last chunk: only the bytes before the LF place count
      char last[CHUNK] = {};
      std::memcpy(last, record + i, USER_TAB_LINE_END - i);
      m = chunk_masks(last);
      uint32_t inside = (uint32_t{1} << (USER_TAB_LINE_END - i)) - 1;
      m.tabs &= inside;
      m.nuls &= inside;
    }
    if (m.nuls == 0) {
      int in_chunk = bits_in(m.tabs);
      if (((boundaries >> count) & ((uint64_t{1} << in_chunk) - 1)) == 0) {
        count += static_cast<size_t>(in_chunk);
        continue;
      }
    }
    for (uint32_t ends = m.tabs | m.nuls; ends != 0 && count < limit; ends &= ends - 1) {
      size_t at = i + static_cast<size_t>(std::countr_zero(ends));
      if (wanted >> count & 1) fields.field[count] = {record + start, at - start};
      ++count;
      if (record[at] == '\0') {  // the data ends here
        data_ended = true;
        break;
      }
      start = at + 1;
    }
  }
  // A last field with no TAB after it ends at the LF place.
  if (!data_ended && count < limit && (wanted >> count & 1)) {
    fields.field[count] = {record + start, USER_TAB_LINE_END - start};
    ++count;
  }
  for (; count < limit; ++count) {
    // Empty, but pointing into the record as every field does.
    if (wanted >> count & 1) fields.field[count] = {record + USER_TAB_LINE_END, 0};
  }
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
