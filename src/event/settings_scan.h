// The one read of the user file that makes every bulletin of a settings
// file: each bulletin's places, total and count of eligible users, with the
// period snapshots read (and a new one written) beside it in record order.
#ifndef VOSTREL_EVENT_SETTINGS_SCAN_H_
#define VOSTREL_EVENT_SETTINGS_SCAN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "event/period.h"
#include "event/snapshot_file.h"
#include "host/reader.h"
#include "ranking/counter_value.h"
#include "ranking/leader_scan.h"

// Who a bulletin may place: users below the skip level whose names and
// flags are not excluded (and who are not deleted or inactive).
struct EligibilityRule {
  int16_t skip_level = 0;
  std::vector<std::string> exclude;  // cleaned names, letters in upper case
  uint32_t exclude_flags[4] = {};    // bit k: letter 'A' + k, of user.tab fields 50 to 53

  bool operator==(const EligibilityRule&) const = default;
};

// Where the growth of a period kind's lists comes from in this run.
struct PeriodSource {
  bool used = false;
  // `kind` lists: the growth since the snapshot `since`; with none, since
  // this run itself (a new period: nothing has grown).
  SnapshotReader* since = nullptr;
  // `last kind` lists: the snapshot at this period's start (`last_end`, or
  // with none, this run's counters when `last_end_is_now`) less the one
  // before (`last_start`). Without `last_start` the list is all vacant.
  SnapshotReader* last_end = nullptr;
  bool last_end_is_now = false;
  SnapshotReader* last_start = nullptr;
  // This run's snapshot, when one is taken.
  SnapshotWriter* writer = nullptr;
};

struct ScanBulletin {
  // Asked for:
  uint8_t category = 0;
  size_t rule = 0;  // into the scan's rules
  Period period;
  bool want_total = false;  // a totals line or the JSON's total asks for it
  // Found:
  LeaderScan places;
  CounterValue total = 0;  // the whole sum, held at the limits of 64 bits
  uint64_t eligible = 0;
  uint16_t longest_name_length = 0;
};

// How a large user file is shared out among threads: in parts of at least
// part_records_least records, one for each processor, at most parts_most
// of them (0: no bound but the processors).
struct ScanLimits {
  int parts_most = 8;
  int64_t part_records_least = 32768;
};

struct SettingsScan {
  ScanLimits limits;
  std::vector<EligibilityRule> rules;
  std::vector<ScanBulletin> bulletins;
  PeriodSource sources[PERIOD_KIND_COUNT];
  // The categories a new snapshot keeps (those of the board's format).
  std::vector<uint8_t> snapshot_categories;
};

// Reads the user file through `reader` from its start once and fills what
// each bulletin found. Returns 0, or the errno of a read that failed and
// ended the scan early (what was found is then not the file's).
int scan_for_settings(host::Reader& reader, SettingsScan& scan);

#endif  // VOSTREL_EVENT_SETTINGS_SCAN_H_
