// TITLES.TXT: six bulletin titles and three Ctrl-A code strings, one a line.
#include "driver/title_file.h"

#include <string>

#include "base/text_fields.h"
#include "door/door.h"
#include "door/share.h"
#include "host/files.h"
#include "host/text_stream.h"
#include "settings/run_settings.h"

namespace {

constexpr size_t TITLE_READ_CHARS = 199;

}  // namespace

int read_titles(const std::string& path, TitleValues& values) {
  host::File file = nopen(path, NOPEN_READ);
  if (!file.is_open()) return -1;
  // The stream over the handle cannot fail to be made here, so the
  // "converting TITLES.TXT to stream" failure has no cause on this host.
  host::LineReader reader(file, true);
  std::string* destinations[9] = {
      &values.category_titles[0], &values.category_titles[1], &values.category_titles[2],
      &values.category_titles[3], &values.category_titles[4], &values.category_titles[5],
      &values.name_codes,         &values.value_codes,        &values.unit_codes};
  for (int i = 0; i < 9; ++i) {
    // A file of fewer than nine lines gives the missing lines empty values.
    std::string line;
    reader.read_line(line, TITLE_READ_CHARS);
    // The values are NUL-terminated texts: a NUL byte in a line ends its value.
    if (size_t nul = line.find('\0'); nul != std::string::npos) line.erase(nul);
    trim_text(line);
    if (i >= 6 && line.size() > CODES_MAX_CHARS) line.resize(CODES_MAX_CHARS);
    *destinations[i] = line;
  }
  file.close();
  return 0;
}

void load_titles() {
  out_printf("\nConverting TITLES.TXT");
  if (read_titles("TITLES.TXT", titles) < 0) {
    out_str("\x01h\x01r\x01iError\x01n\x01r\x01h opening TITLES.TXT\r\n");
    out_str("\x01w1hMake sure the file TITLES.TXT exist in the VOSTREL Directory.");
    end_program(1);
  }
}
