#include "door/line_editor.h"

#include "door/door.h"

uint16_t get_line(char* buffer, uint16_t, uint16_t) {
  buffer[0] = '\0';
  return 0;
}
void redraw_line(const char*, int, int, uint8_t) {}
