#include "event/event_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bulletin/bulletin_text.h"
#include "bulletin/bulletin_writer.h"
#include "door/door.h"
#include "door/share.h"
#include "driver/command_line.h"
#include "driver/title_file.h"
#include "event/event_command_line.h"
#include "event/event_scan.h"
#include "host/files.h"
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

void report(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "vostrel-event: %s: %s\n", path.c_str(), reason.c_str());
}

std::string open_failure(int error) {
  // A share refused after every retry: a node holds the file.
  if (error == EWOULDBLOCK || error == EAGAIN) {
    return "held by another program; not opened after waiting for it";
  }
  return std::string("cannot open: ") + std::strerror(error);
}

// One rendition of the written .ASC file by the converter, found as the
// single run finds it. False, with the reason reported, when it is not made.
bool convert(const std::vector<std::string>& options, const std::string& asc,
             const std::string& out) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (host::find_program("msg2ans").empty()) {
    report(out, "not made: msg2ans found neither on PATH nor beside vostrel-event");
    return false;
  }
  int status = run_converter(options, asc, out);
  if (status == 0) return true;
  report(out, status < 0 ? "not made: msg2ans could not be run or did not end normally"
                         : "not made: msg2ans ended with " + std::to_string(status));
  return false;
}

// Writes one bulletin and its renditions; false when any of its files is
// not made (its old files are then kept where the new ones failed).
bool make_bulletin(const EventRequest& request, const BulletinRequest& bulletin,
                   const TitleValues& title_values, const LeaderScan& places,
                   uint16_t longest_name_length) {
  LeaderList leaders = leader_list(places, bulletin.category, longest_name_length);
  std::string title = title_values.category_titles[bulletin.category - 1];
  trim_text(title);
  const std::string unit_word = category_unit_word(bulletin.category);
  const std::string text = bulletin_text(title, unit_word, title_values, leaders);

  const std::string asc = bulletin.outbase + ".ASC";
  BulletinFileResult result = replace_bulletin_file(asc, text);
  if (result != BulletinFileResult::kWritten) {
    int error = errno ? errno : EIO;
    report(asc, result == BulletinFileResult::kNotOpened
                    ? open_failure(error) + "; any old bulletin is kept"
                    : std::string("cannot write: ") + std::strerror(error) +
                          "; any old bulletin is kept");
    return false;
  }
  std::string line = std::string(event_category_word(bulletin.category)) + ": " + asc;
  const struct {
    bool wanted;
    const char* option;  // nullptr: the ANSI rendition
    const char* extension;
  } renditions[] = {
      {true, nullptr, ".ANS"}, {request.html, "--html", ".HTM"}, {request.mono, "--mono", ".MON"}};
  bool made = true;
  for (const auto& rendition : renditions) {
    if (!rendition.wanted) continue;
    const std::string out = bulletin.outbase + rendition.extension;
    std::vector<std::string> options;
    if (rendition.option) options.push_back(rendition.option);
    if (convert(options, asc, out))
      line += " " + out;
    else
      made = false;
  }
  if (made && !request.quiet) std::printf("%s\n", line.c_str());
  return made;
}

int run_event(const EventRequest& request) {
  TitleValues title_values;
  if (read_titles(request.titles_path, title_values) < 0) {
    report(request.titles_path, open_failure(errno) + "; no bulletin written");
    return EVENT_FILE_ERROR;
  }
  int fd = nopen(request.user_file, NOPEN_READ);
  if (fd < 0) {
    report(request.user_file, open_failure(errno) + "; no bulletin written");
    return EVENT_FILE_ERROR;
  }
  std::vector<uint8_t> categories;
  for (const BulletinRequest& bulletin : request.bulletins) categories.push_back(bulletin.category);
  EventScan scan = scan_user_file(fd, request.skip_level, categories);
  host::close_fd(fd);

  int code = EVENT_OK;
  for (size_t i = 0; i < request.bulletins.size(); ++i) {
    if (!make_bulletin(request, request.bulletins[i], title_values, scan.places[i],
                       scan.longest_name_length)) {
      code = EVENT_FILE_ERROR;
    }
  }
  return code;
}

}  // namespace

int vostrel_event_main(int argc, char** argv) {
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
