// The command line: option groups, positional paths and the level to skip.
#ifndef VOSTREL_DRIVER_COMMAND_LINE_H_
#define VOSTREL_DRIVER_COMMAND_LINE_H_

#include <cstdint>
#include <string>

// The option letter (upper case) and the unit word of a category 1 to 6;
// '\0' and "" for any other number.
char category_letter(uint8_t category);
const char* category_unit_word(uint8_t category);

// True when an argument is an option group. It begins with "/"; on this host
// an absolute path begins so too, so an argument that holds a second "/" or
// a ".", or names an existing file or directory, is a path instead.
bool is_option_group(const std::string& arg);

// The decimal value of a text as the standard conversion reads it (leading
// white space, one sign, digits; wrapping modulo 2^32), kept to 16 bits.
int16_t level_value(const char* text);

// Acts on one option letter (upper-cased first): a category letter, R, S, or
// ?; any other letter ends the run with the unknown-option message.
void apply_option_letter(char letter);

// Walks the arguments argv[1] to argv[argc - 1] once, from first to last,
// then sets run.skip_level from the last one. A path argument longer than
// PATH_MAX_CHARS ends the run.
void walk_command_line(int argc, const char* const* argv);

#endif  // VOSTREL_DRIVER_COMMAND_LINE_H_
