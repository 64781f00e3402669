// Large random user files for benchmarks and for tests that need many users.
#ifndef VOSTREL_TOOLS_BOARD_RANDOM_USERS_H_
#define VOSTREL_TOOLS_BOARD_RANDOM_USERS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "board/records.h"

namespace board {

// A large user file: names from a small pool (many repeats), counters from
// small ranges (many ties), some deleted, inactive and high-level users;
// written in large blocks. The same seed gives the same users in either
// format. Levels are drawn from 0 to 99, or from `levels` when it holds any.
bool write_random_users(const std::string& path, uint64_t count, uint64_t seed,
                        UserFormat format = UserFormat::kUserDat,
                        const std::vector<unsigned>& levels = {});

}  // namespace board

#endif  // VOSTREL_TOOLS_BOARD_RANDOM_USERS_H_
