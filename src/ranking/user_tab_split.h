// The kernels of the user.tab record split, one per instruction set, each
// in a file of its own (user_tab_split_NAME.cc). All have the signature of
// split_user_tab_record (user_tab.h), which calls the quickest one that this
// processor runs (user_tab_split.cc), and all give what it gives: each
// splits as split_user_tab_bytes does, and splits a record holding a NUL
// with it. `wanted` holds at least one field, none past the credits.
//
// The kernels for instructions beyond x86-64's own are built with GCC's
// per-function target attributes, so that the program runs on any x86-64;
// each may only be called where user_tab_split_check.h finds what it needs.
#ifndef VOSTREL_RANKING_USER_TAB_SPLIT_H_
#define VOSTREL_RANKING_USER_TAB_SPLIT_H_

#include <cstdint>

#include "ranking/user_tab.h"

// Built wherever the target is x86-64 (Windows too) and the compiler knows
// GCC's intrinsics and target attributes.
#if defined(__x86_64__) && defined(__GNUC__)
#define VOSTREL_USER_TAB_SPLIT_X86 1
#else
#define VOSTREL_USER_TAB_SPLIT_X86 0
#endif

using UserTabSplit = void (*)(const char* record, UserTabFields& fields, uint64_t wanted);

// One byte at a time, up to the first NUL.
void split_user_tab_bytes(const char* record, UserTabFields& fields, uint64_t wanted);
// 64 bytes at a time, as eight words of eight bytes: any processor.
void split_user_tab_portable(const char* record, UserTabFields& fields, uint64_t wanted);

#if VOSTREL_USER_TAB_SPLIT_X86
// 64 bytes at a time with four SSE2 compares of 16 bytes: every x86-64.
void split_user_tab_sse2(const char* record, UserTabFields& fields, uint64_t wanted);
// With two AVX2 compares of 32 bytes, counted by POPCNT.
void split_user_tab_avx2(const char* record, UserTabFields& fields, uint64_t wanted);
// As the AVX2 kernel, each TAB that a wanted field needs found by one PDEP
// (BMI2) from its number instead of by passing the TABs before it.
void split_user_tab_deposit(const char* record, UserTabFields& fields, uint64_t wanted);
#endif

#endif  // VOSTREL_RANKING_USER_TAB_SPLIT_H_
