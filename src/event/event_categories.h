// The categories a bulletin of the settings file can rank: the six of the
// single run and, on user.tab boards, e-mails, feedback and files.
#ifndef VOSTREL_EVENT_EVENT_CATEGORIES_H_
#define VOSTREL_EVENT_EVENT_CATEGORIES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "ranking/rank_category.h"
#include "settings/run_settings.h"

// 1 to 6 are the RankCategory values; these follow them.
constexpr uint8_t CATEGORY_EMAILS = 7;
constexpr uint8_t CATEGORY_FEEDBACK = 8;
constexpr uint8_t CATEGORY_FILES_UPLOADED = 9;
constexpr uint8_t CATEGORY_FILES_DOWNLOADED = 10;
constexpr uint8_t EVENT_CATEGORY_COUNT = 10;
// USER.DAT holds the first six.
constexpr uint8_t USER_DAT_CATEGORY_COUNT = 6;

struct EventCategoryInfo {
  const char* key;        // the settings file's word, and the JSON's
  const char* line_word;  // names the bulletin on standard output
  const char* unit_word;
  // The single run's category whose spaces the value text takes: posters
  // for the new ones, padded as Posts.
  uint8_t value_rule;
  RankCategoryInfo counter;  // where the counter is read
  bool user_tab_only;
};

// The row of `category` (1 to EVENT_CATEGORY_COUNT), or nullptr.
const EventCategoryInfo* event_category_info(uint8_t category);

// The category a settings file names: its key, or for the first six also
// the event's letters and words (P, posters, ...), in any case; 0 if none.
uint8_t settings_category(std::string_view word);

// The title of a category by default: the title file's line for the first
// six; for the others a title of their own in the colours that open the
// posters' title line.
std::string default_category_title(uint8_t category, const TitleValues& title_values);

#endif  // VOSTREL_EVENT_EVENT_CATEGORIES_H_
