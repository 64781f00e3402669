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

// A block of 64 record bytes: the TABs in it, counted or as a mask (bit i
// for byte i), and whether a NUL is in it, with their mask.
constexpr size_t BLOCK = 64;

#if defined(__SSE2__)
// Four compares of 16 bytes (SSE2 is in every x86-64).
struct BlockBytes {
  __m128i b[4];
  explicit BlockBytes(const char* p) {
    for (int k = 0; k < 4; ++k)
      b[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
  }
  uint64_t mask_of(char c) const {
    const __m128i wanted = _mm_set1_epi8(c);
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
      auto bits = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b[k], wanted)));
      mask |= uint64_t{bits} << (16 * k);
    }
    return mask;
  }
  // Each matching byte is -1: their negated sum per lane, added across.
  int tab_count() const {
    const __m128i tab = _mm_set1_epi8('\t');
    __m128i lanes = _mm_setzero_si128();
    for (int k = 0; k < 4; ++k) lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(b[k], tab));
    __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
  }
  bool has_nul() const {
    __m128i least = _mm_min_epu8(_mm_min_epu8(b[0], b[1]), _mm_min_epu8(b[2], b[3]));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) != 0;
  }
};
#else
// Eight words of eight bytes elsewhere.
struct BlockBytes {
  uint64_t word[8];
  explicit BlockBytes(const char* p) {
    for (size_t i = 0; i < BLOCK; ++i) {
      if (i % 8 == 0) word[i / 8] = 0;
      word[i / 8] |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * (i % 8));
    }
  }
  uint64_t mask_of(char c) const {
    constexpr uint64_t EVERY_BYTE = 0x0101010101010101ull;
    constexpr uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7Full;
    uint64_t mask = 0;
    for (int k = 0; k < 8; ++k) {
      uint64_t x = word[k] ^ (EVERY_BYTE * static_cast<unsigned char>(c));
      // The high bit of each byte that is 0, gathered into the low 8 bits.
      uint64_t zeros = ~(((x & LOW_SEVEN) + LOW_SEVEN) | x | LOW_SEVEN);
      mask |= (((zeros >> 7) * 0x0102040810204080ull) >> 56) << (8 * k);
    }
    return mask;
  }
  int tab_count() const;
  bool has_nul() const { return mask_of('\0') != 0; }
};
#endif

// Set bits of a word, by adding up neighbouring counts (std::popcount is a
// library call without the POPCNT instruction, which x86-64 does not
// promise).
int bits_in(uint64_t mask) {
  mask -= (mask >> 1) & 0x5555555555555555ull;
  mask = (mask & 0x3333333333333333ull) + ((mask >> 2) & 0x3333333333333333ull);
  mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((mask * 0x0101010101010101ull) >> 56);
}

#if !defined(__SSE2__)
int BlockBytes::tab_count() const { return bits_in(mask_of('\t')); }
#endif

// The `count` lowest bits.
uint64_t low_bits(int count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

}  // namespace

void split_user_tab_record(const char* record, UserTabFields& fields, uint64_t wanted) {
  // Every record of the file comes through here, 64 bytes at a time. A
  // block's TABs are only counted unless one of them ends a wanted field or
  // begins one (TAB t ends field t and begins field t + 1); those alone are
  // then found. The scan ends with the last field wanted.
  wanted &= USER_TAB_EVERY_FIELD;
  if (wanted == 0) return;
  const uint64_t boundaries = wanted | (wanted >> 1);
  const size_t limit = static_cast<size_t>(64 - std::countl_zero(wanted));
  size_t count = 0;  // TABs so far: the number of the field being read
  size_t start = 0;  // of that field
  bool data_ended = false;
  for (size_t i = 0; i < USER_TAB_LINE_END && count < limit && !data_ended; i += BLOCK) {
    // The last block is read from 64 bytes before the LF place, so that no
    // byte past the record is read; the bytes before i then drop out.
    const bool last = i + BLOCK > USER_TAB_LINE_END;
    const size_t from = last ? USER_TAB_LINE_END - BLOCK : i;
    const BlockBytes block(record + from);
    const bool has_nul = block.has_nul();
    if (!last && !has_nul) {
      int in_block = block.tab_count();
      if (((boundaries >> count) & low_bits(in_block)) == 0) {
        count += static_cast<size_t>(in_block);
        continue;
      }
    }
    uint64_t tabs = block.mask_of('\t') >> (i - from);
    if (has_nul) {
      uint64_t nuls = block.mask_of('\0') >> (i - from);
      if (nuls != 0) {  // the data ends at the first NUL: no TAB after it counts
        tabs &= (nuls & (0 - nuls)) - 1;
        data_ended = true;
      }
    }
    const int in_block = bits_in(tabs);
    // The TABs of this block that matter, by their number within it.
    uint64_t wanted_tabs = (boundaries >> count) & low_bits(in_block);
    uint64_t left = tabs;  // the block's TABs from the `passed`th on
    int passed = 0;
    while (wanted_tabs != 0) {
      int nth = std::countr_zero(wanted_tabs);
      wanted_tabs &= wanted_tabs - 1;
      for (; passed < nth; ++passed) left &= left - 1;
      size_t tab_number = count + static_cast<size_t>(nth);
      size_t at = i + static_cast<size_t>(std::countr_zero(left));
      if (wanted >> tab_number & 1) fields.field[tab_number] = {record + start, at - start};
      start = at + 1;
    }
    count += static_cast<size_t>(in_block);
    if (data_ended && count < limit) {  // the field the NUL is in stops there
      uint64_t nuls = block.mask_of('\0') >> (i - from);
      size_t at = i + static_cast<size_t>(std::countr_zero(nuls));
      if (wanted >> count & 1) fields.field[count] = {record + start, at - start};
      ++count;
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
