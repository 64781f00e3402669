// The periods of a bulletin's list (all time, or the growth since a day's,
// week's, month's or year's start, or over the whole one before) and the
// calendar reckoning of their starts, in local time.
#ifndef VOSTREL_EVENT_PERIOD_H_
#define VOSTREL_EVENT_PERIOD_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "host/clock.h"

enum class PeriodKind : uint8_t { kAll = 0, kDay = 1, kWeek = 2, kMonth = 3, kYear = 4 };
constexpr int PERIOD_KIND_COUNT = 5;

struct Period {
  PeriodKind kind = PeriodKind::kAll;
  bool last = false;  // the whole period before the current one
  bool operator==(const Period&) const = default;
};

// "all", "day" ... "year", "last day" ... "last year" (any case, any blanks
// between the words); false for anything else.
bool parse_period(std::string_view text, Period& period);
// The words parse_period reads, as "last month".
std::string period_words(Period period);
// "day", "week", "month", "year"; "all" for kAll.
const char* period_kind_word(PeriodKind kind);

struct CivilDate {
  int year = 1970, month = 1, day = 1;
  bool operator==(const CivilDate&) const = default;
};

// Days since 1970-01-01 and back, in the proleptic Gregorian calendar.
int64_t days_from_civil(CivilDate date);
CivilDate civil_from_days(int64_t days);

// The first day of the period of `kind` (not kAll) that holds `date`: the
// day itself, its week's Monday, the first of its month or of its year.
CivilDate period_start(PeriodKind kind, CivilDate date);
// The first day of the period just before the one starting on `start`.
CivilDate previous_period_start(PeriodKind kind, CivilDate start);

// YYYYMMDD as a number (0 stands for no date in the snapshot file), and back.
uint32_t date_number(CivilDate date);
CivilDate date_of_number(uint32_t number);
// YYYY-MM-DD.
std::string iso_date(CivilDate date);

// The time of the run, which the tests set: the calendar seconds and the
// local time they show.
class EventClock {
 public:
  virtual ~EventClock() = default;
  virtual int64_t now_seconds() = 0;
  virtual host::LocalTime local(int64_t seconds) = 0;
};
// The machine's own clock and time zone.
EventClock& system_event_clock();

// YYYY-MM-DDThh:mm:ss+hh:mm.
std::string iso_time(const host::LocalTime& time);

#endif  // VOSTREL_EVENT_PERIOD_H_
