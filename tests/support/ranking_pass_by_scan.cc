#include "support/ranking_pass_by_scan.h"

#include <string>
#include <string_view>

#include "door/door.h"
#include "door/share.h"
#include "host/files.h"
#include "ranking/rank_category.h"
#include "ranking/ranking.h"
#include "ranking/user_file_reader.h"
#include "ranking/user_record.h"
#include "settings/program_texts.h"
#include "settings/run_settings.h"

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
  UserFileReader reader(fd);
  while (const char* record = reader.next_record()) {
    if (category == nullptr || !is_place(k)) continue;  // places nobody
    if (user_record_passed_over(record)) continue;
    if (user_security_level(record) >= run.skip_level) continue;
    char name[USER_NAME_LENGTH + 1];
    size_t name_length = user_name(record, name);
    char counter[USER_COUNTER_MAX + 1];
    size_t counter_length = user_counter(record, category->counter_offset, counter);
    std::string value_text =
        category_value_text(run.category, std::string_view(counter, counter_length));
    std::string name_text = padded_name({name, name_length}, ranking.longest_name_length);
    RankEntry& entry = ranking.leaders.entries[k - 1];
    if (decimal_value(value_text) < decimal_value(entry.value_text)) continue;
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
