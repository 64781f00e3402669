#include "bulletin/bulletin_writer.h"

void write_bulletin() {}
