// The ANSI rendition of a Ctrl-A coded text: exactly what the console sends
// to a colour ANSI terminal for it, starting from the normal attribute.
#ifndef VOSTREL_BULLETIN_ANSI_RENDITION_H_
#define VOSTREL_BULLETIN_ANSI_RENDITION_H_

#include <string>
#include <string_view>

// The pause code becomes nothing (a file does not wait), and "\e[0m" ends a
// text that leaves an attribute other than the normal one in force. Runs a
// console of its own: the program's console and the session stay untouched.
std::string ansi_rendition(std::string_view coded_text);

// The same for a monochrome ANSI terminal: the console's own reduction of
// every attribute to black and white, as such a caller sees the text (.MON).
std::string mono_rendition(std::string_view coded_text);

#endif  // VOSTREL_BULLETIN_ANSI_RENDITION_H_
