// What every fuzz target shares: a private working directory, the reset of
// the program-wide state before each input, captured console output, and the
// checks that turn a broken promise into a crash that libFuzzer keeps.
#ifndef VOSTREL_FUZZ_FUZZ_SUPPORT_H_
#define VOSTREL_FUZZ_FUZZ_SUPPORT_H_

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "host/sink.h"
#include "ranking/ranking.h"
#include "settings/run_settings.h"
#include "support/program_state.h"

// A property that must hold for every input; a failure aborts, so libFuzzer
// saves the input.
#define FUZZ_CHECK(cond, ...)                                                       \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__, __LINE__, #cond); \
      std::fprintf(stderr, __VA_ARGS__);                                            \
      std::fprintf(stderr, "\n");                                                   \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

namespace fuzz {

// The process's private directory, made once under $TMPDIR (or /tmp) and
// made the current directory, so that every relative path a target or the
// code under test uses lands inside it. Removed when the process exits.
inline const std::string& work_dir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vostrel-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    if (::chdir(pattern.c_str()) != 0) {
      std::perror("chdir");
      std::abort();
    }
    static std::string remove_at_exit;
    remove_at_exit = pattern;
    std::atexit([] {
      std::error_code ignored;
      if (::chdir("/") == 0) std::filesystem::remove_all(remove_at_exit, ignored);
    });
    return pattern;
  }();
  return dir;
}

// Called from LLVMFuzzerInitialize, before libFuzzer reads its arguments:
// makes the paths among them absolute (and the crash files go to the
// directory of the start, not to the private one), then enters work_dir().
inline void prepare_process(int* argc, char*** argv) {
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  std::string start = std::filesystem::current_path().string() + "/";
  auto absolute = [&](const std::string& path) {
    return path.empty() || path[0] == '/' ? path : start + path;
  };
  bool has_artifact_prefix = false;
  for (int i = 0; i < *argc; ++i) {
    std::string arg = (*argv)[i];
    if (i > 0 && arg[0] != '-') {
      arg = absolute(arg);
    } else if (i > 0) {
      for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                               "-merge_control_file=", "-features_dir="}) {
        std::string f(flag);
        if (arg.compare(0, f.size(), f) == 0) arg = f + absolute(arg.substr(f.size()));
      }
      if (arg.compare(0, 17, "-artifact_prefix=") == 0) has_artifact_prefix = true;
    }
    args.push_back(arg);
  }
  if (!has_artifact_prefix) args.push_back("-artifact_prefix=" + start);
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(args.size());
  *argv = pointers.data();
  work_dir();
}

// Writes a file of the working directory (relative name), replacing it.
inline void write_file(const std::string& name, std::string_view bytes) {
  FILE* f = std::fopen(name.c_str(), "wb");
  FUZZ_CHECK(f != nullptr, "cannot write %s", name.c_str());
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline bool read_file(const std::string& name, std::string& bytes) {
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  bytes.clear();
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return true;
}

inline bool exists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

inline int open_descriptor_count() {
  int count = 0;
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return -1;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] != '.') ++count;
  }
  ::closedir(d);
  return count - 1;  // the directory stream itself
}

// The names in the working directory (not recursive), sorted.
inline std::string directory_listing() {
  std::string names;
  std::error_code ec;
  std::vector<std::string> all;
  for (const auto& e : std::filesystem::directory_iterator(".", ec)) {
    all.push_back(e.path().filename().string());
  }
  std::sort(all.begin(), all.end());
  for (const auto& n : all) names += n + " ";
  return names;
}

// One input's run: the program-wide state back at its start values, console
// output into `sink`, and a check at the end that no descriptor was left open.
class Run {
 public:
  Run() : descriptors_(open_descriptor_count()) {
    work_dir();
    reset_program_state();
    console.sink = &sink;
  }
  ~Run() {
    console.sink = nullptr;
    console.pause_hook = nullptr;
    int now = open_descriptor_count();
    FUZZ_CHECK(now <= descriptors_, "%d file descriptors left open", now - descriptors_);
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Calls f; an end of the program is an outcome like any other. Returns the
  // exit code, or -1 when f returned.
  template <typename F>
  int call(F&& f) {
    try {
      f();
    } catch (const ProgramExit& e) {
      return e.code;
    }
    return -1;
  }

  host::StringSink sink;

 private:
  int descriptors_;
};

// Takes input bytes from the front, then zeros when they run out.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t u16() {
    uint16_t low = byte();
    return static_cast<uint16_t>(low | (byte() << 8));
  }
  std::string_view take(size_t n) {
    n = std::min(n, size_ - pos_);
    std::string_view s(reinterpret_cast<const char*>(data_) + pos_, n);
    pos_ += n;
    return s;
  }
  std::string_view rest() { return take(size_ - pos_); }
  // Two files in one input: a separator byte, then the rest cut at its first
  // copy. `second` is absent when the separator does not come again.
  struct Parts {
    std::string_view first;
    std::optional<std::string_view> second;
  };
  Parts split_at_separator() {
    char separator = static_cast<char>(byte());
    std::string_view all = rest();
    size_t cut = all.find(separator);
    if (cut == std::string_view::npos) return {all, std::nullopt};
    return {all.substr(0, cut), all.substr(cut + 1)};
  }
  size_t left() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace fuzz

#endif  // VOSTREL_FUZZ_FUZZ_SUPPORT_H_
