// What this processor offers the user.tab split's kernels (user_tab_split.h):
// the one place that asks it.
#ifndef VOSTREL_RANKING_USER_TAB_SPLIT_CHECK_H_
#define VOSTREL_RANKING_USER_TAB_SPLIT_CHECK_H_

#include <cstdint>
#include <string_view>

// Whether the processor, and the system for its wide registers, runs
// split_user_tab_avx2: AVX2 and POPCNT. False where the target is not x86-64.
bool can_split_with_avx2();
// Whether it runs split_user_tab_deposit: those, BMI1 and BMI2.
bool can_split_with_deposit();
// Whether its PDEP takes a few cycles. The cores designed by AMD before Zen 3
// (family 19h) work it out bit by bit, some hundred cycles for a dense mask:
// AMD's families 15h to 17h, and Hygon's 18h, which is made from Zen.
bool deposit_is_quick();

// The rule of deposit_is_quick for a processor of the given CPUID vendor
// text ("AuthenticAMD") and CPUID signature (leaf 1, EAX).
bool deposit_is_quick_on(std::string_view vendor, uint32_t signature);

#endif  // VOSTREL_RANKING_USER_TAB_SPLIT_CHECK_H_
