/*
 * Describes a parsed EventSettings as text: one line for the files of the run, then one for each
 * bulletin with its choices and the files it will make. settings_check_text builds the text and
 * print_settings_check only writes it out.
 */
#include "event/settings_check.h"

#include <cstdio>

#include "event/event_categories.h"
#include "event/snapshot_file.h"

namespace {

// Ctrl-A codes shown as ^A, as the file spells them.
std::string shown(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\x01' ? std::string("^A") : std::string(1, c);
  return out;
}

}  // namespace

std::string settings_check_text(const EventSettings& settings, bool user_tab) {
  std::string out = settings.path + ": user file " + settings.user_file +
                    (user_tab ? " (user.tab)" : " (USER.DAT)") + ", titles " + settings.titles +
                    ", snapshots in " + settings.snapshots + "\n";
  for (const BulletinSettings& b : settings.bulletins) {
    // The result is used without a null test, so the category must be a known one; the settings
    // parser refuses a section whose category is 0.
    const EventCategoryInfo& info = *event_category_info(b.category);
    out += "[" + b.name + "] " + info.key + ", " + std::to_string(b.places) +
           (b.places == 1 ? " place, " : " places, ") + period_words(b.period) + ", below level " +
           std::to_string(b.skip_level);
    if (!b.exclude.empty()) {
      out += ", leaving out";
      for (size_t i = 0; i < b.exclude.size(); ++i) out += (i ? ", " : " ") + b.exclude[i];
    }
    for (size_t set = 0; set < FLAG_SETS; ++set) {
      // A set without letters is left out. With bits 0 and 2 in the first set, the line gets
      // "flags1 AC".
      if (b.exclude_flags[set] == 0) continue;
      out += ", leaving out flags" + std::to_string(set + 1) + " ";
      for (int k = 0; k < 26; ++k) {
        if (b.exclude_flags[set] & (uint32_t{1} << k)) out += static_cast<char>('A' + k);
      }
    }
    // Tests title_given and not the text, so a title set to nothing still shows, as ''.
    if (b.title_given) out += ", title '" + shown(b.title) + "'";
    if (!b.vacant.empty()) out += ", vacant '" + shown(b.vacant) + "'";
    if (b.totals) out += ", totals '" + shown(b.totals_label) + "'";
    out += ": " + b.outbase + ".ASC";
    if (b.renditions.ans) out += " " + b.outbase + ".ANS";
    if (b.renditions.htm) out += " " + b.outbase + ".HTM";
    if (b.renditions.mon) out += " " + b.outbase + ".MON";
    if (b.renditions.json) out += " " + b.outbase + ".JSON";
    // An all-time list names no snapshot; for the others the path depends on the directory and the
    // period's kind.
    if (b.period.kind != PeriodKind::kAll) {
      out += " (snapshot " + snapshot_path(settings.snapshots, b.period.kind) + ")";
    }
    out += "\n";
  }
  return out;
}

void print_settings_check(const EventSettings& settings, bool user_tab) {
  std::fputs(settings_check_text(settings, user_tab).c_str(), stdout);
}
