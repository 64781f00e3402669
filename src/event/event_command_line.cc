/*
 * Turns the argument list into an EventRequest in two steps: one loop sorts options from
 * positional arguments, then checks after the loop decide which combination was given. With a
 * settings file the positional list must be empty and the request is complete; otherwise the list
 * is read as user file, level and bulletins, in that order. Reading stops at the first fault, with
 * its reason in `error`, and the request may then be partly filled. Category lookup and the text
 * that tells two output files apart are shared with callers through the header.
 */
#include "event/event_command_line.h"

#include <filesystem>

#include "base/text_fields.h"
#include "driver/command_line.h"
#include "host/files.h"
#include "settings/run_settings.h"

// The header's extern declaration, included above, gives this const pointer external linkage; by
// itself a const at namespace scope would be local to this file.
const char* const EVENT_USAGE =
    "Usage: vostrel-event [--titles FILE] [--html] [--mono] [--quiet]\n"
    "                     USERFILE SKIP_LEVEL CATEGORY=OUTBASE...\n"
    "       vostrel-event --settings FILE [--check] [--quiet]\n"
    "Writes every bulletin asked for from one read of the board's user file, for\n"
    "the board's timed events: no drop file, no caller, no key reads.\n"
    "\n"
    "  USERFILE         the board's USER.DAT or user.tab\n"
    "  SKIP_LEVEL       users of this security level or above are left out\n"
    "  CATEGORY         P posters, D downloaders, U uploaders, C callers,\n"
    "                   $ credits, M minutes (the letter or the word, any case)\n"
    "  OUTBASE          the bulletin's path without extension: OUTBASE.ASC and\n"
    "                   OUTBASE.ANS are written\n"
    "  --titles FILE    the title file (default TITLES.TXT in the current directory)\n"
    "  --html           also OUTBASE.HTM, the bulletin's web page (msg2ans --html)\n"
    "  --mono           also OUTBASE.MON, for monochrome ANSI terminals (msg2ans --mono)\n"
    "  --quiet          no line on standard output for each bulletin written\n"
    "  --settings FILE  every bulletin, its places, exclusions, period and files\n"
    "                   from a settings file (man vostrel-event)\n"
    "  --check          with --settings: check the file, tell what each section\n"
    "                   makes, and write nothing\n"
    "  --help           this text\n"
    "  --version        the program's version\n"
    "\n"
    "Exit codes: 0 every bulletin written; 1 a file not read or a bulletin not\n"
    "written (the others are written all the same), or a damaged snapshot set\n"
    "aside; 2 a usage error or a settings error (nothing is written then).\n";

namespace {

// The highest level a user file holds; levels are kept in 16 bits.
constexpr long SKIP_LEVEL_MAX = 32767;

// Digits alone are accepted, so a sign, a blank or an empty text fails. Leading zeros are allowed
// within the five characters: "00089" gives 89.
bool decimal_level(const std::string& text, int16_t& level) {
  // Five digits reach 99999 at most, which fits any long, so the sum below cannot overflow before
  // it is compared with the limit.
  if (text.empty() || text.size() > 5) return false;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // Must come before the cast: 32768 passes the length check but does not fit in 16 bits.
  if (value > SKIP_LEVEL_MAX) return false;
  level = static_cast<int16_t>(value);
  return true;
}

// Whether args[i] is the option `name` given as `name FILE` or `name=FILE`.
// Its FILE goes to `file` (empty when none follows), and `i` moves past a
// FILE given as the next argument.
bool file_option(const std::vector<std::string>& args, size_t& i, std::string_view name,
                 std::string& file) {
  const std::string& arg = args[i];
  if (arg == name) {
    // The next argument is taken as FILE even when it begins with a dash. The change to `i`
    // reaches the caller's loop, which therefore does not read FILE again as a positional
    // argument.
    file = i + 1 < args.size() ? args[++i] : std::string();
    return true;
  }
  // The length test keeps the index within the text, and the '=' test keeps a longer word such as
  // --titlesX from matching --titles.
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    file = arg.substr(name.size() + 1);
    return true;
  }
  return false;
}

// Appends to the request only after every check has passed, so each stored bulletin has a category
// from 1 to 6. The run relies on that when it indexes the category titles with category - 1.
bool take_bulletin(const std::string& arg, EventRequest& request, std::string& error) {
  // Splits at the first '=', so a path may hold more of them: "m=/x/min=utes" gives category "m"
  // and path "/x/min=utes".
  size_t equals = arg.find('=');
  if (equals == std::string::npos) {
    error = "'" + arg + "' is not CATEGORY=OUTBASE";
    return false;
  }
  BulletinRequest bulletin;
  bulletin.category = event_category(std::string_view(arg).substr(0, equals));
  bulletin.outbase = arg.substr(equals + 1);
  if (bulletin.category == 0) {
    error = "unknown category '" + arg.substr(0, equals) + "' in '" + arg + "'";
    return false;
  }
  if (bulletin.outbase.empty()) {
    error = "no OUTBASE in '" + arg + "'";
    return false;
  }
  if (bulletin.outbase.size() > PATH_MAX_CHARS) {
    error =
        "OUTBASE longer than " + std::to_string(PATH_MAX_CHARS) + " characters in '" + arg + "'";
    return false;
  }
  // Compares by the .ASC file's identity, not by the text typed, since two spellings of one path
  // would have the second bulletin overwrite the first.
  const std::string identity = bulletin_identity(bulletin.outbase);
  for (const BulletinRequest& other : request.bulletins) {
    if (bulletin_identity(other.outbase) == identity) {
      error = "the bulletin " + bulletin.outbase + " is asked for twice";
      return false;
    }
  }
  request.bulletins.push_back(bulletin);
  return true;
}

}  // namespace

