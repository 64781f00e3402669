// The one way the program ends early: from any depth, back to main.
#ifndef VOSTREL_DOOR_PROGRAM_EXIT_H_
#define VOSTREL_DOOR_PROGRAM_EXIT_H_

// Ends the program with `code`: unwinds to main, which flushes the output and
// restores the terminal. Tests catch it.
struct ProgramExit {
  int code;
};
[[noreturn]] void end_program(int code);

#endif  // VOSTREL_DOOR_PROGRAM_EXIT_H_
