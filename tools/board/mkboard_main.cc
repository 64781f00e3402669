// mkboard: writes a board's binary files from a readable description (the
// format is documented at the top of board.h), or a large random user file
// for benchmarks.
//
//   mkboard DESCRIPTION OUTDIR
//   mkboard --random-users N --seed S [--user-tab] OUT/USER.DAT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "board/board.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: mkboard DESCRIPTION OUTDIR\n"
               "       mkboard --random-users N --seed S [--user-tab] OUT/USER.DAT\n");
  return 2;
}

bool parse_count(const char* text, uint64_t& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return *text != '\0' && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 6 || argc == 7) && std::strcmp(argv[1], "--random-users") == 0 &&
      std::strcmp(argv[3], "--seed") == 0) {
    uint64_t count = 0, seed = 0;
    if (!parse_count(argv[2], count) || !parse_count(argv[4], seed)) return usage();
    if (argc == 7 && std::strcmp(argv[5], "--user-tab") != 0) return usage();
    board::UserFormat format =
        argc == 7 ? board::UserFormat::kUserTab : board::UserFormat::kUserDat;
    const char* out = argv[argc - 1];
    if (!board::write_random_users(out, count, seed, format)) {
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
