// Holding the signals back across a stretch of work that must not stop
// half-way.
#ifndef VOSTREL_HOST_SIGNAL_HOLD_H_
#define VOSTREL_HOST_SIGNAL_HOLD_H_

#include <signal.h>

namespace host {

// Holds back SIGHUP, SIGINT, SIGQUIT and SIGTERM while it lives, for a short
// stretch that must not stop half-way (a temporary file written and renamed
// into place); a signal that came meanwhile takes effect when it goes.
class SignalsHeldBack {
 public:
  SignalsHeldBack();
  ~SignalsHeldBack();
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace host

#endif  // VOSTREL_HOST_SIGNAL_HOLD_H_
