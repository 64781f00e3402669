// The converter's command line:
//   msg2ans [--html [--fragment]] [--mono] IN OUT
//   msg2ans --help | --version
// Options are the arguments that begin with "--", up to a "--" of its own;
// every other argument is a file name, as the bulletin writer passes them.
#ifndef VOSTREL_BULLETIN_CONVERTER_OPTIONS_H_
#define VOSTREL_BULLETIN_CONVERTER_OPTIONS_H_

#include <string>

struct ConverterOptions {
  bool help = false;
  bool version = false;
  bool html = false;
  bool fragment = false;  // with html only
  bool mono = false;
  std::string in_path;
  std::string out_path;
};

// Fills `options`; on a usage error returns false with a one-line `error`.
bool parse_converter_options(int argc, char** argv, ConverterOptions& options, std::string& error);

constexpr const char* CONVERTER_USAGE =
    "usage: msg2ans [--html [--fragment]] [--mono] IN OUT\n"
    "       msg2ans --help | --version\n";

constexpr const char* CONVERTER_HELP =
    "Writes a rendition of the Ctrl-A coded text file IN to OUT, replacing it whole.\n"
    "Without options: the ANSI rendition for a colour ANSI terminal (.ANS).\n"
    "\n"
    "  --mono      the rendition for a monochrome ANSI terminal (.MON)\n"
    "  --html      an HTML page of what the terminal shows (UTF-8, VGA colours)\n"
    "  --fragment  with --html: only the <pre> block and its scoped <style>,\n"
    "              for the board's web pages and side bar\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "\n"
    "Exit codes: 0 done, 1 IN cannot be read or OUT cannot be written, 2 usage error.\n";

#endif  // VOSTREL_BULLETIN_CONVERTER_OPTIONS_H_
