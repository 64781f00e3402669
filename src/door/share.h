// Opening the data files that other nodes may hold open, and the short waits
// between attempts.
#ifndef VOSTREL_DOOR_SHARE_H_
#define VOSTREL_DOOR_SHARE_H_

#include <cstdint>
#include <string>

#include "host/files.h"

// Access combinations the program uses.
inline constexpr host::OpenFlags NOPEN_READ{host::Access::kReadOnly, false, false, false};
inline constexpr host::OpenFlags NOPEN_REWRITE{host::Access::kWriteOnly, false, true, false};
inline constexpr host::OpenFlags NOPEN_CREATE{host::Access::kReadWrite, true, true, false};
inline constexpr host::OpenFlags NOPEN_APPEND{host::Access::kWriteOnly, true, false, true};

// Opens deny-write for read-only access and deny-all otherwise, retrying
// while another process holds the file. Returns the file, not open when it
// could not be opened.
host::File nopen(const std::string& path, const host::OpenFlags& access);

// Waits about `ms` milliseconds, counted in 55 ms ticks; a break ends it early.
void wait_ms(uint16_t ms);

// The tick limit of a wait: (min(ms, 30000) - 10) div 55, or 0 for 10 or less.
uint32_t wait_tick_limit(uint16_t ms);

#endif  // VOSTREL_DOOR_SHARE_H_
