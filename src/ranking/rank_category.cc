/*
 * Finds a category's row by its number and shapes the two texts of a leader entry, the padded name
 * and the spaced counter.
 */
#include "ranking/rank_category.h"

#include "door/door.h"
#include "ranking/user_record.h"
#include "settings/run_settings.h"

namespace {

constexpr RankCategoryInfo CATEGORIES[] = {
    {USER_POSTS_OFFSET,
     "\n\x01h\x01"
     "bBest Poster \x01w#"},
    {USER_DOWNLOAD_BYTES_OFFSET,
     "\n\x01h\x01"
     "bBest Downloader \x01w#"},
    {USER_UPLOAD_BYTES_OFFSET,
     "\n\x01h\x01"
     "bBest Uploader \x01w#"},
    // The callers' line has its two colours the other way round.
    {USER_LOGONS_OFFSET,
     "\n\x01h\x01wBest Caller \x01"
     "b#"},
    {USER_CREDITS_OFFSET,
     "\n\x01h\x01"
     "bBest Credit Monger \x01w#"},
    {USER_MINUTES_OFFSET,
     "\n\x01h\x01"
     "bBest Minute Meister \x01w#"},
};

}  // namespace

const RankCategoryInfo* rank_category(uint8_t category) {
  if (category < CATEGORY_POSTERS || category > CATEGORY_MINUTES) return nullptr;
  // Category 1 reads index 0, so the rows must stay in the order of the category numbers.
  return &CATEGORIES[category - 1];
}

std::string category_value_text(uint8_t category, std::string_view counter) {
  std::string text(counter);
  switch (category) {
    case CATEGORY_POSTERS:
      // Codes don't count here: "\x01h7" is three bytes but shows one character, so it gets the
      // space.
      if (visible_length(text) <= 2) text += ' ';
      break;
    case CATEGORY_UPLOADERS:
      if (text.size() < 7) text += ' ';
      break;
    case CATEGORY_CALLERS:
      if (text.size() < 4) text += "  ";
      break;
    case CATEGORY_CREDITS:
      // The body runs before the test, so a counter of 8 characters still becomes 9.
      do text += ' ';
      while (text.size() < 8);
      break;
    default:
      break;
  }
  return text;
}

std::string padded_name(std::string_view name, uint16_t width) {
  std::string text(name);
  text += ' ';
  // Width 7 makes "Bob" 7 characters long, but "Charlie" 8.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}
