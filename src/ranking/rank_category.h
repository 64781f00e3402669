// What the six rankings differ in: the counter they read, the spaces they
// append to its text, and the words of their end-of-pass line.
#ifndef VOSTREL_RANKING_RANK_CATEGORY_H_
#define VOSTREL_RANKING_RANK_CATEGORY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct RankCategoryInfo {
  size_t counter_offset;     // in USER.DAT
  size_t counter_field;      // in user.tab
  const char* pass_message;  // opens the end-of-pass line
};

// The row of `category` (1 to 6), or nullptr for any other number.
const RankCategoryInfo* rank_category(uint8_t category);

// The counter text with the spaces that `category` appends.
std::string category_value_text(uint8_t category, std::string_view counter);

// The name followed by one space and then more up to `width` characters.
std::string padded_name(std::string_view name, uint16_t width);

#endif  // VOSTREL_RANKING_RANK_CATEGORY_H_
