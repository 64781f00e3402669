#ifndef VOSTREL_DRIVER_TITLE_FILE_H_
#define VOSTREL_DRIVER_TITLE_FILE_H_

// Reads TITLES.TXT from the current directory into the title values.
void load_titles();

#endif  // VOSTREL_DRIVER_TITLE_FILE_H_
