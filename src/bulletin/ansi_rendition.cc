#include "bulletin/ansi_rendition.h"

std::string ansi_rendition(std::string_view) { return {}; }
int msg2ans_main(int, char**) { return 2; }
