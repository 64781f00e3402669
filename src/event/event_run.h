// The timed-event program: every bulletin asked for from one read of the
// user file, with no drop file, no node and no console.
#ifndef VOSTREL_EVENT_EVENT_RUN_H_
#define VOSTREL_EVENT_EVENT_RUN_H_

#include <string>

// Exit codes of the event program.
constexpr int EVENT_OK = 0;
constexpr int EVENT_FILE_ERROR = 1;
constexpr int EVENT_USAGE_ERROR = 2;

// Runs the whole program and returns its exit code. One plain line for each
// bulletin written goes to standard output; each failure is one line on
// standard error, naming the file and the reason.
int vostrel_event_main(int argc, char** argv);

// A board of 3.20 or later keeps its users in user.tab and may leave the
// USER.DAT of before beside it: a warning on standard error when
// `user_file`, read as a USER.DAT, has a user.tab beside it.
void warn_of_stale_user_file(const std::string& user_file);

class EventClock;
// The same at the time `clock` gives (the period lists' time).
int vostrel_event_main(int argc, char** argv, EventClock& clock);

#endif  // VOSTREL_EVENT_EVENT_RUN_H_
