// Lists of 1 to PLACES_MAX places fed runs of equal values, against the
// selection rule written out as one scan per place: the weakest run kept
// as a ring must give the same places, whatever mix of ties, held names and
// stronger records comes after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ranking/leader_scan.h"

namespace {

struct User {
  std::string name;
  std::string counter;
  CounterValue value;
};

// The user placed at each of `places` places, by index, or -1 for an empty
// place: the latest user of the largest value (0 or more) among those whose
// names hold no place before.
std::vector<int> placed_by_scans(const std::vector<User>& users, int places) {
  std::vector<int> placed;
  for (int k = 0; k < places; ++k) {
    int entry = -1;
    CounterValue entry_value = 0;
    for (int i = 0; i < static_cast<int>(users.size()); ++i) {
      if (users[i].value < entry_value) continue;
      bool held = false;
      for (int p : placed) held = held || (p >= 0 && users[p].name == users[i].name);
      if (held) continue;
      entry = i;
      entry_value = users[i].value;
    }
    placed.push_back(entry);
  }
  return placed;
}

struct Case {
  int places;
  int names;      // distinct names drawn from
  int spread;     // values 0 to spread - 1: 1 makes every record tie
  int strong_in;  // one record in this many gets a value above the spread
};
const Case kCases[] = {
    {1, 5, 1, 0},     {2, 40, 1, 0},   {3, 10, 2, 30},    {10, 200, 1, 50}, {25, 30, 1, 0},
    {25, 400, 2, 20}, {25, 26, 3, 10}, {100, 150, 1, 40}, {100, 500, 2, 0}, {11, 12, 1, 5},
};

using Pick = std::function<int(int)>;

std::vector<User> random_users(const Case& c, const Pick& pick) {
  std::vector<User> users;
  int count = 1 + pick(4 * c.places + 200);
  for (int i = 0; i < count; ++i) {
    CounterValue value = pick(c.spread);
    if (c.strong_in != 0 && pick(c.strong_in) == 0) value = c.spread + pick(5);
    if (pick(40) == 0) value = -1;
    users.push_back({"n" + std::to_string(pick(c.names)), std::to_string(i), value});
  }
  return users;
}

// Users `begin` to `end` - 1, user i as record i + 1.
void consider_users(LeaderScan& scan, const std::vector<User>& users, size_t begin, size_t end) {
  for (size_t i = begin; i < end; ++i) {
    scan.consider(users[i].name, users[i].counter, users[i].value, static_cast<uint32_t>(i + 1));
  }
}

void expect_scans_places(const LeaderScan& scan, const std::vector<User>& users, int places) {
  const std::vector<int> want = placed_by_scans(users, places);
  for (int k = 1; k <= places; ++k) {
    if (want[k - 1] < 0) {
      ASSERT_LT(scan.count(), k);
      break;
    }
    ASSERT_GE(scan.count(), k);
    const LeaderCandidate& got = scan.place(k);
    ASSERT_EQ(got.user_number, static_cast<uint32_t>(want[k - 1] + 1)) << "place " << k;
    EXPECT_EQ(got.name_text(), users[want[k - 1]].name);
    EXPECT_EQ(got.counter_text(), users[want[k - 1]].counter);
  }
}

TEST(LeaderScanTies, RingOfTheWeakestRunGivesTheScansPlaces) {
  std::mt19937 random(22);
  Pick pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  for (const Case& c : kCases) {
    for (int round = 0; round < 40; ++round) {
      const std::vector<User> users = random_users(c, pick);
      LeaderScan scan(c.places);
      consider_users(scan, users, 0, users.size());
      SCOPED_TRACE(testing::Message()
                   << c.places << " places, " << c.names << " names, round " << round);
      expect_scans_places(scan, users, c.places);
    }
  }
}

// The users cut into parts, each part's places found on their own and then
// taken in file order: the places of one scan of them all, where a name
// holds places in several parts and ties run across the cuts.
TEST(LeaderScanTies, PartsTakenInTurnGiveTheScansPlaces) {
  std::mt19937 random(23);
  Pick pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  for (const Case& c : kCases) {
    for (int round = 0; round < 40; ++round) {
      const std::vector<User> users = random_users(c, pick);
      std::vector<size_t> cuts = {0, users.size()};
      for (int k = pick(5); k > 0; --k) cuts.push_back(static_cast<size_t>(pick(users.size() + 1)));
      std::sort(cuts.begin(), cuts.end());
      LeaderScan whole(c.places);
      for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        LeaderScan part(c.places);
        consider_users(part, users, cuts[k], cuts[k + 1]);
        whole.take_later(part);
      }
      SCOPED_TRACE(testing::Message() << c.places << " places, " << c.names << " names, "
                                      << cuts.size() - 1 << " parts, round " << round);
      expect_scans_places(whole, users, c.places);
    }
  }
}

TEST(LeaderScanTies, PlacesReadBetweenTiesFollowTheRing) {
  // Three places held by A 5, B 0, C 0; each new name at 0 takes the last
  // place and stands first among the zeros, read after every step.
  LeaderScan scan(3);
  uint32_t n = 0;
  scan.consider("B", "0", 0, ++n);
  scan.consider("A", "5", 5, ++n);
  scan.consider("C", "0", 0, ++n);
  const char* want[][3] = {{"A", "D", "C"}, {"A", "E", "D"}, {"A", "F", "E"}};
  const char* next[] = {"D", "E", "F"};
  for (int step = 0; step < 3; ++step) {
    scan.consider(next[step], "0", 0, ++n);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(scan.place(k).name_text(), want[step][k - 1]);
  }
  // A held name's tie lifts it to the top of the zeros; a stronger record
  // then enters above them.
  scan.consider("E", "0", 0, ++n);
  EXPECT_EQ(scan.place(2).name_text(), "E");
  EXPECT_EQ(scan.place(3).name_text(), "F");
  scan.consider("G", "7", 7, ++n);
  EXPECT_EQ(scan.place(1).name_text(), "G");
  EXPECT_EQ(scan.place(2).name_text(), "A");
  EXPECT_EQ(scan.place(3).name_text(), "E");
}

}  // namespace
