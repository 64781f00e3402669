// The program's entry point: node directory, session, banner, command line,
// and the fixed order of the passes.
#ifndef VOSTREL_DRIVER_RUN_DRIVER_H_
#define VOSTREL_DRIVER_RUN_DRIVER_H_

// Runs the whole program and returns its exit code; ProgramExit from deeper
// parts is caught here, the output flushed and the terminal restored.
int vostrel_main(int argc, char** argv);

#endif  // VOSTREL_DRIVER_RUN_DRIVER_H_