std::string bulletin_identity(const std::string& outbase) {
  std::string target = host::final_target(outbase + ".ASC");
  // With no target to go by, the path as given still yields a usable identity.
  if (target.empty()) target = outbase + ".ASC";
  std::string identity = std::filesystem::path(target).lexically_normal().string();
  // Case is folded last, after the lookup has used the real spelling. For instance
  // "./text//b1.ASC" normalizes to "text/b1.ASC" and then becomes "TEXT/B1.ASC".
  for (char& c : identity) c = upper(c);
  return identity;
}

const char* event_category_word(uint8_t category) {
  // The order must follow the category values, because the index is category - 1: callers, value
  // 4, is WORDS[3].
  static constexpr const char* WORDS[] = {"posters", "downloaders", "uploaders",
                                          "callers", "credits",     "minutes"};
  return category >= CATEGORY_POSTERS && category <= CATEGORY_MINUTES ? WORDS[category - 1] : "";
}

uint8_t event_category(std::string_view name) {
  for (uint8_t c = CATEGORY_POSTERS; c <= CATEGORY_MINUTES; ++c) {
    // A one-character string, so that letter and word go through the same whole-text comparison;
    // "PD" and "poster" match neither.
    const char letter[] = {category_letter(c), '\0'};
    if (equal_ignoring_case(name, letter) || equal_ignoring_case(name, event_category_word(c)))
      return c;
  }
  return 0;
}

bool parse_event_command_line(const std::vector<std::string>& args, EventRequest& request,
                              std::string& error) {
  std::vector<std::string> positional;
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The length test sends "" and a lone "-" to the positional arguments and guards arg[0]. An
    // empty SKIP_LEVEL is thus reported as a bad level, not as an unknown option.
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
    } else if (arg == "--") {
      // Only the first "--" is dropped; a later one is an ordinary positional argument.
      options_end = true;
    } else if (arg == "--help") {
      request.help = true;
      // Leaves before the checks below, so no user file is needed. A fault in an earlier argument
      // has already ended the reading with an error.
      return true;
    } else if (arg == "--version") {
      request.version = true;
      return true;
    } else if (arg == "--quiet") {
      request.quiet = true;
    } else if (arg == "--html") {
      request.html = true;
    } else if (arg == "--mono") {
      request.mono = true;
    } else if (arg == "--check") {
      request.check = true;
    } else if (file_option(args, i, "--settings", request.settings_path)) {
      if (request.settings_path.empty()) {
        error = "--settings needs a FILE";
        return false;
      }
    } else if (file_option(args, i, "--titles", request.titles_path)) {
      // Needed beside the path, whose default is not empty and so cannot show whether the option
      // was given.
      request.titles_given = true;
      if (request.titles_path.empty()) {
        error = "--titles needs a FILE";
        return false;
      }
    } else {
      error = "unknown option '" + arg + "'";
      return false;
    }
  }
  // The loop refuses an empty FILE, so a path here means that --settings was given. Checking after
  // the loop makes the order of the options irrelevant.
  if (!request.settings_path.empty()) {
    if (!positional.empty()) {
      error = "--settings takes no USERFILE, SKIP_LEVEL or CATEGORY=OUTBASE ('" + positional[0] +
              "' given)";
      return false;
    }
    if (request.titles_given || request.html || request.mono) {
      error = "--titles, --html and --mono are settings of the file with --settings";
      return false;
    }
    return true;
  }
  if (request.check) {
    error = "--check needs --settings FILE";
    return false;
  }
  if (positional.size() < 2) {
    error = positional.empty() ? "no USERFILE given" : "no SKIP_LEVEL given";
    return false;
  }
  // From here on at least two positional arguments exist, so [0] and [1] can be read.
  request.user_file = positional[0];
  if (request.user_file.size() > PATH_MAX_CHARS) {
    error = "USERFILE longer than " + std::to_string(PATH_MAX_CHARS) + " characters";
    return false;
  }
  if (!decimal_level(positional[1], request.skip_level)) {
    error = "SKIP_LEVEL '" + positional[1] + "' is not a decimal number 0 to 32767";
    return false;
  }
  if (positional.size() == 2) {
    error = "no bulletin asked for (CATEGORY=OUTBASE)";
    return false;
  }
  for (size_t i = 2; i < positional.size(); ++i) {
    if (!take_bulletin(positional[i], request, error)) return false;
  }
  return true;
}
