// mkboard: writes a board's binary files from a readable description (the
// format is documented at the top of description.h), or a large random user
// file for benchmarks.
//
//   mkboard DESCRIPTION OUTDIR
//   mkboard --random-users N --seed S [--user-tab] [--levels L,L,...] OUT/USER.DAT
//
// With --levels, each user's level is drawn from the levels listed instead of
// 0 to 99 (for boards where many users, or none, are at the skip level).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/description.h"
#include "board/files.h"
#include "board/random_users.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: mkboard DESCRIPTION OUTDIR\n"
               "       mkboard --random-users N --seed S [--user-tab] [--levels L,L,...] "
               "OUT/USER.DAT\n");
  return 2;
}

bool parse_count(const char* text, uint64_t& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return *text != '\0' && *end == '\0';
}

// "10,20,99": levels of 0 to 255, at least one.
bool parse_levels(const char* text, std::vector<unsigned>& levels) {
  std::string list = text;
  size_t start = 0;
  while (true) {
    size_t comma = list.find(',', start);
    std::string item = list.substr(start, comma == std::string::npos ? comma : comma - start);
    uint64_t level = 0;
    if (!parse_count(item.c_str(), level) || level > 255) return false;
    levels.push_back(static_cast<unsigned>(level));
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 6 && std::strcmp(argv[1], "--random-users") == 0 &&
      std::strcmp(argv[3], "--seed") == 0) {
    uint64_t count = 0, seed = 0;
    if (!parse_count(argv[2], count) || !parse_count(argv[4], seed)) return usage();
    board::UserFormat format = board::UserFormat::kUserDat;
    std::vector<unsigned> levels;
    for (int i = 5; i < argc - 1; ++i) {
      if (std::strcmp(argv[i], "--user-tab") == 0 && format == board::UserFormat::kUserDat) {
        format = board::UserFormat::kUserTab;
      } else if (std::strcmp(argv[i], "--levels") == 0 && levels.empty() && i + 1 < argc - 1) {
        if (!parse_levels(argv[++i], levels)) return usage();
      } else {
        return usage();
      }
    }
    const char* out = argv[argc - 1];
    if (!board::write_random_users(out, count, seed, format, levels)) {
      std::fprintf(stderr, "mkboard: cannot write %s\n", out);
      return 1;
    }
    return 0;
  }
  if (argc != 3) return usage();
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mkboard: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<board::OutputFile> files;
  std::string error;
  if (!board::parse_description(text.str(), files, error)) {
    std::fprintf(stderr, "mkboard: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::string out_dir = argv[2];
  if (!board::make_directories(out_dir)) {
    std::fprintf(stderr, "mkboard: cannot create %s\n", out_dir.c_str());
    return 1;
  }
  for (const board::OutputFile& f : files) {
    std::string path = out_dir + "/" + f.path;
    if (f.directory ? !board::make_directories(path) : !board::write_file(path, f.bytes)) {
      std::fprintf(stderr, "mkboard: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
