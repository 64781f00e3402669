/*
 * Sorts the arguments into flags and file names in one pass, then checks the combination once all
 * are known, so options may stand before, between or after the files.
 */
#include "bulletin/converter_options.h"

#include <cstring>
#include <vector>

bool parse_converter_options(int argc, char** argv, ConverterOptions& options, std::string& error) {
  std::vector<std::string> files;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A lone "-", "-b.ASC" and an empty argument do not begin with "--", so they count as file
    // names.
    if (options_end || arg.compare(0, 2, "--") != 0) {
      files.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--html") {
      options.html = true;
    } else if (arg == "--fragment") {
      options.fragment = true;
    } else if (arg == "--mono") {
      options.mono = true;
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  // Returns before the file checks and leaves both paths empty, even if files were given.
  if (options.help || options.version) return true;
  if (options.fragment && !options.html) {
    error = "--fragment goes with --html";
    return false;
  }
  if (files.size() != 2) {
    error = files.size() < 2 ? "input and output files needed" : "too many files";
    return false;
  }
  options.in_path = files[0];
  options.out_path = files[1];
  return true;
}
