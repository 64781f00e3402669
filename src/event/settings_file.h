// The event's settings file: an INI file of `key = value` lines whose keys
// before the first [section] are the defaults of every bulletin, and whose
// sections are one bulletin each.
#ifndef VOSTREL_EVENT_SETTINGS_FILE_H_
#define VOSTREL_EVENT_SETTINGS_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "event/period.h"

// The renditions beside OUTBASE.ASC, which is always written.
struct Renditions {
  bool ans = true, htm = false, mon = false, json = false;
};

constexpr size_t FLAG_SETS = 4;

struct BulletinSettings {
  std::string name;  // the section's name, for messages
  size_t line = 0;   // the section's line
  uint8_t category = 0;
  size_t category_line = 0;
  std::string outbase;
  int16_t skip_level = 90;
  int places = 10;
  // Cleaned as the user file's names are, letters in upper case.
  std::vector<std::string> exclude;
  // For each flag set, bit k for letter 'A' + k.
  uint32_t exclude_flags[FLAG_SETS] = {};
  size_t exclude_flags_line = 0;  // the first line that set one, for a USER.DAT board
  bool title_given = false;
  std::string title;
  Period period;
  std::string vacant;  // empty: the empty entry
  bool totals = false;
  std::string totals_label = "Total";
  Renditions renditions;
};

struct EventSettings {
  std::string path;  // as given, for messages
  std::string user_file;
  std::string titles;
  std::string snapshots;  // a directory
  std::vector<BulletinSettings> bulletins;
};

// Longest name text of the settings (vacant and totals_label), as a user
// name is at most. A name of exclude is cut to it, as the user file's are.
constexpr size_t SETTINGS_NAME_MAX = 25;

// Reads the text of the settings file `path` (which places its relative
// paths and names it in messages). False with `error` as "PATH:LINE:
// message" on the first settings error.
bool parse_settings(const std::string& text, const std::string& path, EventSettings& settings,
                    std::string& error);
// The same for the file itself; false also when it cannot be read.
bool read_settings_file(const std::string& path, EventSettings& settings, std::string& error);

// On a USER.DAT board, the first use of what only user.tab has: false
// with `error` as parse_settings gives it.
bool check_user_dat_settings(const EventSettings& settings, std::string& error);

// The value text with each "^A" taken as the byte 01h.
std::string settings_value_codes(const std::string& value);

#endif  // VOSTREL_EVENT_SETTINGS_FILE_H_
