#include "event/settings_scan.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <span>

#include "base/text_fields.h"
#include "event/event_categories.h"
#include "ranking/user_source.h"
#include "ranking/user_tab.h"

namespace {

constexpr CounterValue VALUE_MAX = std::numeric_limits<CounterValue>::max();
constexpr CounterValue VALUE_MIN = std::numeric_limits<CounterValue>::min();

// The sum and difference in signed 64 bits, held at the ends instead of
// wrapping.
CounterValue saturating_add(CounterValue a, CounterValue b) {
  if (b > 0 && a > VALUE_MAX - b) return VALUE_MAX;
  if (b < 0 && a < VALUE_MIN - b) return VALUE_MIN;
  return a + b;
}

CounterValue saturating_sub(CounterValue a, CounterValue b) {
  if (b < 0 && a > VALUE_MAX + b) return VALUE_MAX;
  if (b > 0 && a < VALUE_MIN + b) return VALUE_MIN;
  return a - b;
}

// The flag letters of a user.tab flag set, as bits.
uint32_t flag_bits(std::string_view field) {
  uint32_t bits = 0;
  for (char c : field) {
    if (c >= 'A' && c <= 'Z') bits |= uint32_t{1} << (c - 'A');
  }
  return bits;
}

// One record's counters, read for a set of categories at a time.
class RecordCounters {
 public:
  explicit RecordCounters(const UserSource& users) : users_(users) {
    for (uint8_t c = 1; c <= EVENT_CATEGORY_COUNT; ++c)
      info_[c - 1] = &event_category_info(c)->counter;
  }
  // The counters by category - 1, those of `categories` read.
  const CounterValue* read(const std::vector<uint8_t>& categories) {
    for (uint8_t c : categories) values_[c - 1] = users_.counter_value(*info_[c - 1]);
    return values_;
  }

 private:
  const UserSource& users_;
  const RankCategoryInfo* info_[EVENT_CATEGORY_COUNT];  // by category - 1
  CounterValue values_[EVENT_CATEGORY_COUNT] = {};
};

// One record's matches in the snapshots of a period kind: the snapshot's
// record of the same number and the same name, or nullptr (a new user, or
// a reused number). Found once a record, when a list first asks.
struct PeriodMatches {
  const SnapshotRecord* since = nullptr;
  const SnapshotRecord* last_end = nullptr;
  const SnapshotRecord* last_start = nullptr;
};

const SnapshotRecord* matched(SnapshotReader* reader, uint32_t number, std::string_view name) {
  if (reader == nullptr) return nullptr;
  const SnapshotRecord* record = reader->at(number);
  return record != nullptr && record->name_text() == name ? record : nullptr;
}

// The growth that ranks `category` in a list of `period`; false when the
// list has nothing to place for this user (a new period's list, or a last
// period's list without its two snapshots).
bool period_value(const PeriodSource& source, const PeriodMatches& matches, Period period,
                  uint8_t category, CounterValue current, CounterValue& value) {
  const uint32_t bit = uint32_t{1} << (category - 1);
  // Growth from `start` to `end`, both of this user: a new user, a reused
  // number (another name) or a counter that went down counts whole.
  auto growth = [&](CounterValue end, const SnapshotRecord* start) {
    if (start == nullptr || (start->held & bit) == 0) return end;
    CounterValue base = start->counters[category - 1];
    return end < base ? end : saturating_sub(end, base);
  };
  if (!period.last) {
    if (source.since == nullptr) return false;
    value = growth(current, matches.since);
    return true;
  }
  if (source.last_start == nullptr) return false;
  CounterValue end = current;
  if (!source.last_end_is_now) {
    if (matches.last_end == nullptr || (matches.last_end->held & bit) == 0) {
      value = 0;  // not a user at this period's start: no growth before it
      return true;
    }
    end = matches.last_end->counters[category - 1];
  }
  value = growth(end, matches.last_start);
  return true;
}

}  // namespace

