/*
 * Turns the text of a settings file into an EventSettings, stopping at the first error with its
 * path and line. read_settings_file loads the text up to a size limit and gives it to
 * parse_settings, which runs one Parser over it line by line. Keys before the first section fill a
 * set of defaults; each section starts as a copy of them and is checked and stored when the next
 * header or the end of the text closes it. check_user_dat_settings is a separate pass over the
 * result, for boards with a USER.DAT, and uses the line numbers kept during parsing.
 */
#include "event/settings_file.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/text_fields.h"
#include "event/event_categories.h"
#include "event/event_command_line.h"
#include "host/files.h"
#include "ranking/leader_scan.h"
#include "ranking/user_record.h"
#include "settings/run_settings.h"

namespace {

// A settings file is a page of text; anything far larger is not one.
constexpr size_t SETTINGS_FILE_MAX = 1 << 20;
// The largest int16_t, so the cast to skip_level's type keeps the value.
constexpr long SKIP_LEVEL_MAX = 32767;

// Where a key may stand: before the first section, inside a section, or in both places as a
// default and its override.
enum class Where { kTop, kSection, kBoth };

struct KeyRow {
  const char* key;
  Where where;
};

// take_key looks a key up here before acting on it, so a new key needs both a row here and a
// branch there. A key with a row but no branch would be read as renditions, which is handled last
// without a test of its own.
constexpr KeyRow KEYS[] = {
    {"user_file", Where::kTop},       {"titles", Where::kTop},
    {"snapshots", Where::kTop},       {"category", Where::kSection},
    {"out", Where::kSection},         {"title", Where::kSection},
    {"period", Where::kSection},      {"skip_level", Where::kBoth},
    {"places", Where::kBoth},         {"exclude", Where::kBoth},
    {"exclude_flags1", Where::kBoth}, {"exclude_flags2", Where::kBoth},
    {"exclude_flags3", Where::kBoth}, {"exclude_flags4", Where::kBoth},
    {"vacant", Where::kBoth},         {"totals", Where::kBoth},
    {"totals_label", Where::kBoth},   {"renditions", Where::kBoth},
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The carriage return is removed at the end only, so lines ending in CR LF read like those ending
// in LF. The result is a view into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string lower_word(std::string_view text) {
  std::string word(text);
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return word;
}

// Takes digits only, without a sign. The limit of six characters keeps the sum far from overflow
// but counts leading zeros too: "000090" is 90, while "0000090" is refused. `value` may be changed
// even when the result is false.
bool decimal_in(std::string_view text, long low, long high, long& value) {
  if (text.empty() || text.size() > 6) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= low && value <= high;
}

// A name as the user file's names are cleaned: cut at 25 characters, the
// trailing blanks and control bytes removed; letters in upper case.
std::string cleaned_name(std::string_view name) {
  // The cut comes first, so blanks that it leaves at the new end are removed as well.
  std::string text(without_trailing_blanks(name.substr(0, USER_NAME_LENGTH)));
  for (char& c : text) c = upper(c);
  return text;
}

// Holds the state of one pass over one text. The line counter and the defaults are never reset, so
// each text needs a Parser of its own. It keeps references to the path and the settings, which
// must both outlive it.
class Parser {
 public:
  Parser(const std::string& path, EventSettings& settings) : path_(path), settings_(settings) {
    // Whatever the caller's object held is dropped. The settings are filled in place, so after an
    // error they hold what was read up to then.
    settings_ = EventSettings();
    settings_.path = path;
    size_t slash = path.find_last_of('/');
    // dir_ keeps its slash so that names can be appended directly. "conf/event.ini" gives "conf/"
    // and the snapshot directory "conf"; "/event.ini" leaves an empty directory name, which
    // becomes "/"; a bare file name gives ".".
    if (slash != std::string::npos) dir_ = path.substr(0, slash + 1);
    settings_.titles = beside("TITLES.TXT");
    settings_.snapshots = dir_.empty() ? "." : dir_.substr(0, dir_.size() - 1);
    if (settings_.snapshots.empty()) settings_.snapshots = "/";
  }

