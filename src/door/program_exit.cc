/*
 * Ending is a throw, so destructors run on the way out.
 */
#include "door/program_exit.h"

void end_program(int code) { throw ProgramExit{code}; }
