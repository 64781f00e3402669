#include "door/node_message.h"

#include "door/door.h"

uint8_t default_node = 0;

uint16_t list_nodes(bool) { return 0; }
void send_node_message() {}
void put_node_message(uint8_t, const std::string&) {}
