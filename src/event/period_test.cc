// The calendar reckoning of the periods: days and dates both ways across
// leap years, Mondays, the period before, and the ISO texts.
#include "event/period.h"

#include <gtest/gtest.h>

namespace {

TEST(Period, DaysAndDatesAgreeAcrossLeapYears) {
  // 1900 was no leap year, 2000 was, 2100 will not be.
  CivilDate previous = civil_from_days(days_from_civil({1899, 12, 31}));
  EXPECT_EQ(previous, (CivilDate{1899, 12, 31}));
  // Walks each day of the range in turn, so the round trip covers the century years as well as the
  // ordinary leap years.
  for (int64_t d = days_from_civil({1900, 1, 1}); d <= days_from_civil({2101, 1, 1}); ++d) {
    CivilDate date = civil_from_days(d);
    ASSERT_EQ(days_from_civil(date), d);
    // The round trip alone would pass if both functions shared an error, so each date must also
    // follow the one before: the next day number, or the first of a month.
    ASSERT_TRUE(previous.day + 1 == date.day || date.day == 1) << iso_date(date);
    previous = date;
  }
  EXPECT_EQ(days_from_civil({1970, 1, 1}), 0);
  // Two days apart, because 29 February 2000 lies between; in 1900 and 2100 the same dates are one
  // day apart.
  EXPECT_EQ(days_from_civil({2000, 3, 1}) - days_from_civil({2000, 2, 28}), 2);
  EXPECT_EQ(days_from_civil({1900, 3, 1}) - days_from_civil({1900, 2, 28}), 1);
  EXPECT_EQ(days_from_civil({2100, 3, 1}) - days_from_civil({2100, 2, 28}), 1);
}

TEST(Period, StartsAndThePeriodBefore) {
  const struct {
    PeriodKind kind;
    CivilDate date, start, before;
  } cases[] = {
      {PeriodKind::kDay, {2028, 3, 1}, {2028, 3, 1}, {2028, 2, 29}},
      // 2027-01-01 is a Friday; its week began on Monday 2026-12-28.
      {PeriodKind::kWeek, {2027, 1, 1}, {2026, 12, 28}, {2026, 12, 21}},
      {PeriodKind::kWeek, {2027, 1, 4}, {2027, 1, 4}, {2026, 12, 28}},
      {PeriodKind::kWeek, {2027, 1, 10}, {2027, 1, 4}, {2026, 12, 28}},
      {PeriodKind::kMonth, {2028, 3, 31}, {2028, 3, 1}, {2028, 2, 1}},
      {PeriodKind::kMonth, {2027, 1, 1}, {2027, 1, 1}, {2026, 12, 1}},
      {PeriodKind::kYear, {2027, 12, 31}, {2027, 1, 1}, {2026, 1, 1}},
  };
  for (const auto& c : cases) {
    // The computed start is fed to previous_period_start, as that function expects a first day and
    // not just any date of the period.
    CivilDate start = period_start(c.kind, c.date);
    EXPECT_EQ(start, c.start) << period_kind_word(c.kind) << " " << iso_date(c.date);
    EXPECT_EQ(previous_period_start(c.kind, start), c.before) << period_kind_word(c.kind);
  }
}

TEST(Period, TheIsoTextsOfADateAndATime) {
  EXPECT_EQ(iso_date({2027, 1, 2}), "2027-01-02");
  host::LocalTime t;
  t.year = 2027;
  t.month = 7;
  t.day = 9;
  t.hour = 4;
  t.minute = 5;
  t.second = 6;
  // An offset of -34200 seconds checks both the minus sign and the half hour; 3600 below checks
  // the plus sign and the leading zero.
  t.utc_offset_seconds = -(9 * 3600 + 30 * 60);
  EXPECT_EQ(iso_time(t), "2027-07-09T04:05:06-09:30");
  t.utc_offset_seconds = 3600;
  EXPECT_EQ(iso_time(t), "2027-07-09T04:05:06+01:00");
  EXPECT_EQ(date_number({2027, 1, 2}), 20270102u);
  EXPECT_EQ(date_of_number(20270102u), (CivilDate{2027, 1, 2}));
}

}  // namespace
