// Writing a sample board's binary files from a readable description.
#ifndef VOSTREL_TOOLS_BOARD_BOARD_H_
#define VOSTREL_TOOLS_BOARD_BOARD_H_

#endif  // VOSTREL_TOOLS_BOARD_BOARD_H_
