// The one read of the user file that makes every bulletin of an event: each
// bulletin's ten places and the longest name, which pads the names of all.
#ifndef VOSTREL_EVENT_EVENT_SCAN_H_
#define VOSTREL_EVENT_EVENT_SCAN_H_

#include <cstdint>
#include <vector>

#include "host/reader.h"
#include "ranking/leader_scan.h"

struct EventScan {
  // Of the users not left out, as the analysis pass of a single run finds it.
  uint16_t longest_name_length = 0;
  std::vector<LeaderScan> places;  // one for each category, in their order
  bool user_tab = false;           // the file was read as a user.tab
  // The errno of a read that failed and ended the scan early, or 0.
  int read_error = 0;
};

// Reads the user file (USER.DAT or user.tab) through `reader` from its start
// once. Users that are deleted, inactive or of `skip_level` and above are
// left out of every ranking, as in a single run.
EventScan scan_user_file(host::Reader& reader, int16_t skip_level,
                         const std::vector<uint8_t>& categories);

#endif  // VOSTREL_EVENT_EVENT_SCAN_H_
