// How many processors this process may run on: the threads a large scan is
// shared out among.
#ifndef VOSTREL_HOST_PROCESSORS_H_
#define VOSTREL_HOST_PROCESSORS_H_

namespace host {

// The processors the process is allowed (its affinity), at least 1.
int processors_available();

}  // namespace host

#endif  // VOSTREL_HOST_PROCESSORS_H_
