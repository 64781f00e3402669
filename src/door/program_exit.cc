#include <cstring>

#include "door/door.h"
#include "door/keyboard.h"
#include "door/node_message.h"

DoorSession session;

void end_program(int code) { throw ProgramExit{code}; }

void reset_door_state() {
  session = DoorSession{};
  console.current_attr = 0;
  console.line_count = 0;
  std::memset(console.line_text, 0, sizeof console.line_text);
  console.line_length = 0;
  console.line_start_attr = 0;
  console.abort_flag = 0;
  console.paging_held = false;
  console.sink = nullptr;
  console.pause_hook = nullptr;
  keyboard = KeyboardState{};
  default_node = 0;
}
