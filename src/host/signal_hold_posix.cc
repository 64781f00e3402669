/*
 * Blocks four terminating signals while an object lives; its destructor restores the mask found
 * before, so holds can nest.
 */
#include "host/signal_hold.h"

#include <initializer_list>

namespace host {

SignalsHeldBack::SignalsHeldBack() {
  sigset_t held;
  sigemptyset(&held);
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&held, s);
  ::sigprocmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeldBack::~SignalsHeldBack() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace host
