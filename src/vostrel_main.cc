/*
 * Hands the arguments to vostrel_main, whose result becomes the exit code.
 */
#include "driver/run_driver.h"

int main(int argc, char** argv) { return vostrel_main(argc, argv); }
