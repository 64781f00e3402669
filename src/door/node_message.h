// The node services reached from any key wait: the node list (Ctrl-U) and
// the node message dialog (Ctrl-P).
#ifndef VOSTREL_DOOR_NODE_MESSAGE_H_
#define VOSTREL_DOOR_NODE_MESSAGE_H_

#include <cstdint>
#include <string>

// The node offered at the prompt; 0 when none has been chosen.
extern uint8_t default_node;

// Resets the node messages' state to its program-start values.
void reset_node_messages();

// Lists the nodes in use (this one too when `include_self`); returns how many
// other nodes were listed.
uint16_t list_nodes(bool include_self);
void send_node_message();
// Appends `text` to the node's message file and sets its message flag.
void put_node_message(uint8_t node, const std::string& text);

#endif  // VOSTREL_DOOR_NODE_MESSAGE_H_
