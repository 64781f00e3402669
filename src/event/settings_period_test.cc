// The period lists across their boundaries under a clock the test sets:
// growth since the period's first run, the last period's growth from the
// two snapshots, a reused record number, a reset counter, a new user, and
// damaged snapshots set aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/records.h"
#include "event/event_run.h"
#include "event/period.h"
#include "event/snapshot_file.h"
#include "support/failing_reader.h"
#include "support/program_state.h"

namespace {

// Local time one hour east of UTC; the test moves it.
class TestClock : public EventClock {
 public:
  static constexpr int32_t OFFSET = 3600;
  void set(CivilDate date, int hour, int minute) {
    seconds_ = (days_from_civil(date) * 86400 + hour * 3600 + minute * 60) - OFFSET;
  }
  int64_t now_seconds() override { return seconds_; }
  host::LocalTime local(int64_t seconds) override {
    int64_t local = seconds + OFFSET;
    int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    int64_t in_day = local - days * 86400;
    CivilDate date = civil_from_days(days);
    host::LocalTime t;
    t.year = date.year;
    t.month = date.month;
    t.day = date.day;
    t.hour = static_cast<int>(in_day / 3600);
    t.minute = static_cast<int>(in_day / 60 % 60);
    t.second = static_cast<int>(in_day % 60);
    t.utc_offset_seconds = OFFSET;
    return t;
  }

 private:
  int64_t seconds_ = 0;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct Row {
  const char* name;
  const char* posts;
};

class PeriodLists : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state();
    char pattern[] = "/tmp/periodXXXXXX";
    dir = ::mkdtemp(pattern);
    write_file(dir + "/TITLES.TXT",
               "Top Posters\r\n\r\n\r\n\r\n\r\n\r\n\x01h\r\n\x01y\r\n\x01w\r\n");
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    reset_program_state();
  }

  void users(const std::vector<Row>& rows) {
    std::vector<board::User> table;
    for (const Row& r : rows) table.push_back(board::make_user(r.name, "10", r.posts));
    write_file(dir + "/user.tab", board::user_tab_file(table));
  }

  void settings(const std::string& kind) {
    write_file(dir + "/v.ini",
               "user_file = user.tab\nrenditions = json\nplaces = 6\n"
               "[this]\ncategory = posts\nout = this\nperiod = " +
                   kind + "\n[last]\ncategory = posts\nout = last\nperiod = last " + kind + "\n");
  }

  int run() {
    std::string settings_path = dir + "/v.ini";
    std::vector<std::string> args = {"vostrel-event", "--quiet", "--settings", settings_path};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStderr();
    int code = vostrel_event_main(static_cast<int>(argv.size()), argv.data(), clock);
    err = testing::internal::GetCapturedStderr();
    return code;
  }

  // "name value" of each placed entry of OUTBASE.JSON, and its period start.
  std::vector<std::string> placed(const std::string& base) {
    std::vector<std::string> out;
    std::istringstream json(read_file(dir + "/" + base + ".JSON"));
    std::string line;
    while (std::getline(json, line)) {
      size_t name = line.find("\"name\": \"");
      if (line.find("\"period_start\"") != std::string::npos) {
        out.push_back(line.substr(line.find(':') + 2));
      }
      if (name == std::string::npos) continue;
      size_t end = line.find('"', name + 9);
      size_t value = line.find("\"value\": ") + 9;
      out.push_back(line.substr(name + 9, end - name - 9) + " " +
                    line.substr(value, line.find('}', value) - value));
    }
    return out;
  }

  std::string dir;
  std::string err;
  TestClock clock;
};

using Lines = std::vector<std::string>;

struct Boundary {
  const char* kind;
  CivilDate first;  // first run, and the rest of that period
  CivilDate same;
  CivilDate next;            // the period after
  CivilDate later;           // two periods on: no previous snapshot of the period before
  const char* before_start;  // of the period before the first
  const char* first_start;
  const char* next_start;
};

