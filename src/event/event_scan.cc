#include "event/event_scan.h"

#include "ranking/rank_category.h"
#include "ranking/user_source.h"

EventScan scan_user_file(host::Reader& reader, int16_t skip_level,
                         const std::vector<uint8_t>& categories) {
  EventScan scan;
  std::vector<const RankCategoryInfo*> rows;
  for (uint8_t category : categories) rows.push_back(rank_category(category));
  scan.places.resize(rows.size());

  UserSource users(reader, rows);
  scan.user_tab = users.is_user_tab();
  while (users.next()) {
    if (users.passed_over()) continue;
    if (users.security_level() >= skip_level) continue;
    // Cleaning never lengthens a name, so a name whose stored text is no
    // longer than the longest so far need not be cleaned for its length.
    if (users.name_may_exceed(scan.longest_name_length)) {
      size_t length = users.name_text().size();
      if (length > scan.longest_name_length) {
        scan.longest_name_length = static_cast<uint16_t>(length);
      }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] == nullptr) continue;
      CounterValue value = users.counter_value(*rows[i]);
      if (scan.places[i].can_take(value)) {
        scan.places[i].consider(users.name_text(), users.counter_text(*rows[i]), value,
                                users.user_number());
      }
    }
  }
  scan.read_error = users.read_error();
  return scan;
}
