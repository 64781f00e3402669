// vostrel-event --settings FILE: every bulletin of the settings file from one
// read of the user file, the period snapshots beside it.
#ifndef VOSTREL_EVENT_SETTINGS_RUN_H_
#define VOSTREL_EVENT_SETTINGS_RUN_H_

#include <string>

#include "event/period.h"

struct SettingsRunOptions {
  std::string settings_path;
  bool quiet = false;
  bool check = false;  // only validate and tell what each section makes
};

// Runs the settings file at the time `clock` gives and returns the exit
// code: EVENT_OK, EVENT_FILE_ERROR (a file not read or written, a damaged
// snapshot set aside) or EVENT_USAGE_ERROR (a settings error, before
// anything is written).
int run_settings_event(const SettingsRunOptions& options, EventClock& clock);

#endif  // VOSTREL_EVENT_SETTINGS_RUN_H_
