/*
 * Tells which of the wider kernels this processor can run, and separately whether its PDEP is
 * quick, since support says nothing of speed. Where those kernels are not built, the three
 * processor checks answer false.
 */
#include "ranking/user_tab_split_check.h"

#include <cstring>

#include "ranking/user_tab_split.h"

#if VOSTREL_USER_TAB_SPLIT_X86
#include <cpuid.h>
#endif

bool deposit_is_quick_on(std::string_view vendor, uint32_t signature) {
  const uint32_t base_family = (signature >> 8) & 0xF;
  // The extended family is added only to a base of Fh: 00800F12h gives Fh + 8 = 17h, 00A00F11h
  // gives Fh + Ah = 19h.
  const uint32_t family =
      base_family == 0xF ? base_family + ((signature >> 20) & 0xFF) : base_family;
  const bool amd_design = vendor == "AuthenticAMD" || vendor == "HygonGenuine";
  return !(amd_design && family < 0x19);
}

#if VOSTREL_USER_TAB_SPLIT_X86

// GCC's own checks ask the system too whether it keeps the wide registers.
bool can_split_with_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

bool can_split_with_deposit() {
  return can_split_with_avx2() && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}

bool deposit_is_quick() {
  unsigned top = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0, &top, &ebx, &ecx, &edx) == 0 || top < 1) return false;
  // CPUID gives the text in the order EBX, EDX, ECX and with no NUL, so its length is passed
  // along.
  char vendor[12];
  std::memcpy(vendor, &ebx, 4);
  std::memcpy(vendor + 4, &edx, 4);
  std::memcpy(vendor + 8, &ecx, 4);
  unsigned signature = 0;
  __get_cpuid(1, &signature, &ebx, &ecx, &edx);
  return deposit_is_quick_on({vendor, sizeof vendor}, signature);
}

#else

bool can_split_with_avx2() { return false; }
bool can_split_with_deposit() { return false; }
bool deposit_is_quick() { return false; }

#endif
