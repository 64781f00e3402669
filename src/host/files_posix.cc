/*
 * Carries out the shared file calls on a system with case-sensitive names and with locks that bind
 * only programs that ask for them. Calls that take a path from the board run it through
 * resolve_path first, while the functions in `half` take a final target that is already resolved.
 * An open yields a File, whose descriptor the read, write, seek, sync and record-lock calls then
 * use. A failed open leaves errno telling why, so errno is saved or set around the close that
 * comes before the return.
 */
#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_fields.h"
#include "host/files_half.h"

namespace host {
namespace {

int fd_of(const File& file) { return static_cast<int>(file.native()); }

// lstat looks at the name itself, so a symbolic link whose target is missing still counts as
// present.
bool exists_as_spelled(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `directory` that matches `name` without regard to case, the
// first in byte order; empty when there is none.
std::string find_entry(const std::string& directory, const std::string& name) {
  // The first part of a relative path has an empty directory, which means the current one. A
  // directory that cannot be opened counts as holding no match.
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return {};
  std::string best;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view candidate(entry->d_name);
    if (candidate == "." || candidate == "..") continue;
    if (!equal_ignoring_case(candidate, name)) continue;
    // readdir gives no set order, so all entries are compared: for `Abc`, `ABC` beats `abc`
    // because A (65) sorts before a (97). The name is copied because the next readdir may
    // overwrite the entry.
    if (best.empty() || candidate < best) best = std::string(candidate);
  }
  ::closedir(dir);
  return best;
}

int open_flags_for(const OpenFlags& flags) {
  int o = O_CLOEXEC;
  switch (flags.access) {
    case Access::kReadOnly:
      o |= O_RDONLY;
      break;
    case Access::kWriteOnly:
      o |= O_WRONLY;
      break;
    case Access::kReadWrite:
      o |= O_RDWR;
      break;
  }
  if (flags.create) o |= O_CREAT;
  if (flags.append) o |= O_APPEND;
  return o;  // never O_TRUNC: truncation waits for the lock
}

mode_t current_umask() {
  // umask(2) tells the old mask only by setting a new one, so the mask is 0 for a moment and then
  // put back.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// As the kernel follows links on an open.
constexpr int MAX_LINK_HOPS = 40;

}  // namespace

File half::create_temp_for(const std::string& target, std::string& temp_path) {
  size_t slash = target.rfind('/');
  std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // The file lies in the target's own directory because rename cannot cross file systems:
  // `/text/a.asc` gives `/text/.a.asc.XXXXXX`. mkostemp overwrites the X's, hence the writable
  // copy below.
  std::string pattern = directory + "." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  File file(::mkostemp(name.data(), O_CLOEXEC));
  if (!file.is_open()) return file;
  int fd = fd_of(file);
  // A replacement keeps what the sysop gave the file it replaces: its owner
  // and group where this process may give them (a group alone when only
  // that is allowed), then its permissions, which a change of owner may
  // have cut.
  struct stat existing {};
  // mkostemp gives at most mode 0600, so the usual mode is worked out here: a umask of 022 gives
  // 0666 & ~022 = 0644.
  mode_t mode = 0666 & ~current_umask();
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    // Where neither may be given, the replacement is this process's own.
    bool given = ::fchown(fd, existing.st_uid, existing.st_gid) == 0 ||
                 ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) == 0;
    (void)given;
    mode = existing.st_mode & 07777;
  }
  ::fchmod(fd, mode);
  temp_path.assign(name.data());
  return file;
}

