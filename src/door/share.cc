// Opening the files that other nodes may hold open, retrying while they do,
// and the tick-counted wait between the later attempts.
#include "door/share.h"

#include <cerrno>

#include "door/console.h"
#include "host/clock.h"
#include "host/terminal.h"

namespace {

constexpr int MAX_ATTEMPTS = 51;
constexpr int IMMEDIATE_RETRIES = 10;  // denials retried without a wait
constexpr uint16_t RETRY_WAIT_MS = 50;
constexpr int COLLISION_REPORT_FROM = 26;
constexpr int COLLISION_REPORT_TO = 50;

constexpr int64_t TICK_MS = 55;
constexpr int64_t TICK_JUMP_LIMIT = 127;  // a jump this large ends a wait at once

bool exactly_read_only(const host::OpenFlags& access) {
  return access.access == host::Access::kReadOnly && !access.create && !access.truncate &&
         !access.append;
}

int64_t read_tick() { return host::clock().monotonic_ms() / TICK_MS; }

// Sleeps until the tick counter should have moved on.
void sleep_to_next_tick() {
  int64_t now = host::clock().monotonic_ms();
  int64_t rest = TICK_MS - now % TICK_MS;
  host::clock().sleep_ms(static_cast<int>(rest > 0 ? rest : 1));
}

}  // namespace

host::File nopen(const std::string& path, const host::OpenFlags& access) {
  const host::Share share =
      exactly_read_only(access) ? host::Share::kDenyWrite : host::Share::kDenyAll;
  int denied = 0;
  host::OpenResult result;
  for (;;) {
    result = host::open_shared(path, access, share);
    if (result.error != host::OpenError::kDenied) break;
    if (++denied == MAX_ATTEMPTS) break;
    if (denied > IMMEDIATE_RETRIES) wait_ms(RETRY_WAIT_MS);
  }
  int saved_errno = errno;  // the messages must not disturb what the open reported
  if (denied >= COLLISION_REPORT_FROM && denied <= COLLISION_REPORT_TO) {
    out_printf("\r\nNOPEN COLLISION - File: %s Count: %d\r\n", path.c_str(), denied);
  }
  if (result.error == host::OpenError::kDenied) out_str("\a\r\nNOPEN: ACCESS DENIED\r\n\a");
  errno = saved_errno;
  return std::move(result.file);
}

uint32_t wait_tick_limit(uint16_t ms) {
  uint32_t capped = ms > 30000 ? 30000 : ms;
  return capped <= 10 ? 0 : (capped - 10) / 55;
}

void wait_ms(uint16_t ms) {
  // A SIGINT during the wait (its handler also sets abort_flag) ends it.
  const unsigned breaks_before = host::interrupt_generation();
  const int64_t limit = wait_tick_limit(ms);
  int64_t reference = read_tick();
  int64_t elapsed = 0;
  for (;;) {
    if (host::interrupt_generation() != breaks_before) return;
    sleep_to_next_tick();
    int64_t now = read_tick();
    if (now == reference) continue;
    if (now < reference) {  // the counter went back: start again from here, uncounted
      reference = read_tick();
      continue;
    }
    if (now - reference >= TICK_JUMP_LIMIT) return;
    elapsed += now - reference;
    reference = now;
    if (elapsed > limit) return;
  }
}
