#include "door/keyboard.h"

#include "door/door.h"

KeyboardState keyboard;

uint8_t poll_key() { return 0; }
uint8_t get_key(uint16_t) { return '\r'; }
uint16_t get_key_or_number(std::string&, uint16_t) { return 0; }
void pause_screen() {}
void check_time_left() {}
void check_connection() {}
void release_timeslice() {}
void save_line() {}
void restore_line() {}
