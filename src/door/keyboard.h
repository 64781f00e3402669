// Keys, the screen pause and the session's limits.
//
// Re-entry. Every key wait polls with poll_key, and poll_key runs the node
// services (node_message.h) for Ctrl-U and Ctrl-P; those services wait for
// keys of their own through get_key, so they are entered again from inside
// themselves. The contract that keeps this bounded:
// - Ctrl-P (and Ctrl-^) is refused while its dialog runs (dialog_running):
//   the dialog never nests.
// - Ctrl-U may nest (typed at a screen pause of a list, or in the dialog);
//   each service saves the output line before it and puts it back after it,
//   in the five slots of saved_lines. A service
//   nested deeper than five saves and restores nothing, and save_depth keeps
//   the pairs matched.
// - A service counts in services_run, so that the key wait around it starts
//   its inactivity clock again; the session's limits are checked in every
//   wait, nested or not, and end the program from any depth.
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
  // Bytes read ahead (the rest of an escape that was no key), taken before the
  // key source; an ESC among them is decoded again.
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
