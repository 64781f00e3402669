#include "board/random_users.h"

#include <cstdio>

namespace board {

namespace {

// splitmix64: a small, fast generator with a fixed sequence per seed.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
};

const char* const FIRST_NAMES[] = {"Al",  "Bob",  "Carol", "Dave", "Eve",  "Frank", "Gina", "Hank",
                                   "Ivy", "Jack", "Kim",   "Lou",  "Mona", "Ned",   "Olga", "Pete"};
const char* const LAST_NAMES[] = {"",       " Smith",   " Jones",     " Baker",
                                  " Young", " Vostrel", " the Great", " Wanderer"};
// The six counters in the order they are drawn; small ranges, so that
// values tie.
const char* const COUNTERS[] = {"logons", "minutes", "posts", "uploads", "downloads", "credits"};
const unsigned COUNTER_RANGES[] = {200, 200, 200, 100000, 100000, 200};

constexpr size_t BLOCK_BYTES = 1 << 20;

std::string decimal(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", value);
  return text;
}

// One user, every value drawn in a fixed order, so that a seed gives the
// same users in either format. The last name is drawn before the first:
// the order the generated files have always had.
User draw_user(Random& random, const std::vector<unsigned>& levels) {
  User u;
  const char* last = LAST_NAMES[random.below(8)];
  const char* first = FIRST_NAMES[random.below(16)];
  u.set("name", std::string(first) + last);
  for (size_t c = 0; c < 6; ++c) u.set(COUNTERS[c], decimal(random.below(COUNTER_RANGES[c])));
  unsigned level = levels.empty() ? random.below(100)
                                  : levels[random.below(static_cast<unsigned>(levels.size()))];
  u.set("level", decimal(level));
  unsigned r = random.below(20);  // one in twenty deleted, one in twenty inactive
  u.set("flags", r == 0 ? "00000001" : r == 1 ? "00000040" : "00000000");
  return u;
}

}  // namespace

bool write_random_users(const std::string& path, uint64_t count, uint64_t seed, UserFormat format,
                        const std::vector<unsigned>& levels) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  Random random{seed};
  bool ok = true;
  std::string block, record;
  for (uint64_t number = 1; ok && number <= count; ++number) {
    User u = draw_user(random, levels);
    if (format == UserFormat::kUserTab) {
      user_tab_record(u, number, record);
    } else {
      user_record(u, record);
    }
    block += record;
    if (block.size() >= BLOCK_BYTES || number == count) {
      ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
      block.clear();
    }
  }
  return std::fclose(f) == 0 && ok;
}

}  // namespace board
