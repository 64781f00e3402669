// For the tests and fuzz targets: the whole program's state back to its
// start values between cases.
#ifndef VOSTREL_TESTS_SUPPORT_PROGRAM_STATE_H_
#define VOSTREL_TESTS_SUPPORT_PROGRAM_STATE_H_

// Resets, each through its owner, the session, the console, the keyboard, the
// node messages, the run settings and title values, and the ranking.
void reset_program_state();

#endif  // VOSTREL_TESTS_SUPPORT_PROGRAM_STATE_H_
