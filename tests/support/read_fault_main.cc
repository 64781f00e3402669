// vostrel, or vostrel-event when built with VOSTREL_READ_FAULT_EVENT, whose
// scans of the user file fail the reads that the environment names, as a
// failing disk would: VOSTREL_FAIL_READ is the block whose read fails (0 the
// first), VOSTREL_FAIL_READ_AT the read at a place (0 the look at the head).
// Only the end-to-end tests of read errors run these programs.
#include <cerrno>
#include <cstdlib>

#include "support/failing_reader.h"

#ifdef VOSTREL_READ_FAULT_EVENT
#include "event/event_run.h"
#else
#include "driver/run_driver.h"
#endif

namespace {

long index_from(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtol(value, nullptr, 10) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  support::ReadFaults faults;
  faults.failing_read = index_from("VOSTREL_FAIL_READ");
  faults.failing_read_at = index_from("VOSTREL_FAIL_READ_AT");
  faults.error = EIO;
  support::ScanReadFaults in_place(faults);
#ifdef VOSTREL_READ_FAULT_EVENT
  return vostrel_event_main(argc, argv);
#else
  return vostrel_main(argc, argv);
#endif
}
