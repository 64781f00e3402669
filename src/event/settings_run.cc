/*
 * Produces the bulletins a settings file asks for, together with the snapshots that period lists
 * measure growth from. The settings and the user file are checked first, then the snapshots of
 * each period kind in use are opened, and one pass over the user file fills the shared lists and
 * any new snapshots at once. Old snapshots can be fully verified only after that pass, so new ones
 * are committed and doubtful lists emptied before a bulletin is written. The period states own the
 * readers and writers that the scan reaches through plain pointers, and must outlive it. Some
 * snapshot trouble lets the run go on, but its error code is kept to the end.
 */
#include "event/settings_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/text_fields.h"
#include "bulletin/bulletin_text.h"
#include "door/share.h"
#include "driver/title_file.h"
#include "event/bulletin_output.h"
#include "event/event_categories.h"
#include "event/event_run.h"
#include "event/json_bulletin.h"
#include "event/settings_check.h"
#include "event/settings_file.h"
#include "event/settings_scan.h"
#include "event/snapshot_file.h"
#include "host/files.h"
#include "ranking/ranking.h"
#include "ranking/user_tab.h"

namespace {

// One period kind's snapshot file in this run.
struct PeriodState {
  // Stays false for a kind that no bulletin asks for; the steps after the scan skip it.
  bool used = false;
  CivilDate start, previous_start;  // of the current period and the one before
  std::string path;
  SnapshotFile file;
  // Built on the file above, so they must finish before it is closed.
  std::unique_ptr<SnapshotReader> current, previous;
  // Null when the last run was in the same period; otherwise it holds a new snapshot that is not
  // in place until commit.
  std::unique_ptr<SnapshotWriter> writer;
  bool vacant = false;  // a damaged snapshot: this run's lists of the kind start anew
};

// Judges by the content of the first record, not by the file's name. An empty file or a failed
// read counts as not being a user.tab.
bool user_file_is_user_tab(const host::File& file) {
  char head[USER_TAB_RECORD_LENGTH];
  long got = host::read_at(file, head, sizeof head, 0);
  return got > 0 && is_user_tab_file(head, static_cast<size_t>(got));
}

// Sets a damaged snapshot file aside as PATH.bad and says so.
void set_aside(PeriodState& state, const std::string& why) {
  // Closed before the rename, as some systems refuse to rename an open file.
  state.file.file.close();
  const std::string bad = state.path + ".bad";
  if (host::rename_file(state.path, bad)) {
    report(state.path, "damaged snapshot (" + why + "); set aside as " + bad +
                           "; its lists start anew from this run");
  } else {
    report(state.path, "damaged snapshot (" + why + "); not set aside: " + std::strerror(errno) +
                           "; its lists start anew from this run");
  }
  // Set even when the rename failed, because the lists cannot rest on the damaged data either way.
  state.vacant = true;
}

// Opens the snapshots of a kind in use and chooses where this run's growth
// comes from; false when a damaged snapshot was set aside or one could not
// be read (its lists are vacant then, and it is left as it is).
bool prepare_period(PeriodKind kind, const EventSettings& settings, CivilDate today,
                    const std::vector<uint8_t>& categories, PeriodState& state,
                    PeriodSource& source) {
  bool sound = true;
  state.used = source.used = true;
  state.start = period_start(kind, today);
  state.previous_start = previous_period_start(kind, state.start);
  state.path = snapshot_path(settings.snapshots, kind);
  state.file = open_snapshot_file(state.path, kind);
  // Unreadable is not the same as damaged: the file may be good, so no writer is made that would
  // replace it.
  if (state.file.state == SnapshotFile::State::kUnreadable) {
    report(state.path, state.file.damage + "; its lists are vacant in this run");
    state.vacant = true;
    return false;
  }
  if (state.file.state == SnapshotFile::State::kDamaged) {
    set_aside(state, state.file.damage);
    // Forgets the damaged file's dates, so that the code below treats this run as the first of a
    // new period.
    state.file = SnapshotFile();
    sound = false;
  }
  const SnapshotFile& file = state.file;
  const bool have = file.state == SnapshotFile::State::kSound;
  if (have && file.current.start_date == date_number(state.start)) {
    // The same period as the last run: its snapshots stand.
    state.current = std::make_unique<SnapshotReader>(file.file, file.current, file.categories);
    // The current snapshot was taken at this period's first run, so it both starts this period and
    // ends the last. With Ann at 50 in the previous snapshot, 81 in the current one and 90 now,
    // the last period shows 31 and this one 9.
    source.since = source.last_end = state.current.get();
    // The previous snapshot may be missing or of an older period; then last_start stays unset and
    // the last period's lists have nothing to rank.
    if (file.previous.start_date == date_number(state.previous_start)) {
      state.previous = std::make_unique<SnapshotReader>(file.file, file.previous, file.categories);
      source.last_start = state.previous.get();
    }
    return sound;
  }
  // A new period: this run takes its snapshot, and the last one becomes the
  // previous when it is of the period just before.
  state.writer = std::make_unique<SnapshotWriter>(state.path, kind, categories);
  source.writer = state.writer.get();
  // After a gap the dates differ: with a February snapshot and a run in April, the period before
  // starts on 1 March, so the old snapshot is not carried over.
  if (have && file.current.start_date == date_number(state.previous_start)) {
    if (state.writer->copy_previous(file.file, file.current)) {
      state.previous = std::make_unique<SnapshotReader>(file.file, file.current, file.categories);
      source.last_start = state.previous.get();
      // No snapshot of the period's end exists yet, so the counters read in this run serve as the
      // end.
      source.last_end_is_now = true;
    } else {
      // The writer is kept, so this run still takes a new snapshot.
      set_aside(state, "its records fail their check");
      sound = false;
    }
  }
  return sound;
}

// Gives the index of an equal rule, adding it when there is none. Rules are only appended, so
// indexes handed out earlier stay valid, and equal indexes mean equal rules when lists are shared.
size_t rule_of(const BulletinSettings& b, std::vector<EligibilityRule>& rules) {
  EligibilityRule rule;
  rule.skip_level = b.skip_level;
  rule.exclude = b.exclude;
  for (size_t i = 0; i < FLAG_SETS; ++i) rule.exclude_flags[i] = b.exclude_flags[i];
  for (size_t i = 0; i < rules.size(); ++i) {
    if (rules[i] == rule) return i;
  }
  rules.push_back(rule);
  return rules.size() - 1;
}

// The bulletin's files: OUTBASE.ASC, OUTBASE.JSON when asked for, and the
// renditions msg2ans makes.
void write_bulletin_files(const BulletinSettings& b, size_t index, const ScanBulletin& found,
                          const TitleValues& title_values, const PeriodState& period,
                          const std::string& run_time, BulletinOutcome& outcome,
                          std::vector<Rendition>& renditions) {
  // The result is used without a null test, so the category must be a known one.
  const EventCategoryInfo& info = *event_category_info(b.category);
  const uint16_t width = found.longest_name_length;
  std::vector<RankEntry> entries(static_cast<size_t>(b.places));
  // Places count from 1. The shared list may be longer than this bulletin wants: one with 10
  // places takes the first 10 of a list of 25.
  for (int k = 1; k <= b.places; ++k) take_place(entries, found.places, info.value_rule, width, k);

  JsonBulletin json;
  for (RankEntry& entry : entries) {
    JsonPlace place;
    // Decided before the vacant text is put into the entry, so the JSON reports the place as
    // vacant and does not show that text as a user's name.
    place.vacant = entry.name.empty() && entry.value_text.empty();
    if (!place.vacant) {
      place.name = std::string(without_trailing_blanks(entry.name));
      place.value = counter_value(entry.value_text);
    } else if (!b.vacant.empty()) {
      entry.name = padded_name(b.vacant, width);
    }
    json.places.push_back(place);
  }
  RankEntry totals;
  if (b.totals) {
    totals.name = padded_name(b.totals_label, width);
    totals.value_text = category_value_text(info.value_rule, std::to_string(found.total));
  }
  // The flag decides, not the text, so a title given as empty is not replaced by the default.
  std::string title = b.title_given ? b.title : default_category_title(b.category, title_values);
  trim_text(title);
  json.title = title;
  const std::string unit_word = info.unit_word;
  const std::string text =
      bulletin_text(title, unit_word, title_values, entries, b.totals ? &totals : nullptr);

  const std::string asc = b.outbase + ".ASC";
  // The other renditions are made from the .ASC file, so without it there is nothing more to do
  // for this bulletin. A failed JSON file below does not stop them.
  if (!write_whole_file(asc, text, outcome)) return;
  outcome.line = b.name + ": " + asc;
  if (b.renditions.json) {
    json.category = info.key;
    json.unit = unit_word;
    json.period = period_words(b.period);
    // An all-time list has no start date, and its period state was never filled in.
    if (b.period.kind != PeriodKind::kAll) {
      json.period_start = iso_date(b.period.last ? period.previous_start : period.start);
    }
    json.run_time = run_time;
    json.eligible = found.eligible;
    json.has_total = b.totals;
    json.total = found.total;
    const std::string path = b.outbase + ".JSON";
    if (write_whole_file(path, json_bulletin_text(json), outcome)) outcome.line += " " + path;
  }
  const struct {
    bool wanted;
    const char* option;  // nullptr: the ANSI rendition
    const char* extension;
  } kinds[] = {{b.renditions.ans, nullptr, ".ANS"},
               {b.renditions.htm, "--html", ".HTM"},
               {b.renditions.mon, "--mono", ".MON"}};
  for (const auto& kind : kinds) {
    if (!kind.wanted) continue;
    // Only queued here. The index leads back to this bulletin's outcome when the rendition is
    // made.
    Rendition rendition{index, {}, asc, b.outbase + kind.extension};
    if (kind.option) rendition.options.push_back(kind.option);
    renditions.push_back(std::move(rendition));
  }
}

// After a damaged snapshot was found while reading it: a new one from this
// run, read for it alone.
bool retake_snapshot(const EventSettings& settings, PeriodKind kind,
                     const std::vector<uint8_t>& categories, PeriodState& state,
                     std::string& error) {
  // Needed when the damage shows in the same period as the last run, for then the main scan had no
  // writer.
  state.writer = std::make_unique<SnapshotWriter>(state.path, kind, categories);
  // Opened anew, because the main scan's file is closed by now.
  host::File file = nopen(settings.user_file, NOPEN_READ);
  if (!file.is_open()) {
    error = open_failure(errno);
    return false;
  }
  SettingsScan scan;
  // No bulletins or rules are set, so this pass ranks nobody.
  scan.snapshot_categories = categories;
  scan.sources[static_cast<int>(kind)].writer = state.writer.get();
  if (int read_error = scan_for_settings(*host::scan_reader(file), scan)) {
    error = std::string("cannot read: ") + std::strerror(read_error);
    return false;
  }
  return true;
}

}  // namespace

