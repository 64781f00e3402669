// The converter program: msg2ans IN OUT writes the ANSI rendition of the
// Ctrl-A coded file IN to OUT, replacing it; options choose the monochrome
// rendition or the HTML page and fragment (converter_options.h).
#ifndef VOSTREL_BULLETIN_CONVERTER_H_
#define VOSTREL_BULLETIN_CONVERTER_H_

// Exit codes of the converter.
constexpr int MSG2ANS_OK = 0;
constexpr int MSG2ANS_FILE_ERROR = 1;
constexpr int MSG2ANS_USAGE_ERROR = 2;

// Runs the converter; messages go to standard error. Returns its exit code.
int msg2ans_main(int argc, char** argv);

#endif  // VOSTREL_BULLETIN_CONVERTER_H_
