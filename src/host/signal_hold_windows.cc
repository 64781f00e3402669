// The Windows half of signal_hold.h: a count of the stretches that must not
// stop half-way, which the console's control handler waits on before it
// lets the process end.
#include "host/signal_hold.h"

#include <atomic>

#include "host/windows_support.h"

namespace host {
namespace {

std::atomic<int> holds{0};

}  // namespace

SignalsHeldBack::SignalsHeldBack() { ++holds; }

SignalsHeldBack::~SignalsHeldBack() { --holds; }

bool session_end_held() { return holds.load() > 0; }

}  // namespace host