  bool parse(const std::string& text, std::string& error) {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      // The last line may lack its newline.
      if (end == std::string::npos) end = text.size();
      ++line_;
      if (!take_line(trimmed(std::string_view(text).substr(start, end - start)))) {
        error = message_;
        return false;
      }
      start = end + 1;
    }
    // No header follows the last section, so it is closed here; finish comes after, as it counts
    // the stored bulletins.
    if (!end_section() || !finish()) {
      error = message_;
      return false;
    }
    return true;
  }

 private:
  // Returns false so that callers can report and leave in one statement; parse copies the message
  // to its caller.
  bool fail(size_t line, const std::string& message) {
    message_ = path_ + ":" + std::to_string(line) + ": " + message;
    return false;
  }
  bool bad_value(std::string_view value, const std::string& key, const char* wanted) {
    return fail(line_, "bad value '" + std::string(value) + "' for " + key + " (" + wanted + ")");
  }

  // A path of the file: as it stands when absolute, else from the settings
  // file's directory.
  std::string beside(const std::string& value) const {
    if (!value.empty() && (value[0] == '/' || value[0] == '\\')) return value;
    return dir_ + value;
  }

  bool take_line(std::string_view line) {
    // The test for an empty line must come first, as line[0] and line.back() need a character.
    // Only a mark at the start makes a comment: a ';' or '#' further on is part of the value.
    if (line.empty() || line[0] == ';' || line[0] == '#') return true;
    if (line[0] == '[') {
      // A lone "[" fails here too, so the substr below has at least two characters to work on.
      if (line.back() != ']') return fail(line_, "'" + std::string(line) + "' is not a [section]");
      // The section before must be stored now, because current_ is overwritten next.
      if (!end_section()) return false;
      in_section_ = true;
      // Copies the defaults, lists included; what the section sets afterwards does not reach the
      // other sections.
      current_ = defaults_;
      current_.name = std::string(trimmed(line.substr(1, line.size() - 2)));
      current_.line = line_;
      if (current_.name.empty()) return fail(line_, "a section needs a name");
      return true;
    }
    // Splits at the first '=', so a value may contain more of them.
    size_t equals = line.find('=');
    if (equals == std::string::npos) {
      return fail(line_, "'" + std::string(line) + "' is not key = value");
    }
    std::string key = lower_word(trimmed(line.substr(0, equals)));
    std::string value = settings_value_codes(std::string(trimmed(line.substr(equals + 1))));
    return take_key(key, value);
  }

