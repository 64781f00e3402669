#include "driver/run_driver.h"

#include "door/door.h"
#include "host/sink.h"
#include "host/terminal.h"

int vostrel_main(int, char**) {
  int code = 0;
  try {
    load_session();
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  host::flush_standard_output();
  host::restore_terminal();
  return code;
}