int scan_for_settings(host::Reader& reader, SettingsScan& scan) {
  std::vector<const RankCategoryInfo*> rows;
  for (const ScanBulletin& b : scan.bulletins)
    rows.push_back(&event_category_info(b.category)->counter);
  bool writing = false;
  for (const PeriodSource& source : scan.sources) writing = writing || source.writer != nullptr;
  if (writing) {
    for (uint8_t c : scan.snapshot_categories) rows.push_back(&event_category_info(c)->counter);
  }
  uint64_t more_fields = 0;
  for (const EligibilityRule& rule : scan.rules) {
    for (size_t set = 0; set < 4; ++set) {
      if (rule.exclude_flags[set] != 0)
        more_fields |= user_tab_field_bit(USER_TAB_FLAGS1_FIELD + set);
    }
  }

  std::vector<uint8_t> list_categories;
  for (const ScanBulletin& b : scan.bulletins) {
    if (std::find(list_categories.begin(), list_categories.end(), b.category) ==
        list_categories.end()) {
      list_categories.push_back(b.category);
    }
  }
  ScanBulletin* const lists = scan.bulletins.data();
  const size_t list_count = scan.bulletins.size();

  UserSource users(reader, rows, more_fields);
  RecordCounters counters(users);
  std::vector<char> eligible(scan.rules.size());
  std::vector<uint64_t> eligible_count(scan.rules.size());
  std::vector<uint16_t> longest(scan.rules.size());
  char upper_name[USER_NAME_LENGTH];  // the name in upper case, for the exclusions
  PeriodMatches matches[PERIOD_KIND_COUNT];
  while (users.next()) {
    if (users.passed_over()) continue;
    const uint32_t number = users.user_number();
    const CounterValue* values = nullptr;
    const int16_t level = users.security_level();
    // The cleaned name, made once a record and only when needed.
    std::string_view name;
    bool name_made = false;
    auto name_text = [&] {
      if (!name_made) {
        name = users.name_text();
        name_made = true;
      }
      return name;
    };
    if (writing) {
      values = counters.read(scan.snapshot_categories);
      for (const PeriodSource& source : scan.sources) {
        if (source.writer != nullptr) source.writer->add(number, name_text(), values);
      }
    }
    bool any = false;
    bool upper_made = false;
    uint32_t flags[4] = {};
    bool flags_read = false;
    for (size_t r = 0; r < scan.rules.size(); ++r) {
      const EligibilityRule& rule = scan.rules[r];
      bool ok = level < rule.skip_level;
      if (ok && !rule.exclude.empty()) {
        // Most names differ in length from every excluded one: those are
        // never put in upper case.
        const std::string_view text = name_text().substr(0, USER_NAME_LENGTH);
        for (const std::string& excluded : rule.exclude) {
          if (excluded.size() != text.size()) continue;
          if (!upper_made) {
            for (size_t k = 0; k < text.size(); ++k) upper_name[k] = upper(text[k]);
            upper_made = true;
          }
          ok = ok && excluded != std::string_view(upper_name, text.size());
        }
      }
      if (ok && more_fields != 0) {
        if (!flags_read) {
          for (size_t set = 0; set < 4; ++set) {
            if (more_fields & user_tab_field_bit(USER_TAB_FLAGS1_FIELD + set)) {
              flags[set] = flag_bits(users.tab_field(USER_TAB_FLAGS1_FIELD + set));
            }
          }
          flags_read = true;
        }
        for (size_t set = 0; set < 4; ++set) ok = ok && (flags[set] & rule.exclude_flags[set]) == 0;
      }
      eligible[r] = ok;
      if (!ok) continue;
      any = true;
      ++eligible_count[r];
      // Cleaning never lengthens a name, so a name whose stored text is no
      // longer than the longest so far need not be cleaned for its length.
      if (users.name_may_exceed(longest[r])) {
        size_t length = name_text().size();
        if (length > longest[r]) longest[r] = static_cast<uint16_t>(length);
      }
    }
    if (!any) continue;
    // Every counter a list ranks by, read once for all the lists (with a
    // snapshot taken, all are read already: it keeps every category).
    if (!writing) values = counters.read(list_categories);
    uint32_t matched_kinds = 0;  // bit k: matches[k] is this record's
    for (size_t i = 0; i < list_count; ++i) {
      ScanBulletin& b = lists[i];
      if (!eligible[b.rule]) continue;
      const CounterValue current = values[b.category - 1];
      if (b.period.kind == PeriodKind::kAll) {
        if (b.want_total) b.total = saturating_add(b.total, current);
        if (b.places.can_take(current)) {
          b.places.consider(name_text(), users.counter_text(*rows[i]), current, number);
        }
        continue;
      }
      const int kind = static_cast<int>(b.period.kind);
      const PeriodSource& source = scan.sources[kind];
      PeriodMatches& match = matches[kind];
      if ((matched_kinds & (1u << kind)) == 0) {
        match.since = matched(source.since, number, name_text());
        match.last_end = source.last_end == source.since
                             ? match.since
                             : matched(source.last_end, number, name_text());
        match.last_start = matched(source.last_start, number, name_text());
        matched_kinds |= 1u << kind;
      }
      CounterValue growth = 0;
      if (!period_value(source, match, b.period, b.category, current, growth)) continue;
      if (b.want_total) b.total = saturating_add(b.total, growth);
      if (growth > 0 && b.places.can_take(growth)) {
        char text[24];  // the decimal text of any 64-bit value
        const char* end = std::to_chars(text, text + sizeof text, growth).ptr;
        b.places.consider(name_text(), std::string_view(text, end - text), growth, number);
      }
    }
  }
  for (ScanBulletin& b : scan.bulletins) {
    b.eligible = eligible_count[b.rule];
    b.longest_name_length = longest[b.rule];
  }
  return users.read_error();
}