  bool take_key(const std::string& key, const std::string& value) {
    const KeyRow* row = nullptr;
    for (const KeyRow& r : KEYS) {
      if (key == r.key) row = &r;
    }
    if (row == nullptr) return fail(line_, "unknown key '" + key + "'");
    if (row->where == Where::kTop && in_section_) {
      return fail(line_, "'" + key + "' belongs before the first section");
    }
    if (row->where == Where::kSection && !in_section_) {
      return fail(line_, "'" + key + "' belongs in a section");
    }
    // From here on a key that is allowed in both places needs no further thought about where it
    // stands.
    BulletinSettings& b = in_section_ ? current_ : defaults_;
    if (key == "user_file" || key == "titles" || key == "snapshots") {
      if (value.empty()) return bad_value(value, key, "a path");
      // Measures the path as written, before beside puts the directory in front of it.
      if (value.size() > PATH_MAX_CHARS)
        return bad_value(value, key, "a path of at most 127 characters");
      std::string& target = key == "user_file" ? settings_.user_file
                            : key == "titles"  ? settings_.titles
                                               : settings_.snapshots;
      target = beside(value);
      return true;
    }
    if (key == "category") {
      b.category = settings_category(value);
      b.category_line = line_;
      // A category of 0 stands for an unknown word here and for a missing key in end_section.
      if (b.category == 0) return fail(line_, "unknown category '" + value + "'");
      return true;
    }
    if (key == "out") {
      if (value.empty()) return bad_value(value, key, "a path without extension");
      if (value.size() > PATH_MAX_CHARS) {
        return bad_value(value, key, "a path of at most 127 characters");
      }
      b.outbase = beside(value);
      // Kept for the message about two sections with the same bulletin, which is found only when
      // the section ends.
      out_line_ = line_;
      return true;
    }
    if (key == "title") {
      if (value.size() > TITLE_MAX_CHARS) return bad_value(value, key, "at most 199 characters");
      b.title_given = true;
      b.title = value;
      return true;
    }
    if (key == "period") {
      if (!parse_period(value, b.period)) return fail(line_, "unknown period '" + value + "'");
      return true;
    }
    long number = 0;
    if (key == "skip_level") {
      if (!decimal_in(value, 0, SKIP_LEVEL_MAX, number)) {
        return bad_value(value, key, "a number 0 to 32767");
      }
      b.skip_level = static_cast<int16_t>(number);
      return true;
    }
    if (key == "places") {
      if (!decimal_in(value, 1, PLACES_MAX, number)) {
        return bad_value(value, key, "a number 1 to 100");
      }
      b.places = static_cast<int>(number);
      return true;
    }
    // Names are added to the list, not put in its place, so a section extends the default names
    // and the key may be repeated. Empty names are skipped: "Ann,,Bob" adds two. An empty value
    // passes through the loop once and adds none.
    if (key == "exclude") {
      size_t start = 0;
      while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos) comma = value.size();
        std::string_view name = trimmed(std::string_view(value).substr(start, comma - start));
        std::string clean = cleaned_name(name);
        if (!clean.empty()) b.exclude.push_back(clean);
        start = comma + 1;
      }
      return true;
    }
    // Unlike exclude, this replaces the set's former letters. "A, c" sets bits 0 and 2, which is
    // 5; an empty value clears the set.
    if (key.rfind("exclude_flags", 0) == 0) {
      uint32_t bits = 0;
      for (char c : value) {
        char letter = upper(c);
        if (letter >= 'A' && letter <= 'Z') {
          bits |= uint32_t{1} << (letter - 'A');
        } else if (!is_blank(c) && c != ',') {
          return bad_value(value, key, "letters A to Z");
        }
      }
      // The key's last digit, 1 to 4, picks the set 0 to 3; the key table lets no other ending
      // through.
      b.exclude_flags[key.back() - '1'] = bits;
      if (bits != 0 && b.exclude_flags_line == 0) b.exclude_flags_line = line_;
      return true;
    }
    if (key == "vacant" || key == "totals_label") {
      // Counted after "^A" has become one byte, so "^AH" uses two of the 25.
      if (value.size() > SETTINGS_NAME_MAX) return bad_value(value, key, "at most 25 characters");
      (key == "vacant" ? b.vacant : b.totals_label) = value;
      return true;
    }
    if (key == "totals") {
      std::string word = lower_word(value);
      if (word != "yes" && word != "no") return bad_value(value, key, "yes or no");
      b.totals = word == "yes";
      return true;
    }
    // renditions
    Renditions renditions{false, false, false, false};
    // All four begin as off, so the words given replace the default choice entirely: "htm" alone
    // also turns ans off, and an empty value leaves only the .ASC file.
    size_t i = 0;
    while (i < value.size()) {
      while (i < value.size() && (is_blank(value[i]) || value[i] == ',')) ++i;
      size_t start = i;
      while (i < value.size() && !is_blank(value[i]) && value[i] != ',') ++i;
      if (i == start) break;
      std::string word = lower_word(std::string_view(value).substr(start, i - start));
      bool* flag = word == "ans"    ? &renditions.ans
                   : word == "htm"  ? &renditions.htm
                   : word == "mon"  ? &renditions.mon
                   : word == "json" ? &renditions.json
                                    : nullptr;
      if (flag == nullptr) return bad_value(value, key, "any of ans, htm, mon, json");
      *flag = true;
    }
    b.renditions = renditions;
    return true;
  }

  // Checks the section just read and keeps it.
  bool end_section() {
    // Nothing is open at the first header, or at the end of a text without sections; finish
    // reports the latter.
    if (!in_section_) return true;
    if (current_.category == 0) {
      return fail(current_.line, "section '" + current_.name + "' has no category");
    }
    if (current_.outbase.empty()) {
      return fail(current_.line, "section '" + current_.name + "' has no out");
    }
    // Compares identities and not the outbase texts themselves. Each new section is checked
    // against all those stored before it.
    const std::string identity = bulletin_identity(current_.outbase);
    for (const BulletinSettings& other : settings_.bulletins) {
      if (bulletin_identity(other.outbase) == identity) {
        // out is allowed only inside a section, so a filled outbase was set in this one and
        // out_line_ is its line.
        return fail(out_line_, "the bulletin " + current_.outbase + " is the out of section '" +
                                   other.name + "' too");
      }
    }
    settings_.bulletins.push_back(current_);
    in_section_ = false;
    return true;
  }

  bool finish() {
    // A missing key has no line of its own, so the message names the last line read.
    if (settings_.user_file.empty()) return fail(line_, "no user_file given");
    if (settings_.bulletins.empty()) return fail(line_, "no [section]: no bulletin asked for");
    return true;
  }

  const std::string& path_;
  EventSettings& settings_;
  std::string dir_;
  size_t line_ = 0;
  size_t out_line_ = 0;
  bool in_section_ = false;
  BulletinSettings defaults_;
  BulletinSettings current_;
  std::string message_;
};

}  // namespace

