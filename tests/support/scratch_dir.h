// A new, empty directory for a test's files, made on either platform: under
// the system's temporary directory, named `prefix` and a part that no other
// test has taken (the directory's creation fails when one exists).
#ifndef VOSTREL_TESTS_SUPPORT_SCRATCH_DIR_H_
#define VOSTREL_TESTS_SUPPORT_SCRATCH_DIR_H_

#include <filesystem>
#include <random>
#include <string>

namespace support {

inline std::string make_scratch_dir(const std::string& prefix) {
  static std::mt19937_64 pick{std::random_device{}()};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / (prefix + std::to_string(pick() % 1000000000));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) return candidate.string();
  }
  return {};
}

}  // namespace support

#endif  // VOSTREL_TESTS_SUPPORT_SCRATCH_DIR_H_
