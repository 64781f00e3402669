// Test helpers: USER.DAT records written byte by byte, and a scratch
// directory for the files.
#ifndef VOSTREL_RANKING_USER_FILE_TEST_UTIL_H_
#define VOSTREL_RANKING_USER_FILE_TEST_UTIL_H_

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/file.h"
#include "host/reader.h"
#include "ranking/user_record.h"

namespace user_file_test {

// A file opened for reading, and the reads a scan makes of it.
struct ReadableFile {
  ReadableFile(const char* path, int flags) : file(::open(path, flags)) {}
  explicit ReadableFile(int fd) : file(fd) {}
  host::File file;
  host::FileReader reader{file};
};

// One record: every byte ETX, then the given texts at their offsets.
class RecordBytes {
 public:
  RecordBytes() : bytes_(USER_RECORD_LENGTH, '\x03') {}
  RecordBytes& put(size_t offset, const std::string& text) {
    bytes_.replace(offset, text.size(), text);
    return *this;
  }
  RecordBytes& name(const std::string& t) { return put(USER_NAME_OFFSET, t); }
  RecordBytes& level(const std::string& t) { return put(USER_LEVEL_OFFSET, t); }
  RecordBytes& flags(const std::string& t) { return put(USER_FLAGS_OFFSET, t); }
  RecordBytes& posts(const std::string& t) { return put(USER_POSTS_OFFSET, t); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// A user as the tests usually need one: a name, a level and one counter.
inline std::string user(const std::string& name, const std::string& level, size_t counter_offset,
                        const std::string& counter, const std::string& flags = "00000000") {
  return RecordBytes().name(name).level(level).flags(flags).put(counter_offset, counter).bytes();
}

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vostrel-rank-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file(name);
  }

 private:
  std::string path_;
};

}  // namespace user_file_test

#endif  // VOSTREL_RANKING_USER_FILE_TEST_UTIL_H_