std::string settings_value_codes(const std::string& value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    // A '^' before any other character, or at the end, stays as it is: "^^A" gives '^' and then
    // 01h.
    if (value[i] == '^' && i + 1 < value.size() && (value[i + 1] == 'A' || value[i + 1] == 'a')) {
      text += '\x01';
      ++i;
    } else {
      text += value[i];
    }
  }
  return text;
}

bool parse_settings(const std::string& text, const std::string& path, EventSettings& settings,
                    std::string& error) {
  Parser parser(path, settings);
  return parser.parse(text, error);
}

bool read_settings_file(const std::string& path, EventSettings& settings, std::string& error) {
  host::File file = host::open_for_reading(path);
  if (!file.is_open()) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buffer[8192];
  long got;
  while ((got = host::read_file(file, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(got));
    // Stops soon after the limit is passed, so a huge file is not read whole. `got` is still
    // positive then, and the size test below reports the error.
    if (text.size() > SETTINGS_FILE_MAX) break;
  }
  if (got < 0) {
    error = path + ": cannot read: " + std::strerror(errno);
    return false;
  }
  if (text.size() > SETTINGS_FILE_MAX) {
    error = path + ": larger than 1 MiB: not a settings file";
    return false;
  }
  return parse_settings(text, path, settings, error);
}

// Bulletins are checked in file order, and within one the category before the flags. The recorded
// lines may be those of a default, since a section copies exclude_flags_line along with the flags.
bool check_user_dat_settings(const EventSettings& settings, std::string& error) {
  for (const BulletinSettings& b : settings.bulletins) {
    const EventCategoryInfo* info = event_category_info(b.category);
    if (info != nullptr && info->user_tab_only) {
      error = settings.path + ":" + std::to_string(b.category_line) + ": category '" + info->key +
              "' needs a user.tab board; " + settings.user_file + " is a USER.DAT";
      return false;
    }
    if (b.exclude_flags_line != 0) {
      error = settings.path + ":" + std::to_string(b.exclude_flags_line) +
              ": exclude_flags needs a user.tab board; " + settings.user_file + " is a USER.DAT";
      return false;
    }
  }
  return true;
}
