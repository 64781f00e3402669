/*
 * Hands the command line to msg2ans_main and returns its exit code.
 */
#include "bulletin/converter.h"

int main(int argc, char** argv) { return msg2ans_main(argc, argv); }
