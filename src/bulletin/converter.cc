/*
 * Parses the options, reads IN whole into memory, builds the rendition there and only then
 * replaces OUT. The first step that fails is reported on standard error and decides the exit code,
 * and no later step runs. Help and version end the run before a file is touched.
 */
#include "bulletin/converter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bulletin/ansi_rendition.h"
#include "bulletin/converter_options.h"
#include "bulletin/html_rendition.h"
#include "host/files.h"

namespace {

void report(const char* what, const std::string& path, int error) {
  std::fprintf(stderr, "msg2ans: %s %s: %s\n", what, path.c_str(), std::strerror(error));
}

bool read_whole_file(const std::string& path, std::string& text) {
  host::File file = host::open_for_reading(path);
  if (!file.is_open()) {
    report("cannot open", path, errno);
    return false;
  }
  char buffer[65536];
  long n;
  while ((n = host::read_file(file, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(n));
  // Closing may change errno, so the read's error is kept first; it counts only when n is
  // negative.
  int error = errno;
  file.close();
  if (n < 0) {
    report("cannot read", path, error);
    return false;
  }
  return true;
}

// The output appears whole or not at all, through a link where it is one;
// in a directory where no file may be made, written in place
// (host::FileBeside).
bool replace_file(const std::string& path, const std::string& text) {
  host::FileBeside file(path);
  if (file.created() && file.write(text) && file.commit()) return true;
  // An errno of 0 would print as no error at all, so EIO stands in for it.
  report("cannot write", path, errno ? errno : EIO);
  return false;
}

std::string rendition(const ConverterOptions& options, std::string_view coded) {
  // With --html, --mono picks the page's colours; without it, the monochrome ANSI form.
  if (options.html)
    return html_rendition(coded, options.fragment ? HtmlForm::fragment : HtmlForm::page,
                          options.mono ? HtmlColours::mono : HtmlColours::colour);
  return options.mono ? mono_rendition(coded) : ansi_rendition(coded);
}

}  // namespace

int msg2ans_main(int argc, char** argv) {
  ConverterOptions options;
  std::string error;
  if (!parse_converter_options(argc, argv, options, error)) {
    std::fprintf(stderr, "msg2ans: %s\n%s", error.c_str(), CONVERTER_USAGE);
    return MSG2ANS_USAGE_ERROR;
  }
  if (options.help) {
    std::fputs(CONVERTER_USAGE, stdout);
    std::fputs(CONVERTER_HELP, stdout);
    return MSG2ANS_OK;
  }
  if (options.version) {
    std::fputs("msg2ans " VOSTREL_VERSION "\n", stdout);
    return MSG2ANS_OK;
  }
  std::string coded;
  if (!read_whole_file(options.in_path, coded)) return MSG2ANS_FILE_ERROR;
  // The rendition is complete before OUT is opened, and IN is closed by then, so both may name one
  // file.
  if (!replace_file(options.out_path, rendition(options, coded))) return MSG2ANS_FILE_ERROR;
  return MSG2ANS_OK;
}
