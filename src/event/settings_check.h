// vostrel-event --settings FILE --check: what each section of a valid
// settings file will make, one line each, on standard output.
#ifndef VOSTREL_EVENT_SETTINGS_CHECK_H_
#define VOSTREL_EVENT_SETTINGS_CHECK_H_

#include <string>

#include "event/settings_file.h"

// The lines for `settings` on a board whose user file is a user.tab or not.
std::string settings_check_text(const EventSettings& settings, bool user_tab);
void print_settings_check(const EventSettings& settings, bool user_tab);

#endif  // VOSTREL_EVENT_SETTINGS_CHECK_H_