TEST_F(PeriodLists, EveryKindAcrossItsBoundary) {
  const Boundary boundaries[] = {
      {"day",
       {2027, 1, 15},
       {2027, 1, 15},
       {2027, 1, 16},
       {2027, 1, 18},
       "2027-01-14",
       "2027-01-15",
       "2027-01-16"},
      // Wednesday to Sunday, then Monday.
      {"week",
       {2027, 1, 13},
       {2027, 1, 17},
       {2027, 1, 18},
       {2027, 2, 1},
       "2027-01-04",
       "2027-01-11",
       "2027-01-18"},
      {"month",
       {2027, 1, 15},
       {2027, 1, 31},
       {2027, 2, 1},
       {2027, 4, 2},
       "2026-12-01",
       "2027-01-01",
       "2027-02-01"},
      {"year",
       {2027, 3, 1},
       {2027, 12, 31},
       {2028, 1, 1},
       {2030, 6, 1},
       "2026-01-01",
       "2027-01-01",
       "2028-01-01"},
  };
  for (const Boundary& b : boundaries) {
    SCOPED_TRACE(b.kind);
    settings(b.kind);
    users({{"Ann", "50"}, {"Ben", "70"}, {"Cat", "40"}, {"Dan", "30"}});
    // The first run takes the snapshot: nothing has grown, nothing is known
    // of the period before.
    clock.set(b.first, 0, 30);
    ASSERT_EQ(run(), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(placed("this"), (Lines{std::string("\"") + b.first_start + "\","}));
    EXPECT_EQ(placed("last"), (Lines{std::string("\"") + b.before_start + "\","}));
    // Later in the period: Ann grew by 30, Ben by 5; Cat's record is now
    // Zed's (counts whole), Dan's counter was reset (counts whole), and Eve
    // is new.
    users({{"Ann", "80"}, {"Ben", "75"}, {"Zed", "40"}, {"Dan", "10"}, {"Eve", "3"}});
    clock.set(b.same, 23, 59);
    ASSERT_EQ(run(), 0) << err;
    EXPECT_EQ(placed("this"), (Lines{std::string("\"") + b.first_start + "\",", "Zed 40", "Ann 30",
                                     "Dan 10", "Ben 5", "Eve 3"}));
    // The next period's first run: its own list starts empty; the last
    // period's is the growth over the whole of it, from the snapshots.
    users({{"Ann", "81"}, {"Ben", "75"}, {"Zed", "40"}, {"Dan", "10"}, {"Eve", "3"}});
    clock.set(b.next, 0, 5);
    ASSERT_EQ(run(), 0) << err;
    EXPECT_EQ(placed("this"), (Lines{std::string("\"") + b.next_start + "\","}));
    const Lines last = {
        std::string("\"") + b.first_start + "\",", "Zed 40", "Ann 31", "Dan 10", "Ben 5", "Eve 3"};
    EXPECT_EQ(placed("last"), last);
    // Still that period: the last period's list stands, whatever grows now.
    users({{"Ann", "90"}, {"Ben", "76"}, {"Zed", "40"}, {"Dan", "10"}, {"Eve", "3"}});
    clock.set(b.next, 12, 0);
    ASSERT_EQ(run(), 0) << err;
    EXPECT_EQ(placed("last"), last);
    EXPECT_EQ(placed("this"), (Lines{std::string("\"") + b.next_start + "\",", "Ann 9", "Ben 1"}));
    // A run after a period with no run: no snapshot of the period just
    // before, so the last period's list is all vacant.
    clock.set(b.later, 9, 0);
    ASSERT_EQ(run(), 0) << err;
    EXPECT_EQ(placed("last").size(), 1u);
    EXPECT_EQ(placed("this").size(), 1u);
  }
}

TEST_F(PeriodLists, ADamagedSnapshotIsSetAsideAndThePeriodStartsAnew) {
  settings("month");
  users({{"Ann", "50"}, {"Ben", "70"}});
  clock.set({2027, 1, 10}, 8, 0);
  ASSERT_EQ(run(), 0) << err;
  const std::string snapshot = dir + "/vostrel-month.snp";
  const std::string sound = read_file(snapshot);
  const struct {
    const char* what;
    size_t offset;  // of the byte changed
  } damages[] = {
      {"a counter of a record", SNAPSHOT_HEADER_LENGTH + 9},
      {"the magic word", 0},
      {"a trailer's record count", sound.size() - SNAPSHOT_TRAILER_LENGTH + 16},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    std::string bytes = sound;
    bytes[d.offset] = static_cast<char>(bytes[d.offset] ^ 0x10);
    write_file(snapshot, bytes);
    std::filesystem::remove(snapshot + ".bad");
    users({{"Ann", "60"}, {"Ben", "90"}});
    clock.set({2027, 1, 20}, 8, 0);
    EXPECT_EQ(run(), 1);
    EXPECT_NE(err.find("vostrel-event: " + snapshot + ": damaged snapshot ("), std::string::npos)
        << err;
    EXPECT_NE(err.find("; set aside as " + snapshot + ".bad"), std::string::npos) << err;
    EXPECT_EQ(read_file(snapshot + ".bad"), bytes);
    // This run's lists start anew: nothing has grown since this run.
    EXPECT_EQ(placed("this"), (Lines{"\"2027-01-01\","}));
    // And the next run in the month ranks the growth since that run.
    users({{"Ann", "61"}, {"Ben", "95"}});
    clock.set({2027, 1, 21}, 8, 0);
    EXPECT_EQ(run(), 0) << err;
    EXPECT_EQ(placed("this"), (Lines{"\"2027-01-01\",", "Ben 5", "Ann 1"}));
    write_file(snapshot, sound);
  }
}

TEST_F(PeriodLists, ASnapshotThatCannotBeReadIsLeftWhereItIs) {
  settings("week");
  users({{"Ann", "50"}});
  // A directory in the file's place: not opened as a file.
  const std::string snapshot = dir + "/vostrel-week.snp";
  std::filesystem::create_directory(snapshot);
  clock.set({2027, 1, 10}, 8, 0);
  EXPECT_EQ(run(), 1);
  EXPECT_NE(err.find("vostrel-event: " + snapshot + ": cannot open: "), std::string::npos) << err;
  EXPECT_NE(err.find("; its lists are vacant in this run"), std::string::npos) << err;
  EXPECT_TRUE(std::filesystem::is_directory(snapshot));
  EXPECT_FALSE(std::filesystem::exists(snapshot + ".bad"));
  EXPECT_EQ(placed("this"), (Lines{"\"2027-01-04\","}));
}

// A read of the user file that fails part way: no bulletin, and the
// snapshot begun for the new period is not put in place.
TEST_F(PeriodLists, AReadErrorPartWayWritesNeitherBulletinsNorASnapshot) {
  settings("month");
  std::vector<Row> rows(600, Row{"Ann", "5"});  // three blocks of 256 records
  users(rows);
  clock.set({2027, 1, 10}, 8, 0);
  ASSERT_EQ(run(), 0) << err;
  const std::string snapshot = read_file(dir + "/vostrel-month.snp");
  const std::string bulletin = read_file(dir + "/this.ASC");
  clock.set({2027, 2, 10}, 8, 0);  // a new period: a new snapshot would be taken
  {
    support::ReadFaults faults;
    faults.failing_read = 1;
    support::ScanReadFaults in_place(faults);
    EXPECT_EQ(run(), 1);
  }
  EXPECT_NE(err.find("user.tab: cannot read: Input/output error; no bulletin written"),
            std::string::npos)
      << err;
  EXPECT_EQ(read_file(dir + "/vostrel-month.snp"), snapshot);
  EXPECT_EQ(read_file(dir + "/this.ASC"), bulletin);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left,
            (std::vector<std::string>{"TITLES.TXT", "last.ASC", "last.JSON", "this.ASC",
                                      "this.JSON", "user.tab", "v.ini", "vostrel-month.snp"}));
}

}  // namespace
