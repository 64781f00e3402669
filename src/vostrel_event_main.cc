/*
 * Hands the arguments to vostrel_event_main, whose result becomes the exit code.
 */
#include "event/event_run.h"

int main(int argc, char** argv) { return vostrel_event_main(argc, argv); }
