/*
 * Builds the JSON text by hand, field after field in a fixed order. json_bulletin_text passes each
 * text value through json_string, which quotes it and turns its CP437 bytes into UTF-8.
 */
#include "event/json_bulletin.h"

#include <cstdio>

#include "bulletin/cp437.h"

std::string json_string(std::string_view cp437) {
  std::string out = "\"";
  for (size_t i = 0; i < cp437.size(); ++i) {
    // Unsigned, since a byte such as 0x82 would be negative in a signed char and be taken for a
    // control byte below.
    unsigned char c = static_cast<unsigned char>(cp437[i]);
    if (c == 0x01) {  // a Ctrl-A code and its code character
      // Skips the code character, so 01h 'H' "Ann" gives "Ann"; a Ctrl-A as the last byte just
      // ends the loop.
      ++i;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      append_cp437_utf8(c, out);
    }
  }
  out += '"';
  return out;
}

std::string json_bulletin_text(const JsonBulletin& b) {
  std::string out = "{\n";
  out += "  \"title\": " + json_string(b.title) + ",\n";
  out += "  \"category\": " + json_string(b.category) + ",\n";
  out += "  \"unit\": " + json_string(b.unit) + ",\n";
  out += "  \"period\": " + json_string(b.period) + ",\n";
  out += "  \"period_start\": " + (b.period_start.empty() ? "null" : json_string(b.period_start)) +
         ",\n";
  out += "  \"run_time\": " + json_string(b.run_time) + ",\n";
  out += "  \"eligible_users\": " + std::to_string(b.eligible) + ",\n";
  if (b.has_total) out += "  \"total\": " + std::to_string(b.total) + ",\n";
  out += "  \"places\": [";
  for (size_t i = 0; i < b.places.size(); ++i) {
    const JsonPlace& p = b.places[i];
    // The comma goes before each entry but the first, as JSON allows none after the last.
    out += i == 0 ? "\n    " : ",\n    ";
    out += "{\"place\": " + std::to_string(i + 1) + ", \"name\": ";
    out += p.vacant ? "null" : json_string(p.name);
    out += ", \"value\": ";
    out += p.vacant ? "null" : std::to_string(p.value);
    out += "}";
  }
  out += b.places.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}
