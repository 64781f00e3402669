/*
 * Checks that CounterSum gives the same clamped total for every order of a case's values, and for
 * every split of them into two sums that are then joined. Expected totals are the exact sums held
 * to the 64-bit range: MAX + MAX + MIN is MAX - 1.
 */
#include "event/counter_sum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr CounterValue MAX = std::numeric_limits<CounterValue>::max();
constexpr CounterValue MIN = std::numeric_limits<CounterValue>::min();

TEST(CounterSum, IsTheWholeSumHeldAtTheLimitsInAnyOrderAndAnyCut) {
  const struct {
    std::vector<CounterValue> values;
    CounterValue sum;
  } cases[] = {
      {{}, 0},
      {{5, -7, 12}, 10},
      {{MAX, 1}, MAX},
      {{MAX, 1, -1}, MAX},  // past the limit and back: the true sum
      {{MAX, MAX, MIN}, MAX - 1},
      {{MIN, -1}, MIN},
      {{MIN, -1, 1}, MIN},
      {{MIN, MIN, MAX, MAX}, -2},
      {{MIN, 5}, MIN + 5},
      {{-1, -1}, -2},
      {{MAX, MAX, MAX, MAX}, MAX},
      {{MIN, MIN, MIN, 3}, MIN},
  };
  for (const auto& c : cases) {
    std::vector<CounterValue> values = c.values;
    // next_permutation stops after the highest order, so starting from the sorted one is what
    // reaches them all.
    std::sort(values.begin(), values.end());
    // The body runs once even for the empty list, which checks that a fresh sum is 0.
    do {
      CounterSum one;
      for (CounterValue v : values) one.add(v);
      EXPECT_EQ(one.value(), c.sum) << testing::PrintToString(values);
      // Every cut in two, added as two sums.
      for (size_t cut = 0; cut <= values.size(); ++cut) {
        // Cuts at 0 and at the full size leave one side empty, so joining with an empty sum is
        // covered too.
        CounterSum first, second;
        for (size_t i = 0; i < values.size(); ++i) (i < cut ? first : second).add(values[i]);
        first.add(second);
        EXPECT_EQ(first.value(), c.sum) << testing::PrintToString(values) << " cut " << cut;
      }
    } while (std::next_permutation(values.begin(), values.end()));
  }
}

}  // namespace
