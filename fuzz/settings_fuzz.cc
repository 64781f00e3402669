// The event's settings file and snapshot file over arbitrary bytes:
// parse_settings on the text, and a snapshot file opened, read record by
// record and checked to its end.
//
// Input: a separator byte, then the settings text up to the first
// separator and the snapshot file's bytes after it (a month's snapshot).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "event/settings_file.h"
#include "event/snapshot_file.h"
#include "fuzz_support.h"
#include "ranking/leader_scan.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::prepare_process(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  fuzz::Bytes::Parts parts = in.split_at_separator();
  std::string text(parts.first);
  std::string snapshot(parts.second.value_or(std::string_view()));

  EventSettings settings;
  std::string error;
  if (parse_settings(text, "v.ini", settings, error)) {
    FUZZ_CHECK(!settings.user_file.empty(), "no user file");
    FUZZ_CHECK(!settings.bulletins.empty(), "no bulletin");
    for (const BulletinSettings& b : settings.bulletins) {
      FUZZ_CHECK(b.places >= 1 && b.places <= PLACES_MAX, "%d places", b.places);
      FUZZ_CHECK(b.category >= 1 && b.category <= EVENT_CATEGORY_COUNT, "category %d", b.category);
      FUZZ_CHECK(!b.outbase.empty(), "no out");
      FUZZ_CHECK(b.vacant.size() <= SETTINGS_NAME_MAX, "vacant of %zu", b.vacant.size());
      for (const std::string& name : b.exclude) {
        FUZZ_CHECK(!name.empty() && name.size() <= 25, "an excluded name of %zu", name.size());
      }
    }
  } else {
    FUZZ_CHECK(error.rfind("v.ini:", 0) == 0, "an error without the file: %s", error.c_str());
  }

  if (parts.second) {
    std::ofstream("vostrel-month.snp", std::ios::binary) << snapshot;
    SnapshotFile file = open_snapshot_file("vostrel-month.snp", PeriodKind::kMonth);
    if (file.state == SnapshotFile::State::kSound) {
      FUZZ_CHECK(file.current.offset + file.current.length +
                         snapshot_index_length(file.current.records) + SNAPSHOT_TRAILER_LENGTH ==
                     snapshot.size(),
                 "lengths beyond the file");
      for (const SnapshotDescriptor* d : {&file.current, &file.previous}) {
        SnapshotReader reader(file.file, *d, file.categories);
        uint32_t last = 0;
        for (uint32_t n = 1; n < 64 && !reader.damaged(); ++n) {
          const SnapshotRecord* r = reader.at(n);
          if (r == nullptr) continue;
          FUZZ_CHECK(r->number == n && n > last, "record %u asked for %u", r->number, n);
          FUZZ_CHECK(r->name_length <= 25, "a name of %u", r->name_length);
          last = n;
        }
        reader.finish();
      }
    }
  }
  return 0;
}
