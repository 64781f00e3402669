// Keys, the screen pause and the session's limits.
#ifndef VOSTREL_DOOR_KEYBOARD_H_
#define VOSTREL_DOOR_KEYBOARD_H_

#include <cstdint>
#include <deque>
#include <string>

// Mode bit of get_key: return letters in upper case.
constexpr uint16_t KEY_UPPER = 0x0001;

constexpr int LINE_SAVE_SLOTS = 5;

struct SavedLine {
  uint8_t attr = 0;
  // The attribute in force when the line was saved: the one its replayed
  // escape sequences leave on the terminal.
  uint8_t end_attr = 0;
  char text[513] = {};
};

struct KeyboardState {
  SavedLine saved_lines[LINE_SAVE_SLOTS];
  // Node services in progress, one save each. Only the outer five have a slot;
  // a service nested deeper saves nothing and redraws nothing.
  int save_depth = 0;
  bool dialog_running = false;  // the dialog guard
  // Counts the node services run from poll_key: a key wait that served one
  // starts its inactivity clock again, as the caller was busy in it.
  unsigned services_run = 0;
  // Bytes read ahead (a key wait's arrival, the rest of an escape that was no
  // key), taken before the key source; an ESC among them is decoded again.
  std::deque<uint8_t> pending;
  bool input_ended = false;  // the key source can never give another byte
};

extern KeyboardState keyboard;

// Resets the keyboard to its program-start values.
void reset_keyboard();

// Looks once for a key; 0 when there is none. Serves Ctrl-P, Ctrl-U, Ctrl-C.
uint8_t poll_key();
// Waits for a key (never 0, never LF), enforcing the session's limits.
uint8_t get_key(uint16_t mode);
// A command key of `keys` (upper-cased in place), 8000h + a number of 1 to
// `max`, or 0 for Enter with no digit.
uint16_t get_key_or_number(std::string& keys, uint16_t max);
void pause_screen();
void check_time_left();
void check_connection();
void release_timeslice();

// Saving and restoring the current output line around a node service.
void save_line();
void restore_line();

#endif  // VOSTREL_DOOR_KEYBOARD_H_
