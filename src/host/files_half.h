// What each platform's half of files.h gives the part that both share
// (files.cc): the few steps of a file beside its target that the systems
// take differently. Only the host's own files include this.
#ifndef VOSTREL_HOST_FILES_HALF_H_
#define VOSTREL_HOST_FILES_HALF_H_

#include <string>

#include "host/file.h"

namespace host::half {

// Creates the file beside `target` (a name as the host spells it, no links
// left) with a unique name, open for writing, and fills `temp_path`; a file
// that is not open, with errno set, when none can be made.
File create_temp_for(const std::string& target, std::string& temp_path);

// True when `target` is a regular file that may be written in place.
bool is_plain_target(const std::string& target);

// Empties the caller's held target and puts its position at the start.
bool truncate_held(const File& held);

// Removes the file beside, which has not replaced its target.
void remove_temp(const std::string& temp_path);

// Puts the complete file beside in the place of `target`; `held`, when
// given, is the caller's open target.
bool replace_target(const std::string& temp_path, const std::string& target, File* held);

}  // namespace host::half

#endif  // VOSTREL_HOST_FILES_HALF_H_
