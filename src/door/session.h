// The session of this run: the values taken from the node's XTRN.DAT (and
// INTRSBBS.DAT) at start, and the node file it opens.
#ifndef VOSTREL_DOOR_SESSION_H_
#define VOSTREL_DOOR_SESSION_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/file.h"

// Terminal flags of `DoorSession::term_flags`.
constexpr uint8_t TERM_ANSI = 0x01;
constexpr uint8_t TERM_COLOR = 0x02;

// A caller at this level or above has sysop privileges and no time limit.
constexpr int SYSOP_LEVEL = 90;

// Capacities of the session texts, in characters.
constexpr size_t NODE_DIR_MAX = 44;

// The values taken from XTRN.DAT (and INTRSBBS.DAT) at start.
struct DoorSession {
  std::string node_dir;  // ends in a separator once start-up has settled it
  std::string caller_name;
  std::string board_name;
  std::string sysop_name;
  std::string guru_name;
  std::string control_dir;
  std::string board_data_dir;
  uint8_t node_count = 0;
  uint8_t this_node = 0;
  uint16_t seconds_left = 0;
  uint8_t term_flags = 0;
  uint8_t screen_rows = 0;
  int32_t caller_credits = 0;
  uint8_t caller_level = 0;
  std::string xtrn_text8;
  char xtrn_code_char = 0;
  uint16_t caller_number = 0;
  std::string xtrn_text12;
  uint8_t comm_port = 0;
  uint16_t xtrn_number20 = 0;
  uint16_t xtrn_hex21 = 0;
  int32_t xtrn_number22 = 0;
  uint8_t xtrn_yes_flags = 0;
  std::string xtrn_text40[6];
  uint32_t status_word_addr = 0;
  uint16_t program_count = 0;
  std::vector<std::string> program_names;  // entry 0 is program number 1
  std::string xtrn_text26[6];
  uint32_t xtrn_hex32 = 0;
  std::string xtrn_text30[2];
  std::string xtrn_text10;
  uint16_t idle_flags = 0;
  std::string xtrn_text25;
  uint16_t desqview_version = 0;
  int32_t session_start = 0;
  uint16_t inactivity_warn_secs = 0;
  uint16_t inactivity_limit_secs = 0;
  host::File node_file;  // NODE.DAB, open read/write for the whole run
  uint8_t name_width = 0;
};

extern DoorSession session;

// The caller's terminal takes ANSI escape sequences.
inline bool has_ansi() { return (session.term_flags & TERM_ANSI) != 0; }
// The caller has sysop privileges: sees hidden nodes and anonymous callers.
inline bool viewer_is_sysop() { return session.caller_level >= SYSOP_LEVEL; }

// Loads XTRN.DAT and INTRSBBS.DAT from session.node_dir, opens NODE.DAB and
// learns the width of USER/NAME.DAT; ends the run on failure.
void load_session();
// True when a plain file of that name exists.
bool file_exists(const std::string& path);

// Resets the session to its program-start values.
void reset_session();

#endif  // VOSTREL_DOOR_SESSION_H_
