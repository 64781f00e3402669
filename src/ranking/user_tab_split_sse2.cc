// The kernel of every x86-64: four SSE2 compares of 16 bytes a block.
#include "ranking/user_tab_split.h"

#if VOSTREL_USER_TAB_SPLIT_X86

#include <emmintrin.h>

#include "ranking/user_tab_split_blocks.h"

namespace {

class VectorBlocks {
 public:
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
  // A NUL is the least byte there is: one compare of the least of each lane.
  bool nul_seen() const {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(least_, _mm_setzero_si128())) != 0;
  }

 private:
  __m128i least_ = _mm_set1_epi8(-1);  // the least of each byte lane so far
};

}  // namespace

void split_user_tab_sse2(const char* record, UserTabFields& fields, uint64_t wanted) {
  user_tab_split::split_in_blocks<VectorBlocks, user_tab_split::BroadwordSelect>(record, fields,
                                                                                 wanted);
}

#endif  // VOSTREL_USER_TAB_SPLIT_X86
