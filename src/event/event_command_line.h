// The command line of the timed-event program: options, the user file, the
// level to skip and one CATEGORY=OUTBASE for each bulletin asked for.
#ifndef VOSTREL_EVENT_EVENT_COMMAND_LINE_H_
#define VOSTREL_EVENT_EVENT_COMMAND_LINE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct BulletinRequest {
  uint8_t category = 0;  // 1 posters to 6 minutes
  std::string outbase;   // the bulletin's path without extension
};

struct EventRequest {
  bool help = false;
  bool version = false;
  bool quiet = false;
  bool html = false;  // also OUTBASE.HTM, the whole web page
  bool mono = false;  // also OUTBASE.MON, for monochrome ANSI terminals
  bool titles_given = false;
  std::string settings_path;  // --settings: everything from this file
  bool check = false;         // --check: only validate the settings file
  std::string titles_path = "TITLES.TXT";
  std::string user_file;
  int16_t skip_level = 0;
  std::vector<BulletinRequest> bulletins;  // in the order asked for
};

// The category of a letter (P D U C $ M) or word (posters, downloaders,
// uploaders, callers, credits, minutes), in any case; 0 for anything else.
uint8_t event_category(std::string_view name);
// The word of a category (posters to minutes), as its line on standard
// output names it; empty for any other value.
const char* event_category_word(uint8_t category);

// Two OUTBASEs name one bulletin when their .ASC files are one file: the
// same after links are followed, dots taken out, and case set aside (names
// are matched without regard to case). This is the text they match by.
std::string bulletin_identity(const std::string& outbase);

// Reads the arguments (not counting argv[0]). Returns false with a one-line
// reason in `error` on a usage error: an unknown option, a missing user
// file or level, a level that is not a decimal number 0 to 32767, a bad
// CATEGORY=OUTBASE, no bulletin asked for, the same OUTBASE twice, or a
// path longer than the program's paths may be. With --settings FILE no
// positional argument, --titles, --html or --mono may be given; --check
// needs --settings. --help and --version end the reading at once.
bool parse_event_command_line(const std::vector<std::string>& args, EventRequest& request,
                              std::string& error);

// The usage text, for --help and after a usage error.
extern const char* const EVENT_USAGE;

#endif  // VOSTREL_EVENT_EVENT_COMMAND_LINE_H_
