// vostrel --help and vostrel --version: what the program is, answered before
// any session, as other programs on the host answer these.
#ifndef VOSTREL_DRIVER_PROGRAM_INFO_H_
#define VOSTREL_DRIVER_PROGRAM_INFO_H_

#include <string>

// The usage text without its Ctrl-A codes and without the empty line that
// opens it, ending in a line feed.
std::string plain_usage_text();

// "vostrel 2.1.0 (bulletin format V 2.00)" and a line feed: the program's
// release, then the version that every bulletin's heading names.
std::string version_line();

// When the command line is "--help" or "--version" alone, writes the plain
// usage text or the version line to standard output and returns true: the
// run ends there with exit code 0, needing no SBBSNODE, drop file or key.
// Any other command line returns false and writes nothing.
bool answer_program_info(int argc, const char* const* argv);

#endif  // VOSTREL_DRIVER_PROGRAM_INFO_H_
