/*
 * Holds the table of categories the event program can rank, and finds a row by number or by the
 * word used in settings. Numbers start at 1 and the table at 0, so each lookup subtracts one. The
 * categories that USER.DAT can supply come first and take their titles from the title values; the
 * rest build theirs from fixed words.
 */
#include "event/event_categories.h"

#include "base/text_fields.h"
#include "event/event_command_line.h"
#include "ranking/user_record.h"
#include "ranking/user_tab.h"

namespace {

// The order of rows is the category numbering, so moving or inserting one renumbers those after
// it.
constexpr EventCategoryInfo CATEGORIES[EVENT_CATEGORY_COUNT] = {
    {"posts",
     "posters",
     "Posts",
     CATEGORY_POSTERS,
     {USER_POSTS_OFFSET, USER_TAB_POSTS_FIELD, ""},
     false},
    {"downloads",
     "downloaders",
     "Bytes",
     CATEGORY_DOWNLOADERS,
     {USER_DOWNLOAD_BYTES_OFFSET, USER_TAB_DOWNLOAD_BYTES_FIELD, ""},
     false},
    {"uploads",
     "uploaders",
     "Bytes",
     CATEGORY_UPLOADERS,
     {USER_UPLOAD_BYTES_OFFSET, USER_TAB_UPLOAD_BYTES_FIELD, ""},
     false},
    {"logons",
     "callers",
     "Calls",
     CATEGORY_CALLERS,
     {USER_LOGONS_OFFSET, USER_TAB_LOGONS_FIELD, ""},
     false},
    {"credits",
     "credits",
     "Credits",
     CATEGORY_CREDITS,
     {USER_CREDITS_OFFSET, USER_TAB_CREDITS_FIELD, ""},
     false},
    {"minutes",
     "minutes",
     "Minutes",
     CATEGORY_MINUTES,
     {USER_MINUTES_OFFSET, USER_TAB_MINUTES_FIELD, ""},
     false},
    // USER.DAT has no such counters; their offsets are never read.
    {"emails", "emails", "E-mails", CATEGORY_POSTERS, {0, USER_TAB_EMAILS_FIELD, ""}, true},
    {"feedback", "feedback", "Feedback", CATEGORY_POSTERS, {0, USER_TAB_FEEDBACK_FIELD, ""}, true},
    {"files_uploaded",
     "files_uploaded",
     "Files",
     CATEGORY_POSTERS,
     {0, USER_TAB_FILES_UPLOADED_FIELD, ""},
     true},
    {"files_downloaded",
     "files_downloaded",
     "Files",
     CATEGORY_POSTERS,
     {0, USER_TAB_FILES_DOWNLOADED_FIELD, ""},
     true},
};

// In the order of the table's last four rows, which default_category_title relies on when it picks
// an entry by number.
const char* const NEW_TITLES[] = {"Top E-mail Senders", "Top Feedback Senders",
                                  "Top File Uploaders", "Top File Downloaders"};

}  // namespace

// Gives a null pointer for 0 or a number past the table, so callers must test the result before
// using it.
const EventCategoryInfo* event_category_info(uint8_t category) {
  if (category < 1 || category > EVENT_CATEGORY_COUNT) return nullptr;
  return &CATEGORIES[category - 1];
}

uint8_t settings_category(std::string_view word) {
  for (uint8_t c = 1; c <= EVENT_CATEGORY_COUNT; ++c) {
    if (equal_ignoring_case(word, CATEGORIES[c - 1].key)) return c;
  }
  // A word that matches no key, whatever its case, is left to event_category, whose answer is
  // passed on unchanged.
  return event_category(word);
}

// A category outside the table gives an empty title.
std::string default_category_title(uint8_t category, const TitleValues& title_values) {
  std::string title;
  if (category >= 1 && category <= USER_DAT_CATEGORY_COUNT) {
    title = title_values.category_titles[category - 1];
  } else if (event_category_info(category) != nullptr) {
    // The codes that open the posters' title, then the words.
    const std::string& posters = title_values.category_titles[0];
    // Counts the opening Ctrl-A pairs, two characters each: "\x01h\x01yTop Posters" gives 4, so
    // the new title keeps both codes before its own words. A Ctrl-A with nothing after it is not
    // counted, and a title without codes adds none.
    size_t codes = 0;
    while (codes + 1 < posters.size() && posters[codes] == '\x01') codes += 2;
    title = posters.substr(0, codes) + NEW_TITLES[category - 1 - USER_DAT_CATEGORY_COUNT];
  }
  trim_text(title);
  return title;
}
