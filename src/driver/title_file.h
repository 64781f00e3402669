#ifndef VOSTREL_DRIVER_TITLE_FILE_H_
#define VOSTREL_DRIVER_TITLE_FILE_H_

#include <string>

#include "settings/run_settings.h"

// Reads the nine lines of the title file `path` (opened deny-write, waited
// for while another program holds it) into `values`. Returns 0, or -1 when
// the file cannot be opened (errno tells why; `values` is then unchanged).
int read_titles(const std::string& path, TitleValues& values);

// Reads TITLES.TXT from the current directory into the title values.
void load_titles();

#endif  // VOSTREL_DRIVER_TITLE_FILE_H_
