// The part of files.h that both platforms share: what is built only from the
// other calls of files.h and the few steps of files_half.h.
#include "host/files.h"

#include <cerrno>
#include <utility>

#include "host/clock.h"
#include "host/files_half.h"

namespace host {
namespace {

// A target written in place waits for its readers about as long as a
// shared open of the board's files does.
constexpr int IN_PLACE_LOCK_ATTEMPTS = 40;
// 40 waits of 50 ms come to about 2000 ms.
constexpr int IN_PLACE_LOCK_WAIT_MS = 50;

}  // namespace

bool sync_and_close(File& file) {
  if (!file.is_open()) return false;
  bool ok = sync_file(file);
  if (!file.close()) ok = false;
  return ok;
}

FileBeside::FileBeside(const std::string& path, File* held) : held_(held) {
  target_ = final_target(path);
  if (target_.empty()) return;
  own_ = half::create_temp_for(target_, temp_path_);
  if (own_.is_open()) {
    file_ = &own_;
    return;
  }
  temp_path_.clear();
  // No file may be made in the target's directory: the target itself may
  // still be writable, as a sysop who locks the directory means it to be.
  if (errno == EACCES || errno == EPERM) open_in_place(held_);
}

void FileBeside::open_in_place(const File* held) {
  int denied_errno = errno;
  if (!half::is_plain_target(target_)) {
    errno = denied_errno;
    return;
  }
  if (held == nullptr) {
    // Opened without truncation, locked, and only then truncated.
    const OpenFlags rewrite{Access::kWriteOnly, false, true, false};
    OpenResult result;
    for (int attempt = 0;; ++attempt) {
      result = open_shared(target_, rewrite, Share::kDenyAll);
      if (result.error != OpenError::kDenied || attempt == IN_PLACE_LOCK_ATTEMPTS) break;
      clock().sleep_ms(IN_PLACE_LOCK_WAIT_MS);
    }
    if (!result.file.is_open()) return;
    own_ = std::move(result.file);
    file_ = &own_;
  } else if (!half::truncate_held(*held)) {
    return;
  } else {
    file_ = held;
  }
  in_place_ = true;
}

FileBeside::~FileBeside() {
  // The file beside closes first (own_ goes after this body).
  own_.close();
  if (!temp_path_.empty()) half::remove_temp(temp_path_);
}

bool FileBeside::write(const std::string& text) {
  return write_file(*file_, text.data(), text.size()) == static_cast<long>(text.size());
}

bool FileBeside::commit() {
  const File* file = file_;
  file_ = nullptr;
  if (in_place_) return file == &own_ ? sync_and_close(own_) : sync_file(*file);
  if (!sync_and_close(own_) || !half::replace_target(temp_path_, target_, held_)) return false;
  temp_path_.clear();
  return true;
}

}  // namespace host
