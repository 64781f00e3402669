#include "door/share.h"

int nopen(const std::string& path, const host::OpenFlags& access) {
  host::OpenResult r = host::open_shared(
      path, access,
      access.access == host::Access::kReadOnly && !access.create && !access.truncate &&
              !access.append
          ? host::Share::kDenyWrite
          : host::Share::kDenyAll);
  return r.fd;
}

uint32_t wait_tick_limit(uint16_t ms) {
  uint32_t capped = ms > 30000 ? 30000 : ms;
  return capped <= 10 ? 0 : (capped - 10) / 55;
}

void wait_ms(uint16_t) {}
