// What the Windows half of the host shares: the board's byte paths as the
// wide names of the system's calls, the system's error codes as errno, and
// the event that wakes a wait when the console's control handler notes the
// end of the session or a break.
#ifndef VOSTREL_HOST_WINDOWS_SUPPORT_H_
#define VOSTREL_HOST_WINDOWS_SUPPORT_H_

#include <windows.h>

#include <string>

namespace host {

// A path or argument in the system's ANSI code page, as the command line
// and the board's files spell it, widened for the W calls.
std::wstring wide_path(const std::string& text);
// The way back, for names the system gives (the program's own path).
std::string narrow_text(const std::wstring& text);
// Sets errno to the nearest meaning of a GetLastError code.
void set_errno_from(DWORD error);

// An auto-reset event, set by the console's control handler; sleeps and key
// waits wait on it, so that a break or the end of the session ends them.
HANDLE wake_event();

// True while a SignalsHeldBack lives (signal_hold.h): the control handler
// lets the process end only once it is gone.
bool session_end_held();

}  // namespace host

#endif  // VOSTREL_HOST_WINDOWS_SUPPORT_H_
