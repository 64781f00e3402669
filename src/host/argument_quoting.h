// A Windows program gets one command line, which its C runtime splits into
// arguments by fixed rules (those of CommandLineToArgvW): white space parts
// them, "..." groups, and backslashes are literal except directly before a
// quotation mark, where each pair stands for one backslash and an odd one
// out makes the quotation mark literal.
#ifndef VOSTREL_HOST_ARGUMENT_QUOTING_H_
#define VOSTREL_HOST_ARGUMENT_QUOTING_H_

#include <string>
#include <vector>

namespace host {

// `argument` written so that those rules give it back exactly: as it is
// when it is not empty and holds no blank, tab, line feed, vertical tab or
// quotation mark; otherwise in quotation marks, with the backslashes before
// a quotation mark (its own, or the closing one) doubled.
std::string quote_argument(const std::string& argument);

// The arguments quoted and joined by single blanks.
std::string command_line(const std::vector<std::string>& arguments);

}  // namespace host

#endif  // VOSTREL_HOST_ARGUMENT_QUOTING_H_
