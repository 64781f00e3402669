// Writing the bulletin file and having it converted to its ANSI rendition.
//
// The new bulletin goes to a file beside the old one and is renamed over it
// only once it is complete and on the disk, so a reader on another node sees
// the old bulletin or the new one, never a part of one, and a full disk leaves
// the old bulletin as it was. A bulletin that is a symbolic link keeps its
// link: the file it points at is the one replaced. Where the sysop lets this
// program write the bulletin but not create files in its directory, the
// bulletin is emptied and written in place under the share held below. While
// the new one is written this program holds the deny-all share of the
// bulletin's own name (without emptying it), which keeps a second run on
// another node waiting until this one has finished.
#include "bulletin/bulletin_writer.h"

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bulletin/bulletin_text.h"
#include "door/door.h"
#include "door/share.h"
#include "host/files.h"
#include "host/spawn.h"
#include "settings/run_settings.h"

namespace {

// Read/write, created when missing, never truncated: the old text stays until
// the new one replaces it.
constexpr host::OpenFlags HOLD_BULLETIN{host::Access::kReadWrite, true, false, false};

// The share of the bulletin and the new text beside it. Whatever way the
// writer leaves (a failure, or ProgramExit from a pause), the file beside is
// removed and the share given back.
class BulletinReplacement {
 public:
  explicit BulletinReplacement(const std::string& path) : path_(path) {}
  BulletinReplacement(const BulletinReplacement&) = delete;
  BulletinReplacement& operator=(const BulletinReplacement&) = delete;

  // beside_ goes after this, so that the signals stay held until the file
  // beside and an empty bulletin of this run's making are both gone.
  ~BulletinReplacement() {
    if (held_.is_open()) {
      // A bulletin that only this run's share brought into being goes again.
      // The file goes, never a link that led to it.
      if (created_here_ && host::file_size(held_) == 0)
        host::remove_file(host::final_target(path_));
      held_.close();
    }
  }

  bool open() {
    created_here_ = !host::path_exists(path_);
    held_ = nopen(path_, HOLD_BULLETIN);
    if (!held_.is_open()) return false;
    // Only once the share is held: waiting for it may bring a screen pause,
    // whose key wait must see a hang-up or terminate request.
    beside_.emplace(path_, &held_);
    return beside_->created();
  }

  bool write(const std::string& text) { return beside_->write(text); }

  // Puts the new text in the bulletin's place.
  bool commit() {
    if (!beside_->commit()) return false;
    created_here_ = false;
    return true;
  }

  // After a commit that renamed the new text over the old, the handle of
  // the old file, for the caller to close: its name leads to the new file
  // now, so the share it still holds keeps no one out. Otherwise a file
  // that is not open.
  host::File take_old_file() {
    if (!beside_ || beside_->in_place()) return host::File();
    return std::move(held_);
  }

 private:
  std::string path_;
  host::File held_;
  bool created_here_ = false;
  std::optional<host::FileBeside> beside_;
};

// Returns true when the bulletin is complete and closed, with `old_file` as
// replace_bulletin_file gives it. The messages come once the replacement is
// over, so that a screen pause they may bring waits with the signals as usual.
bool write_bulletin_file(host::File& old_file) {
  const char* path = run.bulletin_path.c_str();
  BulletinFileResult result = replace_bulletin_file(run.bulletin_path, bulletin_text(), &old_file);
  if (result == BulletinFileResult::kNotOpened) {
    out_printf("\n\x01h\x01rError opening %s\n", path);
    out_printf("\rShould be ok now.");
    out_printf("Error Converting %s to stream\r\n", path);
    return false;
  }
  if (result == BulletinFileResult::kNotWritten) {
    out_printf("\n\x01h\x01rError writing %s\n", path);
    return false;
  }
  return true;
}

// A file name as the converter must be given it: one that begins with a
// dash would be read as an option, so it is named from the current directory.
std::string converter_file_argument(const std::string& path) {
  return !path.empty() && path[0] == '-' ? "./" + path : path;
}

// The renditions that a sysop asks for by making their file beside the
// bulletin once (its name matched without regard to case): each is made again
// from every new bulletin, under the name the file has, so that it never
// shows an older ranking than the .ANS.
struct KeptRendition {
  const char* option;
  const char* extension;
};
constexpr KeptRendition KEPT_RENDITIONS[] = {{"--mono", ".MON"}, {"--html", ".HTM"}};

// msg2ans makes outfile.ANS, then the kept renditions; what it prints is its
// own affair, but a rendition it did not make fails the run. The command
// "msg2ans outfile.ASC outfile.ANS" goes to it as an argument vector, with no
// shell between, so that no character of outfile can change what runs. The
// old bulletin is let go of while the converter starts: the file system frees
// its blocks then, which can take as long as writing the new one. True when
// every rendition was made.
bool convert_bulletin(host::File old_file) {
  if (console.sink) console.sink->flush();
  long converter = start_converter({}, run.bulletin_path, run.outfile + ".ANS");
  old_file.close();
  bool made = host::wait_program(converter) == 0;
  for (const KeptRendition& kept : KEPT_RENDITIONS) {
    const std::string name = run.outfile + kept.extension;
    if (!host::is_plain_file(name)) continue;
    if (run_converter({kept.option}, run.bulletin_path, host::resolve_path(name)) != 0)
      made = false;
  }
  out_printf("\nConverting %s.asc to\n           %s.ans", run.outfile.c_str(), run.outfile.c_str());
  return made;
}

}  // namespace

long start_converter(const std::vector<std::string>& options, const std::string& in,
                     const std::string& out) {
  std::vector<std::string> args = options;
  args.push_back(converter_file_argument(in));
  args.push_back(converter_file_argument(out));
  return host::start_program("msg2ans", args);
}

int run_converter(const std::vector<std::string>& options, const std::string& in,
                  const std::string& out) {
  return host::wait_program(start_converter(options, in, out));
}

BulletinFileResult replace_bulletin_file(const std::string& path, const std::string& text,
                                         host::File* old_file) {
  bool opened = false, written = false;
  int saved_errno = 0;
  if (old_file != nullptr) *old_file = host::File();
  {
    BulletinReplacement file(path);
    opened = file.open();
    written = opened && file.write(text) && file.commit();
    saved_errno = errno;
    if (written && old_file != nullptr) *old_file = file.take_old_file();
  }
  errno = saved_errno;  // the clean-up must not hide why it failed
  if (!opened) return BulletinFileResult::kNotOpened;
  return written ? BulletinFileResult::kWritten : BulletinFileResult::kNotWritten;
}

bool write_bulletin() {
  run.bulletin_path = run.outfile + ".ASC";
  out_printf("\n\x01rWriting Bulletin to: \x01w%s", run.bulletin_path.c_str());
  host::File old_file;
  if (!write_bulletin_file(old_file)) return false;
  return convert_bulletin(std::move(old_file));
}
