#include "host/processors.h"

#include <windows.h>

#include <bit>
#include <thread>

namespace host {

int processors_available() {
  // Those of the process's affinity mask (start /affinity), within its
  // processor group.
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    return std::popcount(static_cast<uintptr_t>(process));
  }
  unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? static_cast<int>(all) : 1;
}

}  // namespace host
