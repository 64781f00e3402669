// What the event program does with a bulletin's text once it is made: the
// files written whole, the renditions that msg2ans makes of them (several
// converters at once), and what became of each bulletin.
#ifndef VOSTREL_EVENT_BULLETIN_OUTPUT_H_
#define VOSTREL_EVENT_BULLETIN_OUTPUT_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// One line on standard error: "vostrel-event: PATH: REASON".
void report(const std::string& path, const std::string& reason);
// Why a file was not opened, from its errno: a share held by a node, or
// the system's reason.
std::string open_failure(int error);

// What became of one bulletin: its messages, in the order they arose, and
// its line of files made.
struct BulletinOutcome {
  std::vector<std::pair<std::string, std::string>> reports;  // path, reason
  std::string line;
  bool made = true;
};

// One rendition of a written .ASC file, for the converter to make.
struct Rendition {
  size_t bulletin;
  std::vector<std::string> options;
  std::string asc, out;
  long pid = -1;
};

// Puts `text` in the place of `path` as bulletins are replaced; false, with
// the reason in `outcome`, when it is not written (any old file is kept).
bool write_whole_file(const std::string& path, const std::string& text, BulletinOutcome& outcome);

// Makes every rendition, a few converters at a time, into their bulletins'
// outcomes.
void make_renditions(std::vector<Rendition>& renditions, std::vector<BulletinOutcome>& outcomes);

// Reports every outcome's messages and prints the lines of those made
// (unless `quiet`); EVENT_OK, or EVENT_FILE_ERROR when one was not made.
int finish_outcomes(const std::vector<BulletinOutcome>& outcomes, bool quiet);

#endif  // VOSTREL_EVENT_BULLETIN_OUTPUT_H_
