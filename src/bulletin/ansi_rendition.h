// The ANSI rendition of a Ctrl-A coded text, as the console sends it to a
// colour ANSI terminal.
#ifndef VOSTREL_BULLETIN_ANSI_RENDITION_H_
#define VOSTREL_BULLETIN_ANSI_RENDITION_H_

#include <string>
#include <string_view>

std::string ansi_rendition(std::string_view coded_text);

// The converter program: msg2ans IN OUT. Returns its exit code.
int msg2ans_main(int argc, char** argv);

#endif  // VOSTREL_BULLETIN_ANSI_RENDITION_H_
