#include "event/settings_scan.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <system_error>
#include <thread>

#include "base/text_fields.h"
#include "event/counter_sum.h"
#include "event/event_categories.h"
#include "host/files.h"
#include "host/processors.h"
#include "ranking/user_source.h"
#include "ranking/user_tab.h"

namespace {

constexpr CounterValue VALUE_MAX = std::numeric_limits<CounterValue>::max();
constexpr CounterValue VALUE_MIN = std::numeric_limits<CounterValue>::min();

// The difference in signed 64 bits, held at the ends instead of wrapping.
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

// What a scan needs of the user file: the counters and user.tab fields it
// reads, the same for every part of the file.
struct ScanFields {
  std::vector<const RankCategoryInfo*> rows;  // of each list, then those of a snapshot
  uint64_t more_fields = 0;
  bool writing = false;
  std::vector<uint8_t> list_categories;  // of the lists, each once
};

ScanFields scan_fields(const SettingsScan& scan) {
  ScanFields f;
  for (const ScanBulletin& b : scan.bulletins)
    f.rows.push_back(&event_category_info(b.category)->counter);
  for (const PeriodSource& source : scan.sources) f.writing = f.writing || source.writer != nullptr;
  if (f.writing) {
    for (uint8_t c : scan.snapshot_categories) f.rows.push_back(&event_category_info(c)->counter);
  }
  for (const EligibilityRule& rule : scan.rules) {
    for (size_t set = 0; set < 4; ++set) {
      if (rule.exclude_flags[set] != 0)
        f.more_fields |= user_tab_field_bit(USER_TAB_FLAGS1_FIELD + set);
    }
  }
  for (const ScanBulletin& b : scan.bulletins) {
    if (std::find(f.list_categories.begin(), f.list_categories.end(), b.category) ==
        f.list_categories.end()) {
      f.list_categories.push_back(b.category);
    }
  }
  return f;
}

// What the records of the file, or of a part of it, give: per rule and per
// list, besides each list's places.
struct Tally {
  explicit Tally(const SettingsScan& scan)
      : eligible(scan.rules.size()), longest(scan.rules.size()), totals(scan.bulletins.size()) {}
  std::vector<uint64_t> eligible;  // by rule
  std::vector<uint16_t> longest;   // by rule
  std::vector<CounterSum> totals;  // by list

