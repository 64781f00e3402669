#include "bulletin/bulletin_text.h"

#include <cstdarg>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "base/text_fields.h"
#include "door/door.h"
#include "ranking/ranking.h"
#include "settings/program_texts.h"
#include "settings/run_settings.h"

namespace {

// Capacity of the title line, the model line and the entry indentation.
constexpr size_t WORK_TEXT_MAX = 255;

// Centre column of the 80-column screen the bulletin is laid out for.
constexpr long CENTRE = 40;

void append_format(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append_format(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    out.append(buffer.data(), static_cast<size_t>(n));
  }
  va_end(again);
}

void bound(std::string& text) {
  if (text.size() > WORK_TEXT_MAX) text.resize(WORK_TEXT_MAX);
}

// The title, indented so that its visible characters sit around the centre.
std::string title_indent(std::string& title) {
  trim_text(title);
  long v = static_cast<long>(visible_length(title));
  long spaces = CENTRE - v / 2;
  if (spaces < 1) spaces = 1;
  std::string line(static_cast<size_t>(spaces), ' ');
  line += title;
  bound(line);
  trim_text(line);  // an empty title leaves no spaces behind
  return line;
}

// Each rule works on the text the rules before it left, so a short Minutes
// value gets its TAB and then, being long enough now, the two spaces too.
void pad_value_text(std::string& value, const std::string& unit_word) {
  if (visible_length(value) <= 5) value += '\t';
  if (equal_ignoring_case(unit_word, "Bytes")) {
    value += '\t';
    if (visible_length(value) <= 8) value += '\t';
  }
  if (equal_ignoring_case(unit_word, "Credits")) {
    value += '\t';
    if (visible_length(value) <= 9) value += '\t';
  }
  if (equal_ignoring_case(unit_word, "Minutes")) {
    if (visible_length(value) >= 6) value += "  ";
  }
}

// One space for every two columns between the start of a typical entry,
// centred, and the left edge; at least one.
std::string entry_indent(std::string model_line, const std::string& unit_word) {
  model_line += unit_word;
  bound(model_line);
  trim_text(model_line);
  long m = static_cast<long>(visible_length(model_line));
  long p = CENTRE - m / 2;
  if (p < 0) p = 0;
  long spaces = (p + 1) / 2;
  if (spaces < 1) spaces = 1;
  return std::string(static_cast<size_t>(spaces), ' ');
}

}  // namespace

std::string bulletin_text(std::string& title, const std::string& unit_word,
                          const TitleValues& title_values, std::span<RankEntry> entries,
                          RankEntry* totals) {
  std::string out;
  const char* name_codes = title_values.name_codes.c_str();
  append_format(out,
                "\n%.2s                               The Vostrel %.2sV %.2s%s.%s%s \x01r%s\r\n",
                name_codes, title_values.value_codes.c_str(), name_codes, version_major,
                version_minor, version_revision, version_suffix);
  append_format(out, "\n%s", title_indent(title).c_str());

  std::string model_line = entries.front().name + title_values.name_codes +
                           title_values.unit_codes + entries.back().value_text;
  bound(model_line);
  for (RankEntry& entry : entries) pad_value_text(entry.value_text, unit_word);
  if (totals != nullptr) pad_value_text(totals->value_text, unit_word);
  std::string indent = entry_indent(model_line, unit_word);

  auto entry_line = [&](const RankEntry& entry, bool first) {
    append_format(out, first ? "\r\n%s %s %.22s %s %.12s%s %s\r" : "\n%s %s %.22s %s %.12s%s %s\r",
                  indent.c_str(), name_codes, entry.name.c_str(), title_values.value_codes.c_str(),
                  entry.value_text.c_str(), title_values.unit_codes.c_str(), unit_word.c_str());
  };
  for (size_t rank = 0; rank < entries.size(); ++rank) entry_line(entries[rank], rank == 0);
  if (totals != nullptr) entry_line(*totals, false);
  return out;
}

std::string bulletin_text(std::string& title, const std::string& unit_word,
                          const TitleValues& title_values, LeaderList& leaders) {
  return bulletin_text(title, unit_word, title_values, std::span<RankEntry>(leaders.entries),
                       nullptr);
}

std::string bulletin_text() {
  return bulletin_text(run.bulletin_title, run.unit_word, titles, ranking.leaders);
}
