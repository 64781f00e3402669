// The kernel for processors with AVX2, POPCNT, BMI1 and BMI2 whose PDEP is
// quick (user_tab_split_check.h): each TAB that a wanted field needs is found
// from its number by one deposit of a single bit. Passing the TABs before it
// one at a time ends after a varying number of steps, a branch that is
// mispredicted often and costs more than the deposit.
#include "ranking/user_tab_split.h"

#if VOSTREL_USER_TAB_SPLIT_X86

#include <immintrin.h>

#include "ranking/user_tab_split_blocks.h"
#include "ranking/user_tab_split_wide.h"

namespace {

struct DepositSelect {
  static constexpr unsigned WALK_LIMIT = 0;
  [[gnu::target("bmi,bmi2")]] static unsigned bit_of_rank(uint64_t mask, unsigned rank) {
    return static_cast<unsigned>(_tzcnt_u64(_pdep_u64(uint64_t{1} << rank, mask)));
  }
};

}  // namespace

// All of the walk is inlined, and so built for the instructions it may use.
[[gnu::target("avx2,popcnt,bmi,bmi2"), gnu::flatten]] void split_user_tab_deposit(
    const char* record, UserTabFields& fields, uint64_t wanted) {
  user_tab_split::split_in_blocks<user_tab_split::WideBlocks, DepositSelect>(record, fields,
                                                                             wanted);
}

#endif  // VOSTREL_USER_TAB_SPLIT_X86
