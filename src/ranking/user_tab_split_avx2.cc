// The kernel for processors with AVX2 and POPCNT, where PDEP is slow or
// missing (user_tab_split_check.h).
#include "ranking/user_tab_split.h"

#if VOSTREL_USER_TAB_SPLIT_X86

#include "ranking/user_tab_split_blocks.h"
#include "ranking/user_tab_split_wide.h"

// All of the walk is inlined, and so built for the instructions it may use.
[[gnu::target("avx2,popcnt"), gnu::flatten]] void split_user_tab_avx2(const char* record,
                                                                      UserTabFields& fields,
                                                                      uint64_t wanted) {
  user_tab_split::split_in_blocks<user_tab_split::WideBlocks, user_tab_split::BroadwordSelect>(
      record, fields, wanted);
}

#endif  // VOSTREL_USER_TAB_SPLIT_X86
