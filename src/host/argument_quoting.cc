/*
 * Holds back each run of backslashes until the next character, or the end, shows whether it must
 * be doubled, and joins the arguments so written into one line.
 */
#include "host/argument_quoting.h"

namespace host {

std::string quote_argument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
    return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // One backslash before a mark becomes 1 * 2 + 1 = 3: two for itself, one for the mark.
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, '\\');  // the closing mark must stay a mark
  quoted.push_back('"');
  return quoted;
}

std::string command_line(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line.push_back(' ');
    line += quote_argument(argument);
  }
  return line;
}

}  // namespace host
