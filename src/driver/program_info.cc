/*
 * Answers --help and --version on standard output, but only when that word is the sole argument.
 */
#include "driver/program_info.h"

#include <cstdio>
#include <cstring>

#include "settings/program_texts.h"

std::string plain_usage_text() {
  std::string text;
  for (const char* c = usage_text; *c != '\0'; ++c) {
    if (*c == '\x01') {
      // A Ctrl-A at the very end has no code character; skipping one would carry c past the
      // terminator.
      if (c[1] == '\0') break;
      ++c;  // the code character goes with it
      continue;
    }
    text += *c;
  }
  // Checked after the codes are gone, so a line feed that stood behind opening codes is found too.
  if (!text.empty() && text.front() == '\n') text.erase(0, 1);
  if (text.empty() || text.back() != '\n') text += '\n';
  return text;
}

std::string version_line() {
  return std::string("vostrel " VOSTREL_VERSION " (bulletin format V ") + version_major + "." +
         version_minor + version_revision + version_suffix + ")\n";
}

bool answer_program_info(int argc, const char* const* argv) {
  if (argc != 2) return false;
  std::string text;
  if (std::strcmp(argv[1], "--help") == 0) {
    text = plain_usage_text();
  } else if (std::strcmp(argv[1], "--version") == 0) {
    text = version_line();
  } else {
    return false;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return true;
}
