/*
 * Defines the shared run state; resetting assigns fresh objects, so pass_number returns to 1.
 */
#include "settings/run_settings.h"

RunSettings run;
TitleValues titles;

void reset_run_state() {
  run = RunSettings{};
  titles = TitleValues{};
}