// Returns a usage error for bad settings, a file error for trouble with files, and otherwise what
// the finished outcomes give.
int run_settings_event(const SettingsRunOptions& options, EventClock& clock) {
  EventSettings settings;
  std::string error;
  if (!read_settings_file(options.settings_path, settings, error)) {
    std::fprintf(stderr, "vostrel-event: %s\n", error.c_str());
    return EVENT_USAGE_ERROR;
  }
  host::File file = nopen(settings.user_file, NOPEN_READ);
  if (!file.is_open()) {
    report(settings.user_file, open_failure(errno) + "; no bulletin written");
    // When only checking, a user file that cannot be opened counts as a fault of the settings that
    // name it.
    return options.check ? EVENT_USAGE_ERROR : EVENT_FILE_ERROR;
  }
  const bool user_tab = user_file_is_user_tab(file);
  if (!user_tab && !check_user_dat_settings(settings, error)) {
    std::fprintf(stderr, "vostrel-event: %s\n", error.c_str());
    return EVENT_USAGE_ERROR;
  }
  // Leaves before titles, clock and snapshots are touched, so a check writes no bulletin and sets
  // no snapshot aside.
  if (options.check) {
    print_settings_check(settings, user_tab);
    return EVENT_OK;
  }
  TitleValues title_values;
  if (read_titles(settings.titles, title_values) < 0) {
    report(settings.titles, open_failure(errno) + "; no bulletin written");
    return EVENT_FILE_ERROR;
  }

  int code = EVENT_OK;
  SettingsScan scan;
  // Takes in all categories this kind of board has, not just those ranked today, so the snapshot
  // does not depend on which bulletins are asked for.
  for (uint8_t c = 1; c <= (user_tab ? EVENT_CATEGORY_COUNT : USER_DAT_CATEGORY_COUNT); ++c) {
    scan.snapshot_categories.push_back(c);
  }
  // Bulletins that rank the same users alike share one list of the most
  // places any of them has: the first k places of a longer list are the
  // list of k.
  std::vector<size_t> list_of;
  for (const BulletinSettings& b : settings.bulletins) {
    const size_t rule = rule_of(b, scan.rules);
    size_t i = 0;
    // Places and totals are left out of the comparison. Two monthly posts bulletins with equal
    // rules and 10 and 25 places give one list of 25, and list_of becomes 0, 0.
    while (i < scan.bulletins.size() &&
           !(scan.bulletins[i].category == b.category && scan.bulletins[i].rule == rule &&
             scan.bulletins[i].period == b.period)) {
      ++i;
    }
    if (i == scan.bulletins.size()) {
      ScanBulletin found;
      found.category = b.category;
      found.rule = rule;
      found.period = b.period;
      found.places = LeaderScan(b.places);
      scan.bulletins.push_back(std::move(found));
    }
    ScanBulletin& found = scan.bulletins[i];
    // Replacing the list loses nothing, as no user has been scanned yet.
    if (b.places > found.places.capacity()) found.places = LeaderScan(b.places);
    // One bulletin that wants the total is enough to have it counted; the others do not print it.
    found.want_total = found.want_total || b.totals;
    list_of.push_back(i);
  }
  // Read once, so the period starts, the snapshot time and the run time in the bulletins agree
  // even if the run passes midnight.
  const int64_t now = clock.now_seconds();
  const host::LocalTime local = clock.local(now);
  const CivilDate today{local.year, local.month, local.day};
  PeriodState periods[PERIOD_KIND_COUNT];
  for (const BulletinSettings& b : settings.bulletins) {
    int k = static_cast<int>(b.period.kind);
    // A kind is prepared once, even when both its current and its last period are asked for; a
    // second call would open the file again and replace the readers.
    if (b.period.kind == PeriodKind::kAll || periods[k].used) continue;
    if (!prepare_period(b.period.kind, settings, today, scan.snapshot_categories, periods[k],
                        scan.sources[k])) {
      // The run goes on: lists of other kinds are still good, and only the exit code remembers the
      // trouble.
      code = EVENT_FILE_ERROR;
    }
  }

  const int read_error = scan_for_settings(*host::scan_reader(file), scan);
  file.close();
  if (read_error != 0) {
    // Neither bulletins nor snapshots of part of the file: the snapshots
    // begun are not put in place.
    report(settings.user_file,
           std::string("cannot read: ") + std::strerror(read_error) + "; no bulletin written");
    return EVENT_FILE_ERROR;
  }
  if (!user_tab) warn_of_stale_user_file(settings.user_file);

  // Starts at 1 to pass over the all-time kind, which has no snapshot.
  for (int k = 1; k < PERIOD_KIND_COUNT; ++k) {
    PeriodState& state = periods[k];
    if (!state.used) continue;
    std::string why;
    for (SnapshotReader* reader : {state.current.get(), state.previous.get()}) {
      // finish() comes first in the test, so both readers are finished even after one has failed;
      // the first damage found is the one reported.
      if (reader != nullptr && !reader->finish() && why.empty()) why = reader->damage();
    }
    if (!why.empty()) {
      code = EVENT_FILE_ERROR;
      set_aside(state, why);
      // With a writer the scan has already gathered a new snapshot; without one the user file has
      // to be read again.
      if (state.writer == nullptr && !retake_snapshot(settings, static_cast<PeriodKind>(k),
                                                      scan.snapshot_categories, state, error)) {
        report(settings.user_file, error + "; no new snapshot taken");
        // Dropped so that a snapshot of a failed read is not committed below.
        state.writer.reset();
      }
    }
    // The old file is let go before commit puts the new one at the same path.
    state.file.file.close();
    // Stored under the period's first day, not today's date, since later runs compare it with the
    // start they work out.
    if (state.writer != nullptr && !state.writer->commit(state.start, now, error)) {
      report(state.path, error + "; the snapshot is not taken");
      code = EVENT_FILE_ERROR;
    }
  }
  // These lists were ranked against data now known to be bad or absent, so their places and total
  // are emptied. The capacity is kept, and the bulletins still come out, with vacant places.
  for (size_t i = 0; i < scan.bulletins.size(); ++i) {
    ScanBulletin& found = scan.bulletins[i];
    if (found.period.kind != PeriodKind::kAll &&
        periods[static_cast<int>(found.period.kind)].vacant) {
      found.places = LeaderScan(found.places.capacity());
      found.total = 0;
    }
  }

  // Runs parallel to the settings' bulletins, so bulletins sharing a list still have an outcome
  // each.
  std::vector<BulletinOutcome> outcomes(settings.bulletins.size());
  std::vector<Rendition> renditions;
  const std::string run_time = iso_time(local);
  for (size_t i = 0; i < settings.bulletins.size(); ++i) {
    const BulletinSettings& b = settings.bulletins[i];
    write_bulletin_files(b, i, scan.bulletins[list_of[i]], title_values,
                         periods[static_cast<int>(b.period.kind)], run_time, outcomes[i],
                         renditions);
  }
  // Comes after the loop, when the .ASC files it reads have been written.
  make_renditions(renditions, outcomes);
  int written = finish_outcomes(outcomes, options.quiet);
  // An earlier snapshot error wins over the bulletins' own result, so a run with damage does not
  // report success.
  return code != EVENT_OK ? code : written;
}
