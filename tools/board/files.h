// Writing the board's files under the output directory.
#ifndef VOSTREL_TOOLS_BOARD_FILES_H_
#define VOSTREL_TOOLS_BOARD_FILES_H_

#include <string>

namespace board {

// Writes bytes to a file, creating missing parent directories.
bool write_file(const std::string& path, const std::string& bytes);
bool make_directories(const std::string& path);

}  // namespace board

#endif  // VOSTREL_TOOLS_BOARD_FILES_H_
