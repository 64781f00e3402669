// Files as the board's nodes share them: DOS paths, names matched without
// regard to case, share modes as whole-file flock locks, record locks as
// open-file-description fcntl locks.
#ifndef VOSTREL_HOST_FILES_H_
#define VOSTREL_HOST_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/file.h"
#include "host/signal_hold.h"

namespace host {

enum class Access { kReadOnly, kWriteOnly, kReadWrite };

struct OpenFlags {
  Access access = Access::kReadOnly;
  bool create = false;
  bool truncate = false;
  bool append = false;
};

enum class Share { kDenyNone, kDenyWrite, kDenyAll };

enum class OpenError { kNone, kDenied, kOther };

struct OpenResult {
  File file;
  OpenError error = OpenError::kNone;
};

// Turns a path as the board spells it into the host path to use: `\` becomes
// `/`, and a part that does not exist as spelled takes the directory entry
// that matches it without regard to case (an exact match wins; otherwise the
// first in byte order). Parts that match nothing are kept as spelled, so a
// file that is created lands under the name as spelled.
std::string resolve_path(const std::string& path);

// Opens with the share mode taken as a non-blocking flock right after the
// open; a truncating open truncates only once it holds its lock. A refused
// lock closes the file and reports kDenied.
OpenResult open_shared(const std::string& path, const OpenFlags& flags, Share share);

// Opens a file with no share lock, for reading (text streams of the session);
// not open when it cannot be opened.
File open_for_reading(const std::string& path);

// Low-level I/O; results as read(2)/write(2), retried on EINTR, writes whole
// unless the device refuses.
long read_file(const File& file, void* buffer, size_t length);
// The same at `offset`, without moving the position that read_file goes on from.
long read_at(const File& file, void* buffer, size_t length, int64_t offset);
long write_file(const File& file, const void* buffer, size_t length);
bool seek_file(const File& file, int64_t offset);
int64_t file_size(const File& file);
// Pushes the file's data to the disk and closes it; false when either step
// fails (a full disk can show only here).
bool sync_and_close(File& file);
// Pushes the file's data to the disk, leaving it open.
bool sync_file(const File& file);

// A write lock on bytes [offset, offset + length), refused at once when held.
bool lock_record(const File& file, int64_t offset, int64_t length);
// The same as a shared (read) lock, which other readers may hold at once.
bool lock_record_shared(const File& file, int64_t offset, int64_t length);
void unlock_record(const File& file, int64_t offset, int64_t length);

// True when the path names a regular file (not a directory).
bool is_plain_file(const std::string& path);
bool is_directory(const std::string& path);
bool path_exists(const std::string& path);
bool remove_file(const std::string& path);
bool rename_file(const std::string& from, const std::string& to);

// The file that `path` names in the end: resolve_path, then each symbolic
// link followed to what it points at (a relative link from the directory
// that holds it), also when that does not exist yet. Empty, with errno set,
// when the links go round in a loop or are too long to follow.
std::string final_target(const std::string& path);

// Creates an empty file beside the final target of `path` with a unique
// name, open for writing. When the target exists, the new file takes its
// owner and group (as far as this process may give them) and its permission
// bits; otherwise the usual permissions less the umask. Returns the file
// and fills `temp_path`, or a file that is not open.
File create_temp_beside(const std::string& path, std::string& temp_path);

// A new text for `path`, put where the sysop keeps it: a symbolic link stays
// and its final target gets the text. The text goes to a file beside the
// target (create_temp_beside) and is renamed over it only once complete and
// on disk, so it appears whole or not at all. Where no file may be made
// beside the target but the target itself may be written, the target is
// written in place instead under its deny-all share: `held`, when given,
// is the target already open and holding that share; otherwise the
// target is opened and the share taken here, waited for up to about two
// seconds while a reader holds it. In place, a failed write can leave the
// file short. Whatever way the writer leaves, the file beside does not stay;
// until it is gone, renamed or removed, hang-up, interrupt and terminate
// requests wait (a dropped line signals the whole process group).
class FileBeside {
 public:
  explicit FileBeside(const std::string& path, const File* held = nullptr);
  ~FileBeside();
  FileBeside(const FileBeside&) = delete;
  FileBeside& operator=(const FileBeside&) = delete;

  // False when neither a file beside nor the target in place could be
  // opened for the text (errno tells why).
  bool created() const { return file_ != nullptr && file_->is_open(); }
  // True when the text goes into the target itself.
  bool in_place() const { return in_place_; }
  // False on a short or failed write.
  bool write(const std::string& text);
  // Syncs and closes the file beside and renames it over the target, or
  // syncs the target written in place; false when a step fails (errno tells
  // why; the file beside goes with this object).
  bool commit();

 private:
  void open_in_place(const File* held);

  // First, so that the signals are held before the file exists and given
  // back only after it is gone.
  SignalsHeldBack held_signals_;
  std::string target_;
  std::string temp_path_;
  File own_;                    // the file beside, or the target opened here
  const File* file_ = nullptr;  // own_, or the caller's held target
  bool in_place_ = false;
};

}  // namespace host

#endif  // VOSTREL_HOST_FILES_H_
