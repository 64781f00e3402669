// A large user file read in parts, a thread each, gives every list what one
// reader of the whole file gives: the same places (ties, repeated names and
// the names of one part placed in another), totals, counts and longest
// names, the period lists' growth from snapshots read by each part from its
// own first user, damage of a snapshot found by the parts, and read errors.
#include "event/settings_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/text_fields.h"
#include "board/random_users.h"
#include "event/event_categories.h"
#include "event/snapshot_file.h"
#include "host/files.h"
#include "ranking/user_file_test_util.h"
#include "ranking/user_source.h"
#include "support/failing_reader.h"

namespace {

using board::UserFormat;

struct Found {
  std::vector<std::string> lists;  // each list's places, total, count and longest name

  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
  for (const std::string& l : f.lists) os << l << "\n";
  return os;
}

Found found_in(const SettingsScan& scan) {
  Found f;
  for (const ScanBulletin& b : scan.bulletins) {
    std::ostringstream text;
    text << "category " << int{b.category} << " total " << b.total << " eligible " << b.eligible
         << " longest " << b.longest_name_length << ":";
    for (int rank = 1; rank <= b.places.count(); ++rank) {
      const LeaderCandidate& c = b.places.place(rank);
      text << " " << c.user_number << "/" << c.name_text() << "/" << c.counter_text() << "/"
           << c.value;
    }
    f.lists.push_back(text.str());
  }
  return f;
}

ScanBulletin list(uint8_t category, size_t rule, int places, Period period = {}) {
  ScanBulletin b;
  b.category = category;
  b.rule = rule;
  b.period = period;
  b.want_total = true;
  b.places = LeaderScan(places);
  return b;
}

EligibilityRule rule(int16_t skip_level, std::vector<std::string> exclude = {},
                     uint32_t flags1 = 0) {
  EligibilityRule r;
  r.skip_level = skip_level;
  r.exclude = std::move(exclude);
  r.exclude_flags[0] = flags1;
  return r;
}

// Every category of the format, places 1, 11 and 100, and three rules: the
// usual skip level, a low one with names left out, and one by flag.
SettingsScan all_time_lists(UserFormat format) {
  SettingsScan scan;
  scan.rules = {rule(89), rule(40, {"SYSOP", "GUEST"}), rule(89, {}, 0x3FFFFFF)};
  const uint8_t categories = format == UserFormat::kUserTab ? EVENT_CATEGORY_COUNT : 6;
  for (uint8_t c = 1; c <= categories; ++c) {
    scan.bulletins.push_back(list(c, 0, 11));
    scan.bulletins.push_back(list(c, 1, c % 2 ? 1 : 100));
  }
  if (format == UserFormat::kUserTab) scan.bulletins.push_back(list(1, 2, 25));
  return scan;
}

Found scan_file(const std::string& path, SettingsScan scan, int parts) {
  scan.limits.parts_most = parts;
  scan.limits.part_records_least = 1;
  host::File file = host::open_for_reading(path);
  EXPECT_TRUE(file.is_open()) << path;
  host::FileReader reader(file);
  EXPECT_EQ(scan_for_settings(reader, scan), 0);
  return found_in(scan);
}

TEST(SettingsScanParts, EveryListIsWhatOneReaderOfTheWholeFileFinds) {
  user_file_test::ScratchDir dir;
  for (UserFormat format : {UserFormat::kUserDat, UserFormat::kUserTab}) {
    for (uint64_t seed : {3, 4}) {
      const std::string path = dir.file("users-" + std::to_string(seed));
      // Few names and small counters: ties and one name in several parts.
      ASSERT_TRUE(board::write_random_users(path, 3001, seed, format));
      const Found whole = scan_file(path, all_time_lists(format), 1);
      ASSERT_GE(whole.lists.size(), 12u);
      for (const std::string& l : whole.lists) EXPECT_NE(l.find('/'), std::string::npos) << l;
      for (int parts : {2, 3, 8, 64}) {
        EXPECT_EQ(scan_file(path, all_time_lists(format), parts), whole)
            << "format " << static_cast<int>(format) << " seed " << seed << " parts " << parts;
      }
    }
  }
}

// The names and counters of every user of the file, by record number.
struct Seen {
  uint32_t number;
  std::string name;
  CounterValue counters[EVENT_CATEGORY_COUNT];
};

std::vector<Seen> users_of(const std::string& path, uint8_t categories) {
  host::File file = host::open_for_reading(path);
  host::FileReader reader(file);
  std::vector<const RankCategoryInfo*> rows;
  for (uint8_t c = 1; c <= categories; ++c) rows.push_back(&event_category_info(c)->counter);
  UserSource users(reader, rows);
  std::vector<Seen> seen;
  while (users.next()) {
    Seen s{users.user_number(), std::string(users.name_text()), {}};
    for (uint8_t c = 1; c <= categories; ++c) s.counters[c - 1] = users.counter_value(*rows[c - 1]);
    seen.push_back(s);
  }
  return seen;
}

// A snapshot of the users as they might have been: every `gone`-th user is
// not in it (new since), every `other`-th has another name there (the number
// reused), every `reset`-th had more then (reset since); the rest had less.
// With `previous`, that file's snapshot is kept before it, as a new month's
// first run keeps last month's.
void write_snapshot(const std::string& path, const std::vector<Seen>& users, uint8_t categories,
                    uint32_t gone, uint32_t other, uint32_t reset,
                    const std::string& previous = "") {
  std::vector<uint8_t> kept;
  for (uint8_t c = 1; c <= categories; ++c) kept.push_back(c);
  SnapshotWriter writer(path, PeriodKind::kMonth, kept);
  ASSERT_TRUE(writer.created());
  if (!previous.empty()) {
    SnapshotFile old = open_snapshot_file(previous, PeriodKind::kMonth);
    ASSERT_EQ(old.state, SnapshotFile::State::kSound) << old.damage;
    ASSERT_TRUE(writer.copy_previous(old.file, old.current));
  }
  for (const Seen& u : users) {
    if (u.number % gone == 0) continue;
    CounterValue counters[EVENT_CATEGORY_COUNT];
    for (uint8_t c = 1; c <= categories; ++c) {
      const CounterValue now = u.counters[c - 1];
      counters[c - 1] = u.number % reset == 0 ? now + 3 : now - (u.number * c) % 7;
    }
    writer.add(u.number, u.number % other == 0 ? "Someone Else" : u.name, counters);
  }
  std::string error;
  ASSERT_TRUE(writer.commit(CivilDate{2026, 12, 1}, 0, error)) << error;
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A month's snapshot file, its current snapshot and the previous one, each
// read anew for every scan.
class Snapshots {
 public:
  explicit Snapshots(const std::string& path)
      : file_(open_snapshot_file(path, PeriodKind::kMonth)) {
    EXPECT_EQ(file_.state, SnapshotFile::State::kSound);
    since_ = std::make_unique<SnapshotReader>(file_.file, file_.current, file_.categories);
    start_ = std::make_unique<SnapshotReader>(file_.file, file_.previous, file_.categories);
  }
  void into(SettingsScan& scan) {
    PeriodSource& source = scan.sources[static_cast<int>(PeriodKind::kMonth)];
    source.used = true;
    source.since = source.last_end = since_.get();  // the same period's snapshot, as a run has it
    source.last_start = start_.get();
  }
  SnapshotReader& since() { return *since_; }
  SnapshotReader& start() { return *start_; }

 private:
  SnapshotFile file_;
  std::unique_ptr<SnapshotReader> since_, start_;
};

SettingsScan period_lists() {
  SettingsScan scan;
  scan.rules = {rule(89), rule(30, {"SYSOP"})};
  scan.bulletins = {list(1, 0, 25, {PeriodKind::kMonth, false}),
                    list(1, 0, 25, {PeriodKind::kMonth, true}),
                    list(5, 1, 100, {PeriodKind::kMonth, false}),
                    list(4, 1, 11, {PeriodKind::kMonth, true}), list(2, 0, 10)};
  return scan;
}

TEST(SettingsScanParts, PeriodListsGrowAlikeWithEachPartReadingTheSnapshotsFromItsFirstUser) {
  user_file_test::ScratchDir dir;
  for (UserFormat format : {UserFormat::kUserDat, UserFormat::kUserTab}) {
    const std::string path = dir.file("users");
    // Users enough for several entries of each snapshot's index.
    ASSERT_TRUE(board::write_random_users(path, 3 * SNAPSHOT_INDEX_STEP + 700, 9, format));
    const std::vector<Seen> users = users_of(path, 6);
    write_snapshot(dir.file("last.snp"), users, 6, 5, 17, 3);
    write_snapshot(dir.file("month.snp"), users, 6, 7, 11, 13, dir.file("last.snp"));
    auto scan_in = [&](int parts) {
      Snapshots snapshots(dir.file("month.snp"));
      SettingsScan scan = period_lists();
      snapshots.into(scan);
      Found found = scan_file(path, std::move(scan), parts);
      EXPECT_TRUE(snapshots.since().finish()) << snapshots.since().damage();
      EXPECT_TRUE(snapshots.start().finish()) << snapshots.start().damage();
      return found;
    };
    const Found whole = scan_in(1);
    // Growth was found: the lists are not vacant.
    for (const std::string& l : whole.lists) EXPECT_NE(l.find('/'), std::string::npos) << l;
    for (int parts : {2, 5, 16}) {
      EXPECT_EQ(scan_in(parts), whole)
          << "format " << static_cast<int>(format) << " parts " << parts;
    }
  }
}

// The first run of a month: the snapshot it takes, last month's kept
// before it, is the same file byte for byte whether one reader or several
// parts read the users, and so are its lists.
TEST(SettingsScanParts, ASnapshotTakenInPartsIsTheFileOneReaderWrites) {
  user_file_test::ScratchDir dir;
  for (UserFormat format : {UserFormat::kUserDat, UserFormat::kUserTab}) {
    const std::string path = dir.file("users");
    ASSERT_TRUE(board::write_random_users(path, 3 * SNAPSHOT_INDEX_STEP + 900, 12, format));
    const uint8_t categories = format == UserFormat::kUserTab ? EVENT_CATEGORY_COUNT : 6;
    write_snapshot(dir.file("last.snp"), users_of(path, categories), categories, 5, 17, 3);
    std::vector<uint8_t> kept;
    for (uint8_t c = 1; c <= categories; ++c) kept.push_back(c);
    auto first_run = [&](int parts, const std::string& name) {
      SnapshotWriter writer(dir.file(name), PeriodKind::kMonth, kept);
      SnapshotFile last = open_snapshot_file(dir.file("last.snp"), PeriodKind::kMonth);
      EXPECT_TRUE(writer.copy_previous(last.file, last.current));
      SnapshotReader previous(last.file, last.current, last.categories);
      SettingsScan scan = period_lists();
      scan.snapshot_categories = kept;
      PeriodSource& source = scan.sources[static_cast<int>(PeriodKind::kMonth)];
      source.used = true;
      source.writer = &writer;
      source.last_start = &previous;
      source.last_end_is_now = true;
      Found found = scan_file(path, std::move(scan), parts);
      std::string error;
      EXPECT_TRUE(writer.commit(CivilDate{2027, 1, 1}, 1000, error)) << error;
      return found;
    };
    const Found whole = first_run(1, "whole.snp");
    const std::string bytes = read_bytes(dir.file("whole.snp"));
    ASSERT_GT(bytes.size(), 3 * SNAPSHOT_INDEX_STEP * 10);
    for (int parts : {2, 7}) {
      SCOPED_TRACE(testing::Message()
                   << "format " << static_cast<int>(format) << ", " << parts << " parts");
      EXPECT_EQ(first_run(parts, "parts.snp"), whole);
      EXPECT_TRUE(read_bytes(dir.file("parts.snp")) == bytes);
      // No file of a part is left beside it.
      size_t files = 0;
      for (const auto& entry : std::filesystem::directory_iterator(dir.file(""))) {
        files += entry.path().filename().string().find(".snp") != std::string::npos ||
                 entry.path().filename().string()[0] == '.';
      }
      EXPECT_EQ(files, 3u);  // last, whole and parts
    }
  }
}

TEST(SettingsScanParts, DamageOfASnapshotIsFoundWhateverPartReadsIt) {
  user_file_test::ScratchDir dir;
  const std::string path = dir.file("USER.DAT");
  ASSERT_TRUE(board::write_random_users(path, 2000, 5));
  const std::vector<Seen> users = users_of(path, 6);
  write_snapshot(dir.file("last.snp"), users, 6, 5, 17, 3);
  const std::string sound = dir.file("sound.snp");
  write_snapshot(sound, users, 6, 7, 11, 13, dir.file("last.snp"));
  const std::string bytes = read_bytes(sound);
  const struct {
    const char* what;
    size_t at;        // from the file's end, within the records
    std::string put;  // over the bytes there
  } cases[] = {
      {"a counter that never ends", 20000, std::string(12, '\xff')},
      {"a byte changed", 9000, "\x7f"},
  };
  for (const auto& c : cases) {
    std::string damaged = bytes;
    damaged.replace(damaged.size() - SNAPSHOT_TRAILER_LENGTH - c.at, c.put.size(), c.put);
    dir.write("month.snp", damaged);
    for (int parts : {1, 4}) {
      Snapshots snapshots(dir.file("month.snp"));
      SettingsScan scan = period_lists();
      snapshots.into(scan);
      scan_file(path, std::move(scan), parts);
      EXPECT_FALSE(snapshots.since().finish()) << c.what << ", parts " << parts;
      EXPECT_TRUE(snapshots.start().finish()) << c.what << ", parts " << parts;
    }
  }
}

TEST(SettingsScanParts, AReadErrorInAnyPartIsTheScansError) {
  user_file_test::ScratchDir dir;
  const std::string path = dir.file("user.tab");
  ASSERT_TRUE(board::write_random_users(path, 3000, 2, UserFormat::kUserTab));
  host::File file = host::open_for_reading(path);
  // The look at the head, then the parts' reads, some of which fail.
  for (long failing : {1, 5, 9}) {
    support::FailingReader reader(file, {.failing_read_at = failing, .error = EIO});
    SettingsScan scan = all_time_lists(UserFormat::kUserTab);
    scan.limits.parts_most = 4;
    scan.limits.part_records_least = 1;
    EXPECT_EQ(scan_for_settings(reader, scan), EIO) << failing;
  }
}

}  // namespace
