// split_user_tab_record: the quickest kernel that this processor runs,
// chosen once, when the program starts.
#include "ranking/user_tab_split.h"

#include "ranking/user_tab.h"
#include "ranking/user_tab_split_check.h"

namespace {

UserTabSplit quickest_split() {
#if VOSTREL_USER_TAB_SPLIT_X86
  if (can_split_with_deposit() && deposit_is_quick()) return split_user_tab_deposit;
  if (can_split_with_avx2()) return split_user_tab_avx2;
  return split_user_tab_sse2;
#else
  return split_user_tab_portable;
#endif
}

const UserTabSplit QUICKEST_SPLIT = quickest_split();

}  // namespace

void split_user_tab_record(const char* record, UserTabFields& fields, uint64_t wanted) {
  wanted &= USER_TAB_EVERY_FIELD;
  if (wanted != 0) QUICKEST_SPLIT(record, fields, wanted);
}
