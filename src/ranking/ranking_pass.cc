// The ranking passes: place k of the leader list, either by a full scan of
// the user file or from the places the analysis pass found in its scan.
#include "door/door.h"
#include "door/share.h"
#include "driver/run_settings.h"
#include "host/files.h"
#include "ranking/leader_scan.h"
#include "ranking/rank_category.h"
#include "ranking/ranking.h"
#include "ranking/user_file_reader.h"
#include "ranking/user_record.h"
#include "ranking/user_source.h"

namespace {

bool is_place(int k) { return k >= 1 && k <= LEADER_COUNT; }

void check_file_names() {
  if (run.infile.empty() || run.outfile.empty()) {
    out_printf("\n\x01h\x01rFilename not specified\n");
    out_str(usage_text);
    end_program(1);
  }
}

void print_pass_line(const RankCategoryInfo& category) {
  out_printf(
      "%s%d \x01"
      "bFound",
      category.pass_message, run.pass_number);
}

bool entry_empty(const RankEntry& entry) { return entry.name.empty() && entry.value_text.empty(); }

// True when a scan would give what the analysis pass's places give: that
// scan ranked this file and category, this place is still empty, and the
// places before it hold what the scan found.
bool one_scan_applies() {
  const OneScanPlaces& found = ranking.one_scan;
  if (!found.complete || found.category != run.category || found.skip_level != run.skip_level ||
      found.infile != run.infile) {
    return false;
  }
  int k = run.pass_number;
  if (!is_place(k)) return true;
  if (!entry_empty(ranking.leaders.entries[k - 1])) return false;
  for (int j = 1; j < k; ++j) {
    const RankEntry& entry = ranking.leaders.entries[j - 1];
    if (j > found.places.count()) {
      if (!entry_empty(entry)) return false;
    } else if (entry.name !=
               padded_name(found.places.place(j).name_text(), ranking.longest_name_length)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void ranking_pass_by_scan() {
  check_file_names();
  const RankCategoryInfo* category = rank_category(run.category);
  int fd = nopen(run.infile, NOPEN_READ);
  if (fd == -1) {
    out_printf("\n\x01h\x01rError opening %s\n", run.infile.c_str());
    end_program(1);
  }
  int k = run.pass_number;
  UserSource users(fd, category);
  while (users.next()) {
    if (category == nullptr || !is_place(k)) continue;  // places nobody
    if (users.passed_over()) continue;
    if (users.security_level() >= run.skip_level) continue;
    std::string value_text = category_value_text(run.category, users.counter_text(*category));
    std::string name_text = padded_name(users.name_text(), ranking.longest_name_length);
    RankEntry& entry = ranking.leaders.entries[k - 1];
    if (counter_value(value_text) < counter_value(entry.value_text)) continue;
    bool placed = false;
    for (int j = 1; j < k && !placed; ++j) {
      placed = ranking.leaders.entries[j - 1].name == name_text;
    }
    if (placed) continue;
    entry.value_text = value_text;
    entry.name = name_text;
  }
  host::close_fd(fd);
  if (category != nullptr) print_pass_line(*category);
}

void ranking_pass() {
  check_file_names();
  const RankCategoryInfo* category = rank_category(run.category);
  if (category == nullptr || !one_scan_applies()) {
    ranking_pass_by_scan();
    return;
  }
  int k = run.pass_number;
  if (is_place(k) && k <= ranking.one_scan.places.count()) {
    const LeaderCandidate& place = ranking.one_scan.places.place(k);
    RankEntry& entry = ranking.leaders.entries[k - 1];
    entry.name = padded_name(place.name_text(), ranking.longest_name_length);
    entry.value_text = category_value_text(run.category, place.counter_text());
  }
  print_pass_line(*category);
}
