/*
 * Keeps a running best for one place while it reads the users: a candidate that is not filtered
 * out, smaller in value or already placed overwrites the entry. Passes must run from place 1
 * upward, since each checks the names in the places before it.
 */
#include "support/ranking_pass_by_scan.h"

#include <memory>
#include <string>
#include <string_view>

#include "door/door.h"
#include "door/share.h"
#include "host/files.h"
#include "host/reader.h"
#include "ranking/counter_value.h"
#include "ranking/rank_category.h"
#include "ranking/ranking.h"
#include "ranking/user_source.h"
#include "settings/run_settings.h"

namespace {

bool is_place(int k) { return k >= 1 && k <= LEADER_COUNT; }

}  // namespace

void ranking_pass_by_scan() {
  check_ranking_file_names();
  const RankCategoryInfo* category = rank_category(run.category);
  host::File file = nopen(run.infile, NOPEN_READ);
  if (!file.is_open()) {
    out_printf("\n\x01h\x01rError opening %s\n", run.infile.c_str());
    end_program(1);
  }
  int k = run.pass_number;
  std::unique_ptr<host::Reader> reader = host::scan_reader(file);
  UserSource users(*reader, category);
  while (users.next()) {
    // The loop still goes through the whole file here, but no entry changes.
    if (category == nullptr || !is_place(k)) continue;  // places nobody
    if (users.passed_over()) continue;
    if (users.security_level() >= run.skip_level) continue;
    std::string value_text = category_value_text(run.category, users.counter_text(*category));
    std::string name_text = padded_name(users.name_text(), ranking.longest_name_length);
    RankEntry& entry = ranking.leaders.entries[k - 1];
    // Only a smaller value is skipped, so a tie goes to the later user: of 50, 70 and 70, the
    // second 70 stays.
    if (counter_value(value_text) < counter_value(entry.value_text)) continue;
    bool placed = false;
    for (int j = 1; j < k && !placed; ++j) {
      placed = ranking.leaders.entries[j - 1].name == name_text;
    }
    if (placed) continue;
    entry.value_text = value_text;
    entry.name = name_text;
  }
  file.close();
  if (category != nullptr) print_pass_line(*category);
}