  void add(const Tally& later) {
    for (size_t r = 0; r < eligible.size(); ++r) {
      eligible[r] += later.eligible[r];
      longest[r] = std::max(longest[r], later.longest[r]);
    }
    for (size_t i = 0; i < totals.size(); ++i) totals[i].add(later.totals[i]);
  }
};

// Where each period kind's new snapshot takes the records, or nullptr.
using SnapshotSinks = std::array<SnapshotSink*, PERIOD_KIND_COUNT>;

// Every record `users` gives, into the lists of `scan` and `tally`, and
// into the snapshots being taken.
void scan_records(UserSource& users, const ScanFields& fields, const SnapshotSinks& sinks,
                  SettingsScan& scan, Tally& tally) {
  const std::vector<const RankCategoryInfo*>& rows = fields.rows;
  const bool writing = fields.writing;
  const uint64_t more_fields = fields.more_fields;
  ScanBulletin* const lists = scan.bulletins.data();
  const size_t list_count = scan.bulletins.size();
  RecordCounters counters(users);
  std::vector<char> eligible(scan.rules.size());
  std::vector<uint64_t>& eligible_count = tally.eligible;
  std::vector<uint16_t>& longest = tally.longest;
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
      for (SnapshotSink* sink : sinks) {
        if (sink != nullptr) sink->add(number, name_text(), values);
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
    if (!writing) values = counters.read(fields.list_categories);
    uint32_t matched_kinds = 0;  // bit k: matches[k] is this record's
    for (size_t i = 0; i < list_count; ++i) {
      ScanBulletin& b = lists[i];
      if (!eligible[b.rule]) continue;
      const CounterValue current = values[b.category - 1];
      if (b.period.kind == PeriodKind::kAll) {
        if (b.want_total) tally.totals[i].add(current);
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
      if (b.want_total) tally.totals[i].add(growth);
      if (growth > 0 && b.places.can_take(growth)) {
        char text[24];  // the decimal text of any 64-bit value
        const char* end = std::to_chars(text, text + sizeof text, growth).ptr;
        b.places.consider(name_text(), std::string_view(text, end - text), growth, number);
      }
    }
  }
}

// The part of the file that one thread reads, and what it finds there:
// lists of its own, and readers of its own of the snapshots, which start
// at the index entry before the part's first user.
struct Part {
  Part(const SettingsScan& whole, uint32_t first) : first_number(first), tally(whole) {
    scan.rules = whole.rules;
    scan.snapshot_categories = whole.snapshot_categories;
    for (const ScanBulletin& b : whole.bulletins) {
      ScanBulletin& mine = scan.bulletins.emplace_back();
      mine.category = b.category;
      mine.rule = b.rule;
      mine.period = b.period;
      mine.want_total = b.want_total;
      mine.places = LeaderScan(b.places.capacity());
    }
    for (int k = 0; k < PERIOD_KIND_COUNT; ++k) {
      const PeriodSource& given = whole.sources[k];
      PeriodSource& source = scan.sources[k];
      source.used = given.used;
      source.last_end_is_now = given.last_end_is_now;
      source.since = own(given.since);
      source.last_end = own(given.last_end);
      source.last_start = own(given.last_start);
      if (given.writer != nullptr) {
        snapshots[k] = given.writer->part();
        sinks[k] = snapshots[k].get();
      }
    }
  }

  // This part's reader of the snapshot `given` reads, one for each.
  SnapshotReader* own(SnapshotReader* given) {
    if (given == nullptr) return nullptr;
    for (size_t i = 0; i < originals.size(); ++i) {
      if (originals[i] == given) return readers[i].get();
    }
    originals.push_back(given);
    readers.push_back(given->from(first_number));
    return readers.back().get();
  }

  uint32_t first_number;
  SettingsScan scan;
  Tally tally;
  std::vector<SnapshotReader*> originals;
  std::vector<std::unique_ptr<SnapshotReader>> readers;  // beside originals
  // The part's records of each snapshot being taken, appended in turn.
  std::unique_ptr<SnapshotPart> snapshots[PERIOD_KIND_COUNT];
  SnapshotSinks sinks = {};
  int read_error = 0;
};

void scan_part(host::Reader& whole, bool user_tab, int64_t begin, int64_t end,
               const ScanFields& fields, Part& part) {
  host::RangeReader reader(whole, begin, end);
  UserSource users(reader, fields.rows, fields.more_fields, user_tab, part.first_number);
  scan_records(users, fields, part.sinks, part.scan, part.tally);
  part.read_error = users.read_error();
}

// How many parts the file is read in: one for each processor, but at most
// limits.parts_most, and none of fewer than limits.part_records_least
// records.
int part_count(const ScanLimits& limits, int64_t records) {
  if (records <= 0) return 1;
  int64_t parts = host::processors_available();
  if (limits.parts_most > 0) parts = std::min<int64_t>(parts, limits.parts_most);
  parts = std::min<int64_t>(parts, records / std::max<int64_t>(limits.part_records_least, 1));
  return static_cast<int>(std::max<int64_t>(parts, 1));
}

void put_findings(SettingsScan& scan, const Tally& tally) {
  for (size_t i = 0; i < scan.bulletins.size(); ++i) {
    ScanBulletin& b = scan.bulletins[i];
    b.eligible = tally.eligible[b.rule];
    b.longest_name_length = tally.longest[b.rule];
    b.total = tally.totals[i].value();
  }
}

// Runs `work` on threads of its own where it can, else here, and waits.
// What a piece of work throws (out of memory) is thrown here once all
// have ended, as the one reader of the whole file would throw it.
void run_all(const std::vector<std::function<void()>>& work) {
  std::vector<std::exception_ptr> thrown(work.size());
  auto run = [&work, &thrown](size_t i) {
    try {
      work[i]();
    } catch (...) {
      thrown[i] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  size_t started = 0;
  try {
    for (; started + 1 < work.size(); ++started) threads.emplace_back(run, started);
  } catch (const std::system_error&) {
    // No thread to be had: the rest runs here, in turn.
  }
  for (size_t i = started; i < work.size(); ++i) run(i);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : thrown) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace

int scan_for_settings(host::Reader& reader, SettingsScan& scan) {
  const ScanFields fields = scan_fields(scan);
  // The format from the file's head, as a scan of the whole file tells it;
  // a head that cannot be read gives no users, and the error.
  char head[USER_TAB_RECORD_LENGTH];
  long got = reader.read_at(head, sizeof head, 0);
  if (got < 0) return errno != 0 ? errno : EIO;
  const bool user_tab = got > 0 && is_user_tab_file(head, static_cast<size_t>(got));
  const int64_t record_length =
      static_cast<int64_t>(user_tab ? USER_TAB_RECORD_LENGTH : USER_RECORD_LENGTH);
  const int64_t records = host::file_size(reader.file()) / record_length;
  const int parts = part_count(scan.limits, records);
  if (parts == 1) {
    UserSource users(reader, fields.rows, fields.more_fields, user_tab, 1);
    Tally tally(scan);
    SnapshotSinks sinks = {};
    for (int k = 0; k < PERIOD_KIND_COUNT; ++k) sinks[k] = scan.sources[k].writer;
    scan_records(users, fields, sinks, scan, tally);
    put_findings(scan, tally);
    return users.read_error();
  }

  // Several parts, each read by a thread of its own into lists (and the
  // records of a snapshot being taken) of its own, then taken in file
  // order: every list and snapshot as if one scan had read the whole. The
  // snapshots' own readers read each snapshot through meanwhile, for its
  // check.
  std::vector<std::unique_ptr<Part>> part;
  std::vector<std::function<void()>> work;
  for (int k = 0; k < parts; ++k) {
    const int64_t first = records * k / parts;
    const int64_t next = records * (k + 1) / parts;
    part.push_back(std::make_unique<Part>(scan, static_cast<uint32_t>(first + 1)));
    Part& p = *part.back();
    const int64_t end = k + 1 == parts ? -1 : next * record_length;  // the last: to the end
    work.emplace_back([&reader, user_tab, first, end, record_length, &fields, &p] {
      scan_part(reader, user_tab, first * record_length, end, fields, p);
    });
  }
  for (SnapshotReader* original : part.front()->originals) {
    work.emplace_back([original] { original->finish(); });
  }
  run_all(work);

  Tally tally(scan);
  int read_error = 0;
  for (const std::unique_ptr<Part>& p : part) {
    for (size_t i = 0; i < scan.bulletins.size(); ++i)
      scan.bulletins[i].places.take_later(p->scan.bulletins[i].places);
    tally.add(p->tally);
    for (size_t i = 0; i < p->originals.size(); ++i) p->originals[i]->take_damage(*p->readers[i]);
    if (read_error == 0) read_error = p->read_error;
    for (int k = 0; k < PERIOD_KIND_COUNT; ++k) {
      if (p->snapshots[k] && read_error == 0) scan.sources[k].writer->append(*p->snapshots[k]);
    }
  }
  put_findings(scan, tally);
  return read_error;
}
