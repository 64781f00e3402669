// The run settings and title values that the run driver fills and the passes
// and the bulletin writer read, and the categories they choose between.
#ifndef VOSTREL_SETTINGS_RUN_SETTINGS_H_
#define VOSTREL_SETTINGS_RUN_SETTINGS_H_

#include <cstdint>
#include <string>

// Capacities in characters.
constexpr size_t PATH_MAX_CHARS = 127;
constexpr size_t TITLE_MAX_CHARS = 199;
constexpr size_t CODES_MAX_CHARS = 39;

// 0 when no category was chosen; otherwise 1 posters to 6 minutes.
enum RankCategory : uint8_t {
  CATEGORY_NONE = 0,
  CATEGORY_POSTERS = 1,
  CATEGORY_DOWNLOADERS = 2,
  CATEGORY_UPLOADERS = 3,
  CATEGORY_CALLERS = 4,
  CATEGORY_CREDITS = 5,
  CATEGORY_MINUTES = 6,
};

struct RunSettings {
  std::string infile;
  std::string outfile;
  std::string bulletin_path;
  uint8_t category = CATEGORY_NONE;
  std::string bulletin_title;
  std::string unit_word;
  int16_t skip_level = 0;
  int16_t pass_number = 1;
};

extern RunSettings run;

struct TitleValues {
  std::string category_titles[6];  // entry 0 is category 1
  std::string name_codes;
  std::string value_codes;
  std::string unit_codes;
};

extern TitleValues titles;

// Resets the run settings and title values to their program-start values.
void reset_run_state();

#endif  // VOSTREL_SETTINGS_RUN_SETTINGS_H_
