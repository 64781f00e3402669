// The blocks of the two AVX2 kernels (user_tab_split_avx2.cc and
// user_tab_split_deposit.cc): two compares of 32 bytes and a count by one
// POPCNT. Built for those instructions alone, as the kernels that inline it.
#ifndef VOSTREL_RANKING_USER_TAB_SPLIT_WIDE_H_
#define VOSTREL_RANKING_USER_TAB_SPLIT_WIDE_H_

#include "ranking/user_tab_split.h"

#if VOSTREL_USER_TAB_SPLIT_X86

#include <immintrin.h>

#include <cstdint>

namespace user_tab_split {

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

}  // namespace user_tab_split

#endif  // VOSTREL_USER_TAB_SPLIT_X86

#endif  // VOSTREL_RANKING_USER_TAB_SPLIT_WIDE_H_
