#include "door/node.h"

#include "door/door.h"

void decode_node_record(const uint8_t*, NodeRecord&) {}
void encode_node_record(const NodeRecord&, uint8_t*) {}
bool read_node(uint8_t, NodeRecord&, bool) { return false; }
void write_node(uint8_t, const NodeRecord&) {}
void print_node_status(uint8_t, const NodeRecord&) {}
const char* username(uint16_t) { return "UNKNOWN USER"; }
