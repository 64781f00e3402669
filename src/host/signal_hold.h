// Holding the signals back across a stretch of work that must not stop
// half-way.
#ifndef VOSTREL_HOST_SIGNAL_HOLD_H_
#define VOSTREL_HOST_SIGNAL_HOLD_H_

#ifndef _WIN32
#include <signal.h>
#endif

namespace host {

// Holds back SIGHUP, SIGINT, SIGQUIT and SIGTERM while it lives, for a short
// stretch that must not stop half-way (a temporary file written and renamed
// into place); a signal that came meanwhile takes effect when it goes. On
// Windows, the console's control events wait the same way.
class SignalsHeldBack {
 public:
  SignalsHeldBack();
  ~SignalsHeldBack();
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

 private:
#ifndef _WIN32
  sigset_t previous_;
#endif
};

}  // namespace host

#endif  // VOSTREL_HOST_SIGNAL_HOLD_H_
