// OUTBASE.JSON: a bulletin as data for a web page, in UTF-8.
//
//   {"title": "Top Posters", "category": "posts", "unit": "Posts",
//    "period": "month", "period_start": "2027-01-01",
//    "run_time": "2027-01-20T04:00:00+01:00", "eligible_users": 812,
//    "total": 40213,
//    "places": [{"place": 1, "name": "Ann", "value": 320}, ...,
//               {"place": 25, "name": null, "value": null}]}
//
// period_start is null for an all-time list; total is there only when the
// bulletin has a totals line. Values are whole numbers of up to 19 digits.
#ifndef VOSTREL_EVENT_JSON_BULLETIN_H_
#define VOSTREL_EVENT_JSON_BULLETIN_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ranking/counter_value.h"

struct JsonPlace {
  bool vacant = true;
  std::string name;  // CP437, as the user file holds it
  CounterValue value = 0;
};

struct JsonBulletin {
  std::string title;  // with its Ctrl-A codes, which are left out
  std::string category;
  std::string unit;
  std::string period;
  std::string period_start;  // YYYY-MM-DD, or empty for none
  std::string run_time;      // ISO 8601 with its offset
  uint64_t eligible = 0;
  bool has_total = false;
  CounterValue total = 0;
  std::vector<JsonPlace> places;
};

std::string json_bulletin_text(const JsonBulletin& bulletin);

// A JSON string of CP437 text: quoted, in UTF-8, with Ctrl-A code pairs
// left out and the other control bytes escaped.
std::string json_string(std::string_view cp437);

#endif  // VOSTREL_EVENT_JSON_BULLETIN_H_