bool half::is_plain_target(const std::string& target) {
  struct stat st {};
  return ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool half::truncate_held(const File& held) {
  // ftruncate leaves the position where it was; without the seek, the next write could start past
  // the end and leave a gap of zero bytes.
  return ::ftruncate(fd_of(held), 0) == 0 && seek_file(held, 0);
}

void half::remove_temp(const std::string& temp_path) { ::unlink(temp_path.c_str()); }

// A POSIX rename replaces a target that is still open, so the held file is not needed; its
// descriptor goes on naming the old file.
bool half::replace_target(const std::string& temp_path, const std::string& target, File*) {
  return ::rename(temp_path.c_str(), target.c_str()) == 0;
}

std::string resolve_path(const std::string& path) {
  std::string spelled = path;
  std::replace(spelled.begin(), spelled.end(), '\\', '/');
  if (spelled.empty() || exists_as_spelled(spelled)) return spelled;

  // The path is rebuilt part by part, each looked up in the directory matched so far:
  // `/DATA/user/name.dat` grows from `/` to `/Data/`, `/Data/User/` and `/Data/User/NAME.DAT`.
  std::string result = spelled[0] == '/' ? "/" : "";
  size_t pos = 0;
  bool matching = true;  // once a part matches nothing, the rest cannot exist
  while (pos < spelled.size()) {
    size_t slash = spelled.find('/', pos);
    size_t end = slash == std::string::npos ? spelled.size() : slash;
    std::string part = spelled.substr(pos, end - pos);
    if (!part.empty()) {
      std::string directory = result;
      std::string candidate = result + part;
      if (matching && part != "." && part != ".." && !exists_as_spelled(candidate)) {
        std::string found = find_entry(directory, part);
        if (found.empty()) {
          matching = false;
        } else {
          candidate = result + found;
        }
      }
      result = candidate;
    }
    if (slash == std::string::npos) break;
    // One slash follows each part, so doubled slashes shrink to one and a trailing slash stays.
    if (!result.empty() && result.back() != '/') result += '/';
    pos = slash + 1;
  }
  return result;
}

OpenResult open_shared(const std::string& path, const OpenFlags& flags, Share share) {
  OpenResult result;
  std::string host_path = resolve_path(path);
  int opened;
  do {
    opened = ::open(host_path.c_str(), open_flags_for(flags), 0666);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) {
    result.error = OpenError::kOther;
    return result;
  }
  File file(opened);
  int fd = opened;
  struct stat st {};
  // open(2) accepts a directory for reading, so it is turned away here; errno is set after the
  // close, which may change it.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    file.close();
    errno = EISDIR;
    result.error = OpenError::kOther;
    return result;
  }
  if (share != Share::kDenyNone) {
    // A shared flock lets other deny-write opens in but refuses deny-all ones; an exclusive flock
    // refuses both. A deny-none open takes no lock, so it is neither refused here nor noticed by
    // the others.
    int op = (share == Share::kDenyWrite ? LOCK_SH : LOCK_EX) | LOCK_NB;
    int rc;
    do {
      rc = ::flock(fd, op);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
      int saved = errno;
      file.close();  // another process holds it: leave the file alone
      errno = saved;
      result.error = (saved == EWOULDBLOCK) ? OpenError::kDenied : OpenError::kOther;
      return result;
    }
  }
  if (flags.truncate && ::ftruncate(fd, 0) < 0) {
    int saved = errno;
    file.close();
    errno = saved;
    result.error = OpenError::kOther;
    return result;
  }
  result.file = std::move(file);
  return result;
}

