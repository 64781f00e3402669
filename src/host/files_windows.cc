// The Windows half of files.h. Windows gives natively what the POSIX half
// imitates: names without case, both separators, share modes that the
// kernel enforces from the moment of the open (CreateFileW's share flags),
// and byte-range record locks (LockFileEx). A host::File holds the file's
// handle itself.
#include "host/files.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "host/clock.h"
#include "host/files_half.h"
#include "host/windows_support.h"

namespace host {
namespace {

HANDLE handle_of(const File& file) { return reinterpret_cast<HANDLE>(file.native()); }

File file_for(HANDLE handle) { return File(reinterpret_cast<File::Native>(handle)); }

DWORD attributes_of(const std::string& path) {
  return ::GetFileAttributesW(wide_path(path).c_str());
}

bool is_directory_attributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

DWORD share_flags(Share share) {
  switch (share) {
    case Share::kDenyNone:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    case Share::kDenyWrite:
      return FILE_SHARE_READ;
    case Share::kDenyAll:
      break;
  }
  return 0;
}

DWORD desired_access(const OpenFlags& flags) {
  // An appending open asks for appending alone (no FILE_WRITE_DATA), so that
  // every write lands at the end, whoever else writes the file.
  DWORD write =
      flags.append ? FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE : GENERIC_WRITE;
  switch (flags.access) {
    case Access::kReadOnly:
      return GENERIC_READ;
    case Access::kWriteOnly:
      return write;
    case Access::kReadWrite:
      return GENERIC_READ | write;
  }
  return GENERIC_READ;
}

// The OVERLAPPED that names byte `position` of a file, as a read at an
// offset and the record locks take it.
OVERLAPPED at_position(uint64_t position) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(position);
  where.OffsetHigh = static_cast<DWORD>(position >> 32);
  return where;
}

// As the kernel sees the board's files: a refusal because another handle
// holds the file or the range is the access-denied error of a shared open.
bool is_share_refusal(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// The file beside the target: "." + its name + a unique part, made with
// CREATE_NEW so that two writers never share one.
HANDLE create_unique_beside(const std::string& target, std::string& temp_path) {
  size_t slash = target.find_last_of("\\/");
  std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  static unsigned counter = 0;
  unsigned seed = static_cast<unsigned>(::GetCurrentProcessId()) * 2654435761u ^
                  static_cast<unsigned>(::GetTickCount64());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char unique[16];
    unsigned value = seed + 7919u * ++counter;
    for (int i = 0; i < 6; ++i) {
      unique[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[value % 36];
      value /= 36;
    }
    unique[6] = '\0';
    std::string candidate = directory + "." + base + "." + unique;
    // Shared for reading and removal: the caller's held file may become a
    // handle of it, and it is renamed while that one is open.
    HANDLE handle = ::CreateFileW(wide_path(candidate).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      temp_path = candidate;
      return handle;
    }
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      set_errno_from(error);
      return INVALID_HANDLE_VALUE;
    }
  }
  errno = EEXIST;
  return INVALID_HANDLE_VALUE;
}

// A reader of the old file that did not allow its removal holds the
// replacement up; it is tried again for about two seconds, as long as a
// shared open of the board's files waits.
constexpr int REPLACE_ATTEMPTS = 40;
constexpr int REPLACE_WAIT_MS = 50;

bool replace_whole(const std::string& from, const std::string& to) {
  std::wstring wide_from = wide_path(from);
  std::wstring wide_to = wide_path(to);
  for (int attempt = 0;; ++attempt) {
    // The rename is written through, so that it is on the disk when it
    // returns; a failed one leaves the old file as it was.
    if (::MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    DWORD error = ::GetLastError();
    bool held = is_share_refusal(error) || error == ERROR_ACCESS_DENIED;
    if (!held || attempt == REPLACE_ATTEMPTS) {
      set_errno_from(error);
      return false;
    }
    clock().sleep_ms(REPLACE_WAIT_MS);
  }
}

// The caller's held target, `held`, closed and made a read-only file of the
// new text instead, which shares everything (the converter reads it at
// once): the rename needs the target closed by every handle, this
// process's own too.
bool let_go_of_target(File* held, const std::string& new_file) {
  if (held == nullptr) return true;
  HANDLE handle = ::CreateFileW(wide_path(new_file).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_errno_from(::GetLastError());
    return false;
  }
  *held = file_for(handle);
  return true;
}

}  // namespace

File half::create_temp_for(const std::string& target, std::string& temp_path) {
  HANDLE handle = create_unique_beside(target, temp_path);
  if (handle == INVALID_HANDLE_VALUE) return File();
  return file_for(handle);
}

bool half::is_plain_target(const std::string& target) { return is_plain_file(target); }

bool half::truncate_held(const File& held) {
  return seek_file(held, 0) && ::SetEndOfFile(handle_of(held));
}

void half::remove_temp(const std::string& temp_path) {
  ::DeleteFileW(wide_path(temp_path).c_str());
}

bool half::replace_target(const std::string& temp_path, const std::string& target, File* held) {
  return let_go_of_target(held, temp_path) && replace_whole(temp_path, target);
}

std::string resolve_path(const std::string& path) { return path; }

OpenResult open_shared(const std::string& path, const OpenFlags& flags, Share share) {
  OpenResult result;
  HANDLE handle =
      ::CreateFileW(wide_path(path).c_str(), desired_access(flags), share_flags(share), nullptr,
                    flags.create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if (is_share_refusal(error)) {
      errno = EACCES;
      result.error = OpenError::kDenied;
      return result;
    }
    if (error == ERROR_ACCESS_DENIED && is_directory_attributes(attributes_of(path))) {
      errno = EISDIR;
    } else {
      set_errno_from(error);
    }
    result.error = OpenError::kOther;
    return result;
  }
  // The share mode came with the open, so truncating now truncates a file
  // that no one else may be writing.
  if (flags.truncate && !::SetEndOfFile(handle)) {
    set_errno_from(::GetLastError());
    ::CloseHandle(handle);
    result.error = OpenError::kOther;
    return result;
  }
  result.file = file_for(handle);
  return result;
}

File open_for_reading(const std::string& path) {
  HANDLE handle = ::CreateFileW(wide_path(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED && is_directory_attributes(attributes_of(path))) {
      errno = EISDIR;
    } else {
      set_errno_from(error);
    }
    return File();
  }
  return file_for(handle);
}

namespace {

// ReadFile until `length` bytes, the end of the file or an error; `at`,
// when given, is where the first byte is read from.
long read_handle(HANDLE handle, void* buffer, size_t length, const int64_t* at) {
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < length) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(length - done, 1u << 30));
    DWORD got = 0;
    OVERLAPPED where = at ? at_position(static_cast<uint64_t>(*at) + done) : OVERLAPPED{};
    if (!::ReadFile(handle, out + done, chunk, &got, at ? &where : nullptr)) {
      DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) break;
      set_errno_from(error);
      return done > 0 ? static_cast<long>(done) : -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<long>(done);
}

