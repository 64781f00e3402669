#include "host/processors.h"

#include <sched.h>

#include <thread>

namespace host {

int processors_available() {
#ifdef CPU_COUNT
  // Those of the affinity mask (taskset, a container's cpuset), not every
  // processor of the machine.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#endif
  unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? static_cast<int>(all) : 1;
}

}  // namespace host
