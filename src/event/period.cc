/*
 * Reads and writes the period words of the settings and reckons where periods start. The date work
 * goes through day counts: days_from_civil and civil_from_days are inverses, and the week start
 * and the previous period are found by plain subtraction between them. The rest formats dates and
 * times, and supplies the clock that reads the host.
 */
#include "event/period.h"

#include <cstdio>

#include "base/text_fields.h"

namespace {

// Indexed by the value of PeriodKind, so the order must follow the enum.
constexpr const char* KIND_WORDS[PERIOD_KIND_COUNT] = {"all", "day", "week", "month", "year"};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

class SystemEventClock : public EventClock {
 public:
  int64_t now_seconds() override { return host::clock().calendar_seconds(); }
  host::LocalTime local(int64_t seconds) override { return host::local_time(seconds); }
};

}  // namespace

bool parse_period(std::string_view text, Period& period) {
  // Words split on blanks.
  std::string_view words[3];
  size_t count = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    if (i == start) break;
    // The array holds three words; a fourth is refused before it could be stored past the end.
    if (count == 3) return false;
    words[count++] = text.substr(start, i - start);
  }
  bool last = count == 2 && equal_ignoring_case(words[0], "last");
  // Either one word, or two of which the first is "last". The kind is then the last word in both
  // cases.
  if (count != 1 && !last) return false;
  std::string_view kind = words[count - 1];
  for (int k = 0; k < PERIOD_KIND_COUNT; ++k) {
    if (!equal_ignoring_case(kind, KIND_WORDS[k])) continue;
    if (last && k == 0) return false;  // "last all" is nothing
    period.kind = static_cast<PeriodKind>(k);
    period.last = last;
    return true;
  }
  return false;
}

const char* period_kind_word(PeriodKind kind) { return KIND_WORDS[static_cast<int>(kind)]; }

std::string period_words(Period period) {
  std::string words = period.last ? "last " : "";
  return words + period_kind_word(period.kind);
}

// The civil-calendar conversions of Howard Hinnant's public-domain
// algorithms: eras of 400 years, each of 146097 days.
int64_t days_from_civil(CivilDate date) {
  // The year is counted from March, which puts a leap day at its end; January and February belong
  // to the year before.
  int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = (date.month + 9) % 12;
  // (153 * mp + 2) / 5 is the number of days before month mp, with March as 0: 0, 31, 61, 92 and
  // so on.
  int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(int64_t days) {
  days += 719468;
  // Division truncates toward zero, so negative counts are shifted first to round down; doe then
  // stays within 0 to 146096.
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t doe = days - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  CivilDate date;
  date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = static_cast<int>(yoe + era * 400 + (date.month <= 2 ? 1 : 0));
  return date;
}

CivilDate period_start(PeriodKind kind, CivilDate date) {
  switch (kind) {
    case PeriodKind::kWeek: {
      // The second + 7 and % 7 keep days before 1970 within 0 to 6: day -4, a Sunday, gives -1,
      // then 6.
      int64_t days = days_from_civil(date);
      // 1970-01-01 was a Thursday: three days after a Monday.
      int64_t since_monday = ((days + 3) % 7 + 7) % 7;
      return civil_from_days(days - since_monday);
    }
    case PeriodKind::kMonth:
      return {date.year, date.month, 1};
    case PeriodKind::kYear:
      return {date.year, 1, 1};
    default:
      return date;
  }
}

CivilDate previous_period_start(PeriodKind kind, CivilDate start) {
  // The day before a period's first day lies in the previous period, so `start` must be such a
  // first day.
  return period_start(kind, civil_from_days(days_from_civil(start) - 1));
}

uint32_t date_number(CivilDate date) {
  if (date.year < 1 || date.year > 9999) return 0;
  return static_cast<uint32_t>(date.year * 10000 + date.month * 100 + date.day);
}

CivilDate date_of_number(uint32_t number) {
  return {static_cast<int>(number / 10000), static_cast<int>(number / 100 % 100),
          static_cast<int>(number % 100)};
}

std::string iso_date(CivilDate date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::string iso_time(const host::LocalTime& time) {
  int32_t offset = time.utc_offset_seconds;
  char sign = offset < 0 ? '-' : '+';
  // The sign is already taken, so -34200 prints as -09:30 and the minutes carry no second minus.
  if (offset < 0) offset = -offset;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", time.year,
                time.month, time.day, time.hour, time.minute, time.second, sign,
                static_cast<int>(offset / 3600), static_cast<int>(offset / 60 % 60));
  return text;
}

EventClock& system_event_clock() {
  static SystemEventClock clock;
  return clock;
}
