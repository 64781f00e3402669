// NODE.DAB: one 15-byte record per node, shared by every node of the board.
//
//   offset width field
//   0      1     node_state
//   1      1     error_count
//   2      1     activity
//   3      2     user_number     (little-endian, as every integer here)
//   5      2     connect_rate    (0: local logon)
//   7      2     node_flags
//   9      2     activity_arg
//   11     4     spare           (carried unchanged)
#ifndef VOSTREL_DOOR_NODE_H_
#define VOSTREL_DOOR_NODE_H_

#include <cstdint>

constexpr int NODE_RECORD_LENGTH = 15;

enum NodeState : uint8_t {
  NS_WAITING_FOR_CALL = 0,
  NS_AT_LOGON_PROMPT = 1,
  NS_NEW_USER = 2,
  NS_IN_USE = 3,
  NS_IN_USE_HIDDEN = 4,
  NS_OFFLINE = 5,
  NS_NETWORKING = 6,
  NS_WAITING_FOR_ALL_NODES = 7,
  NS_RUNNING_EVENT = 8,
  NS_WAITING_FOR_NODE_EVENT = 9,
};

constexpr uint16_t NF_ANONYMOUS = 0x0001;
constexpr uint16_t NF_DO_NOT_DISTURB = 0x0010;
constexpr uint16_t NF_MESSAGE_WAITING = 0x0800;

struct NodeRecord {
  uint8_t node_state = 0;
  uint8_t error_count = 0;
  uint8_t activity = 0;
  uint16_t user_number = 0;
  uint16_t connect_rate = 0;
  uint16_t node_flags = 0;
  uint16_t activity_arg = 0;
  uint8_t spare[4] = {};
};

void decode_node_record(const uint8_t* bytes, NodeRecord& record);
void encode_node_record(const NodeRecord& record, uint8_t* bytes);

// Reads node `number` (1-based) from session.node_file, with a record lock
// when `lock` is set; a lock that another process holds is waited for, up to
// about 2 s, unless the connection is lost meanwhile (ProgramExit). Returns
// false, with a message, when the attempts failed; then no lock is held and
// the record must not be written back.
bool read_node(uint8_t number, NodeRecord& record, bool lock);
// Stores the record and releases the lock taken by read_node.
void write_node(uint8_t number, const NodeRecord& record);
// Writes the node's one-line status text.
void print_node_status(uint8_t number, const NodeRecord& record);
// The user's name from USER/NAME.DAT (a buffer that the next call overwrites).
const char* username(uint16_t number);

#endif  // VOSTREL_DOOR_NODE_H_