File open_for_reading(const std::string& path) {
  std::string host_path = resolve_path(path);
  int fd;
  do {
    fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  File file(fd < 0 ? File::kNone : fd);
  struct stat st {};
  if (file.is_open() && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    file.close();
    errno = EISDIR;
  }
  return file;
}

namespace {

// Moves bytes until `length` of them, the end of the file, a device that
// takes no more, or an error; `move_some(done)` moves the next part, from
// `done` bytes on, as read(2) or write(2) does. EINTR retries.
template <typename MoveSome>
long move_whole(size_t length, MoveSome move_some) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = move_some(done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes already moved count for more than the error: a failure after 512 of 1000 bytes gives
      // 512, one before the first byte gives -1. Callers find a short transfer by comparing with
      // `length`.
      return done > 0 ? static_cast<long>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

}  // namespace

long read_file(const File& file, void* buffer, size_t length) {
  int fd = fd_of(file);
  char* out = static_cast<char*>(buffer);
  return move_whole(length, [&](size_t done) { return ::read(fd, out + done, length - done); });
}

long read_at(const File& file, void* buffer, size_t length, int64_t offset) {
  int fd = fd_of(file);
  char* out = static_cast<char*>(buffer);
  return move_whole(length, [&](size_t done) {
    return ::pread(fd, out + done, length - done,
                   static_cast<off_t>(offset + static_cast<int64_t>(done)));
  });
}

long write_file(const File& file, const void* buffer, size_t length) {
  int fd = fd_of(file);
  const char* in = static_cast<const char*>(buffer);
  return move_whole(length, [&](size_t done) { return ::write(fd, in + done, length - done); });
}

bool seek_file(const File& file, int64_t offset) {
  return ::lseek(fd_of(file), offset, SEEK_SET) == offset;
}

int64_t file_size(const File& file) {
  struct stat st {};
  if (::fstat(fd_of(file), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool sync_file(const File& file) {
  int rc;
  do {
    rc = ::fsync(fd_of(file));
  } while (rc < 0 && errno == EINTR);
  return rc == 0;
}

namespace {

// The lock belongs to the open file description, so closing another descriptor of the same file
// does not drop it, as it would with F_SETLK. F_OFD_SETLK needs l_pid to be 0, which the empty
// initialiser sees to. A length of 0 reaches to the end of the file, however far it grows.
bool set_record_lock(const File& file, short type, int64_t offset, int64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = length;
  return ::fcntl(fd_of(file), F_OFD_SETLK, &lock) == 0;
}

}  // namespace

bool lock_record(const File& file, int64_t offset, int64_t length) {
  return set_record_lock(file, F_WRLCK, offset, length);
}

bool lock_record_shared(const File& file, int64_t offset, int64_t length) {
  return set_record_lock(file, F_RDLCK, offset, length);
}

void unlock_record(const File& file, int64_t offset, int64_t length) {
  set_record_lock(file, F_UNLCK, offset, length);
}

bool is_plain_file(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a regular file counts as one.
  return ::stat(resolve_path(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(resolve_path(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool path_exists(const std::string& path) {
  struct stat st {};
  return ::stat(resolve_path(path).c_str(), &st) == 0;
}

// unlink takes away a symbolic link itself, not the file it points at.
bool remove_file(const std::string& path) { return ::unlink(resolve_path(path).c_str()) == 0; }

bool rename_file(const std::string& from, const std::string& to) {
  // Both names are matched first, so an existing file that differs from `to` only in case is the
  // one replaced.
  return ::rename(resolve_path(from).c_str(), resolve_path(to).c_str()) == 0;
}

std::string final_target(const std::string& path) {
  std::string current = resolve_path(path);
  // Up to 40 links are followed; the last round only looks whether the name reached is still a
  // link, and if so ends in ELOOP.
  for (int hops = 0; hops <= MAX_LINK_HOPS; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    if (hops == MAX_LINK_HOPS) break;
    char link[PATH_MAX];
    ssize_t n = ::readlink(current.c_str(), link, sizeof link);
    if (n <= 0) return current;
    // readlink does not report a cut, so a full buffer may hold only part of the name.
    if (static_cast<size_t>(n) == sizeof link) {
      errno = ENAMETOOLONG;  // cut short: not a name to use
      return {};
    }
    std::string points_at(link, static_cast<size_t>(n));
    // `/r/bull/A.ASC` pointing at `../text/a.asc` gives `/r/bull/../text/a.asc`; the `..` is left
    // for the kernel to follow.
    if (points_at[0] != '/') {
      size_t slash = current.rfind('/');
      if (slash != std::string::npos) points_at = current.substr(0, slash + 1) + points_at;
    }
    current = points_at;
  }
  errno = ELOOP;
  return {};
}

File create_temp_beside(const std::string& path, std::string& temp_path) {
  std::string target = final_target(path);
  if (target.empty()) return File();
  return half::create_temp_for(target, temp_path);
}

}  // namespace host
