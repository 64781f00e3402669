/*
 * Carries finished bulletin texts to disk and keeps account of each in its BulletinOutcome.
 * write_whole_file and make_renditions add messages and clear made on a failure instead of
 * stopping, so one bad bulletin does not hold up the others. finish_outcomes comes last, since it
 * turns the collected outcomes into output and the exit code.
 */
#include "event/bulletin_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bulletin/bulletin_writer.h"
#include "event/event_run.h"
#include "host/spawn.h"

namespace {

// The converters that run at once: each rendition is its own process, and a
// board's event makes dozens.
constexpr size_t CONVERTERS_AT_ONCE = 6;

// The converter's end for one rendition, found as the single run finds it,
// into its bulletin's outcome.
void finish_rendition(const Rendition& rendition, int status, BulletinOutcome& outcome) {
  // Only a rendition that succeeded joins the line of files made.
  if (status == 0) {
    outcome.line += " " + rendition.out;
    return;
  }
  outcome.made = false;
  outcome.reports.emplace_back(
      rendition.out, status < 0 ? "not made: msg2ans could not be run or did not end normally"
                                : "not made: msg2ans ended with " + std::to_string(status));
}

}  // namespace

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

bool write_whole_file(const std::string& path, const std::string& text, BulletinOutcome& outcome) {
  BulletinFileResult result = replace_bulletin_file(path, text);
  if (result == BulletinFileResult::kWritten) return true;
  // errno is taken before the message is built, as the string work could change it; EIO stands in
  // when no error number was left.
  int error = errno ? errno : EIO;
  outcome.reports.emplace_back(path, result == BulletinFileResult::kNotOpened
                                         ? open_failure(error) + "; any old bulletin is kept"
                                         : std::string("cannot write: ") + std::strerror(error) +
                                               "; any old bulletin is kept");
  outcome.made = false;
  return false;
}

// Each converter is waited for in the order they were started.
void make_renditions(std::vector<Rendition>& renditions, std::vector<BulletinOutcome>& outcomes) {
  // Each rendition's bulletin is an index into outcomes and must lie within it.
  if (renditions.empty()) return;
  // Looked for once up front, so a missing converter gives one plain reason per rendition and
  // nothing is started.
  if (host::find_program("msg2ans").empty()) {
    for (const Rendition& rendition : renditions) {
      outcomes[rendition.bulletin].made = false;
      outcomes[rendition.bulletin].reports.emplace_back(
          rendition.out, "not made: msg2ans found neither on PATH nor beside vostrel-event");
    }
    return;
  }
  // Buffered text goes out before any converter starts, ahead of whatever one might write to the
  // same streams.
  std::fflush(stdout);
  std::fflush(stderr);
  size_t started = 0;
  for (size_t done = 0; done < renditions.size(); ++done) {
    // Tops the window up to six beyond those already waited for: 0 to 5 start, and 6 starts once 0
    // has ended. A slow oldest converter therefore delays new starts even if later ones are
    // finished.
    for (; started < renditions.size() && started < done + CONVERTERS_AT_ONCE; ++started) {
      Rendition& r = renditions[started];
      r.pid = start_converter(r.options, r.asc, r.out);
    }
    const Rendition& r = renditions[done];
    finish_rendition(r, host::wait_program(r.pid), outcomes[r.bulletin]);
  }
}

int finish_outcomes(const std::vector<BulletinOutcome>& outcomes, bool quiet) {
  int code = EVENT_OK;
  for (const BulletinOutcome& outcome : outcomes) {
    for (const auto& [path, reason] : outcome.reports) report(path, reason);
    // One failed bulletin sets the code for the whole run, and later good ones do not reset it;
    // their lines are still printed.
    if (!outcome.made) {
      code = EVENT_FILE_ERROR;
    } else if (!quiet) {
      std::printf("%s\n", outcome.line.c_str());
    }
  }
  return code;
}
