#include "event/event_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/text_fields.h"
#include "bulletin/bulletin_text.h"
#include "bulletin/bulletin_writer.h"
#include "door/door.h"
#include "door/share.h"
#include "driver/command_line.h"
#include "driver/title_file.h"
#include "event/bulletin_output.h"
#include "event/event_command_line.h"
#include "event/event_scan.h"
#include "event/settings_run.h"
#include "host/files.h"
#include "host/reader.h"
#include "host/spawn.h"
#include "ranking/ranking.h"
#include "settings/run_settings.h"

namespace {

// The messages of the shared file layer (collisions, a denied share) are
// console text, which an event has no one to show to.
class DiscardSink : public host::ByteSink {
 public:
  void write(const char*, size_t) override {}
  void flush() override {}
};

// Writes one bulletin's .ASC file and lists its renditions; false, with the
// reason in `outcome`, when the file is not written (any old one is kept).
bool write_bulletin_text(const EventRequest& request, const BulletinRequest& bulletin, size_t index,
                         const TitleValues& title_values, const LeaderScan& places,
                         uint16_t longest_name_length, BulletinOutcome& outcome,
                         std::vector<Rendition>& renditions) {
  LeaderList leaders = leader_list(places, bulletin.category, longest_name_length);
  std::string title = title_values.category_titles[bulletin.category - 1];
  trim_text(title);
  const std::string unit_word = category_unit_word(bulletin.category);
  const std::string text = bulletin_text(title, unit_word, title_values, leaders);

  const std::string asc = bulletin.outbase + ".ASC";
  if (!write_whole_file(asc, text, outcome)) return false;
  outcome.line = std::string(event_category_word(bulletin.category)) + ": " + asc;
  const struct {
    bool wanted;
    const char* option;  // nullptr: the ANSI rendition
    const char* extension;
  } kinds[] = {
      {true, nullptr, ".ANS"}, {request.html, "--html", ".HTM"}, {request.mono, "--mono", ".MON"}};
  for (const auto& kind : kinds) {
    if (!kind.wanted) continue;
    Rendition rendition{index, {}, asc, bulletin.outbase + kind.extension};
    if (kind.option) rendition.options.push_back(kind.option);
    renditions.push_back(std::move(rendition));
  }
  return true;
}

int run_event(const EventRequest& request) {
  TitleValues title_values;
  if (read_titles(request.titles_path, title_values) < 0) {
    report(request.titles_path, open_failure(errno) + "; no bulletin written");
    return EVENT_FILE_ERROR;
  }
  host::File file = nopen(request.user_file, NOPEN_READ);
  if (!file.is_open()) {
    report(request.user_file, open_failure(errno) + "; no bulletin written");
    return EVENT_FILE_ERROR;
  }
  std::vector<uint8_t> categories;
  for (const BulletinRequest& bulletin : request.bulletins) categories.push_back(bulletin.category);
  EventScan scan = scan_user_file(*host::scan_reader(file), request.skip_level, categories);
  file.close();
  if (scan.read_error != 0) {
    report(request.user_file,
           std::string("cannot read: ") + std::strerror(scan.read_error) + "; no bulletin written");
    return EVENT_FILE_ERROR;
  }
  if (!scan.user_tab) warn_of_stale_user_file(request.user_file);

  // Every bulletin's text first, then their renditions, whose converters run
  // side by side; then what became of each, bulletin by bulletin.
  std::vector<BulletinOutcome> outcomes(request.bulletins.size());
  std::vector<Rendition> renditions;
  for (size_t i = 0; i < request.bulletins.size(); ++i) {
    write_bulletin_text(request, request.bulletins[i], i, title_values, scan.places[i],
                        scan.longest_name_length, outcomes[i], renditions);
  }
  make_renditions(renditions, outcomes);
  return finish_outcomes(outcomes, request.quiet);
}

}  // namespace

// A board of 3.20 or later keeps its users in user.tab and may leave the
// USER.DAT of before beside it, whose counters stopped at the upgrade. The
// run goes on with the file named; the sysop is told which one is current.
void warn_of_stale_user_file(const std::string& user_file) {
  const size_t slash = user_file.find_last_of("/\\");
  const std::string dir = slash == std::string::npos ? "" : user_file.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? user_file : user_file.substr(slash + 1);
  if (equal_ignoring_case(name, "user.tab")) return;  // that file itself, damaged
  const std::string tab = dir + "user.tab";
  if (!host::is_plain_file(tab)) return;
  std::fprintf(stderr,
               "vostrel-event: warning: %s is read as a USER.DAT, but %s lies beside it; a board "
               "of version 3.20 or later keeps its users there\n",
               user_file.c_str(), host::resolve_path(tab).c_str());
}

int vostrel_event_main(int argc, char** argv) {
  return vostrel_event_main(argc, argv, system_event_clock());
}

int vostrel_event_main(int argc, char** argv, EventClock& clock) {
  DiscardSink discard;
  console.sink = &discard;
  console.pause_hook = nullptr;

  std::vector<std::string> args(argv + 1, argv + argc);
  EventRequest request;
  std::string error;
  int code;
  try {
    if (!parse_event_command_line(args, request, error)) {
      std::fprintf(stderr, "vostrel-event: %s (vostrel-event --help shows the usage)\n",
                   error.c_str());
      code = EVENT_USAGE_ERROR;
    } else if (request.help) {
      std::fputs(EVENT_USAGE, stdout);
      code = EVENT_OK;
    } else if (request.version) {
      std::fputs("vostrel-event " VOSTREL_VERSION "\n", stdout);
      code = EVENT_OK;
    } else if (!request.settings_path.empty()) {
      code = run_settings_event({request.settings_path, request.quiet, request.check}, clock);
    } else {
      code = run_event(request);
    }
  } catch (const std::bad_alloc&) {
    std::fputs("vostrel-event: out of memory\n", stderr);
    code = EVENT_FILE_ERROR;
  }
  std::fflush(stdout);
  console.sink = nullptr;
  return code;
}
