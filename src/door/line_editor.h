// Reading one line of text from the caller, with editing keys for ANSI callers.
#ifndef VOSTREL_DOOR_LINE_EDITOR_H_
#define VOSTREL_DOOR_LINE_EDITOR_H_

#include <cstdint>

// Mode bit: draw the field as maxlen blue spaces and type in that attribute.
constexpr uint16_t LINE_FIELD = 0x0040;

// The largest field the editor supports.
constexpr uint16_t LINE_MAX = 81;

// Mode bit of redraw_line: write the text through out_str rather than out_str_raw.
constexpr uint8_t REDRAW_CODED = 0x10;

// Reads a line into `buffer` (which holds maxlen + 1 characters) and returns
// its length. A maxlen above LINE_MAX is refused: nothing is read and 0 comes back.
// Only characters of 20h and above (and the spaces of TAB and centring) ever
// enter the line. `mode` is passed on to get_key unchanged.
uint16_t get_line(char* buffer, uint16_t maxlen, uint16_t mode);

// Rewrites `len` characters of `text` (padded with spaces) from the start of
// the field, with the cursor at `pos` from that start before and after.
void redraw_line(const char* text, int pos, int len, uint8_t mode);

#endif  // VOSTREL_DOOR_LINE_EDITOR_H_
