// The timed-event program: every bulletin asked for from one read of the
// user file, with no drop file, no node and no console.
#ifndef VOSTREL_EVENT_EVENT_RUN_H_
#define VOSTREL_EVENT_EVENT_RUN_H_

// Exit codes of the event program.
constexpr int EVENT_OK = 0;
constexpr int EVENT_FILE_ERROR = 1;
constexpr int EVENT_USAGE_ERROR = 2;

// Runs the whole program and returns its exit code. One plain line for each
// bulletin written goes to standard output; each failure is one line on
// standard error, naming the file and the reason.
int vostrel_event_main(int argc, char** argv);

class EventClock;
// The same at the time `clock` gives (the period lists' time).
int vostrel_event_main(int argc, char** argv, EventClock& clock);

#endif  // VOSTREL_EVENT_EVENT_RUN_H_
