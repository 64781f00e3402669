// The ranking passes: place k of the leader list, from the places that one
// scan of the user file found (leader_scan.h). The analysis pass's scan
// gives them; a pass whose run differs from that scan's scans once itself.
#include <memory>

#include "door/door.h"
#include "door/share.h"
#include "host/files.h"
#include "host/reader.h"
#include "ranking/leader_scan.h"
#include "ranking/rank_category.h"
#include "ranking/ranking.h"
#include "ranking/user_record.h"
#include "ranking/user_source.h"
#include "settings/program_texts.h"
#include "settings/run_settings.h"

namespace {

bool is_place(int k) { return k >= 1 && k <= LEADER_COUNT; }

bool entry_empty(const RankEntry& entry) { return entry.name.empty() && entry.value_text.empty(); }

// True when the places found are those of this run's file, category and
// skip level.
bool places_apply() {
  const OneScanPlaces& found = ranking.one_scan;
  return found.complete && found.category == run.category && found.skip_level == run.skip_level &&
         found.infile == run.infile;
}

// Scans the user file for the places of the run's category, as the analysis
// pass does but without its messages; ends the run when the file cannot be
// opened or read.
void find_places(const RankCategoryInfo* category) {
  host::File file = nopen(run.infile, NOPEN_READ);
  if (!file.is_open()) {
    out_printf("\n\x01h\x01rError opening %s\n", run.infile.c_str());
    end_program(1);
  }
  LeaderScan places;
  if (category != nullptr) {
    std::unique_ptr<host::Reader> reader = host::scan_reader(file);
    UserSource users(*reader, category);
    while (users.next()) {
      if (users.passed_over()) continue;
      if (users.security_level() >= run.skip_level) continue;
      CounterValue value = users.counter_value(*category);
      if (places.can_take(value)) {
        places.consider(users.name_text(), users.counter_text(*category), value,
                        users.user_number());
      }
    }
    if (users.read_error() != 0) {
      out_printf("\n\x01h\x01rError reading %s\n", run.infile.c_str());
      end_program(1);
    }
  }
  file.close();
  keep_one_scan(places, category != nullptr);
}

}  // namespace

void check_ranking_file_names() {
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

// Place k goes to the best claim of a name that holds none of the places
// before it. Those names are at most k - 1, so that claim is among the
// places.capacity() >= k kept; with the earlier places filled by the passes before, it is place k
// of the list. An entry that holds a place already gives it up only to a
// value at least as large. (No pass places a negative value, so no entry
// holds one for a negative record to beat.)
void take_place(std::span<RankEntry> entries, const LeaderScan& places, uint8_t category,
                uint16_t width, int k) {
  RankEntry& entry = entries[static_cast<size_t>(k - 1)];
  for (int p = 1; p <= places.count(); ++p) {
    const LeaderCandidate& place = places.place(p);
    std::string name = padded_name(place.name_text(), width);
    bool placed = false;
    for (int j = 1; j < k && !placed; ++j)
      placed = entries[static_cast<size_t>(j - 1)].name == name;
    if (placed) continue;
    std::string value_text = category_value_text(category, place.counter_text());
    if (!entry_empty(entry) && counter_value(value_text) < counter_value(entry.value_text)) return;
    entry.name = std::move(name);
    entry.value_text = std::move(value_text);
    return;
  }
}

void take_place(LeaderList& leaders, const LeaderScan& places, uint8_t category, uint16_t width,
                int k) {
  take_place(std::span<RankEntry>(leaders.entries), places, category, width, k);
}

LeaderList leader_list(const LeaderScan& places, uint8_t category, uint16_t width) {
  LeaderList leaders;
  for (int k = 1; k <= LEADER_COUNT; ++k) take_place(leaders, places, category, width, k);
  return leaders;
}

void ranking_pass() {
  check_ranking_file_names();
  const RankCategoryInfo* category = rank_category(run.category);
  if (category == nullptr || !places_apply()) find_places(category);
  if (category == nullptr) return;
  int k = run.pass_number;
  if (is_place(k)) {
    take_place(ranking.leaders, ranking.one_scan.places, run.category, ranking.longest_name_length,
               k);
  }
  print_pass_line(*category);
}