bool current_position(HANDLE handle, LARGE_INTEGER& position) {
  LARGE_INTEGER zero{};
  return ::SetFilePointerEx(handle, zero, &position, FILE_CURRENT) != 0;
}

}  // namespace

long read_file(const File& file, void* buffer, size_t length) {
  return read_handle(handle_of(file), buffer, length, nullptr);
}

long read_at(const File& file, void* buffer, size_t length, int64_t offset) {
  // A read at an offset moves a synchronous handle's position; it is put
  // back, as pread leaves it.
  HANDLE handle = handle_of(file);
  LARGE_INTEGER position{};
  bool saved = current_position(handle, position);
  long n = read_handle(handle, buffer, length, &offset);
  if (saved) ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  return n;
}

long write_file(const File& file, const void* buffer, size_t length) {
  HANDLE handle = handle_of(file);
  const char* in = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < length) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(length - done, 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(handle, in + done, chunk, &put, nullptr)) {
      set_errno_from(::GetLastError());
      return done > 0 ? static_cast<long>(done) : -1;
    }
    if (put == 0) break;
    done += put;
  }
  return static_cast<long>(done);
}

bool seek_file(const File& file, int64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  LARGE_INTEGER now{};
  return ::SetFilePointerEx(handle_of(file), to, &now, FILE_BEGIN) && now.QuadPart == offset;
}

int64_t file_size(const File& file) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle_of(file), &size)) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

bool sync_file(const File& file) {
  if (::FlushFileBuffers(handle_of(file))) return true;
  set_errno_from(::GetLastError());
  return false;
}

namespace {

bool set_record_lock(const File& file, DWORD flags, int64_t offset, int64_t length) {
  OVERLAPPED where = at_position(static_cast<uint64_t>(offset));
  uint64_t count = static_cast<uint64_t>(length);
  if (::LockFileEx(handle_of(file), flags | LOCKFILE_FAIL_IMMEDIATELY, 0, static_cast<DWORD>(count),
                   static_cast<DWORD>(count >> 32), &where))
    return true;
  // A range that another handle holds is refused as fcntl refuses it, so
  // that the waits above retry it the same way.
  DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
    errno = EACCES;
  } else {
    set_errno_from(error);
  }
  return false;
}

}  // namespace

bool lock_record(const File& file, int64_t offset, int64_t length) {
  return set_record_lock(file, LOCKFILE_EXCLUSIVE_LOCK, offset, length);
}

bool lock_record_shared(const File& file, int64_t offset, int64_t length) {
  return set_record_lock(file, 0, offset, length);
}

void unlock_record(const File& file, int64_t offset, int64_t length) {
  OVERLAPPED where = at_position(static_cast<uint64_t>(offset));
  uint64_t count = static_cast<uint64_t>(length);
  ::UnlockFileEx(handle_of(file), 0, static_cast<DWORD>(count), static_cast<DWORD>(count >> 32),
                 &where);
}

bool is_plain_file(const std::string& path) {
  DWORD attributes = attributes_of(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !is_directory_attributes(attributes) &&
         (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
}

bool is_directory(const std::string& path) { return is_directory_attributes(attributes_of(path)); }

bool path_exists(const std::string& path) { return attributes_of(path) != INVALID_FILE_ATTRIBUTES; }

bool remove_file(const std::string& path) {
  if (::DeleteFileW(wide_path(path).c_str())) return true;
  set_errno_from(::GetLastError());
  return false;
}

bool rename_file(const std::string& from, const std::string& to) {
  if (::MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return true;
  set_errno_from(::GetLastError());
  return false;
}

// Links are rare on a board's Windows disk and are followed by the open
// itself; the file a path names is the path.
std::string final_target(const std::string& path) { return resolve_path(path); }

File create_temp_beside(const std::string& path, std::string& temp_path) {
  return half::create_temp_for(final_target(path), temp_path);
}

}  // namespace host
