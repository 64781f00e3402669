// The node list and the node message dialog. A message is appended to the
// receiving node's MSGS/Nnnn.MSG, and only once the text is in the file is
// the node's message-waiting flag set, under its record lock.
#include "door/node_message.h"

#include <cstdio>
#include <string>

#include "door/console.h"
#include "door/keyboard.h"
#include "door/line_editor.h"
#include "door/node.h"
#include "door/session.h"
#include "door/share.h"
#include "host/files.h"

uint8_t default_node = 0;

void reset_node_messages() { default_node = 0; }

namespace {

constexpr uint16_t MESSAGE_LINE_LENGTH = 70;
constexpr uint16_t NUMBER_ANSWER = 0x8000;

// Ctrl-A codes are spelled "\x01" "c" where the code character would
// otherwise continue the hexadecimal escape.
constexpr const char* ONE_NODE_FORMAT =
    "\a\x01_\x01w\x01hNode %2d: \x01g%s\x01n\x01g sent you a message:\r\n"
    "\x01w\x01h\x01"
    "4%s\x01n\r\n";
constexpr const char* ALL_NODES_FORMAT =
    "\a\x01_\x01w\x01hNode %2d: \x01g%s\x01n\x01g sent all nodes a message:\r\n"
    "\x01w\x01h\x01"
    "4%s\x01n\r\n";
constexpr const char* NODE_PROMPT =
    "\r\n\x01n\x01gNumber of node to send message to, \x01w\x01hA\x01n\x01gll, or "
    "\x01w\x01hQ\x01n\x01guit [%u]: \x01w\x01h";
constexpr const char* MESSAGE_PROMPT = "\x01_\x01y\x01hMessage: ";

std::string message_text(const char* format, const std::string& sender, const char* line) {
  int length = std::snprintf(nullptr, 0, format, session.this_node, sender.c_str(), line);
  if (length < 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, session.this_node, sender.c_str(), line);
  text.resize(static_cast<size_t>(length));
  return text;
}

std::string message_file_name(uint8_t node) {
  char name[16];
  std::snprintf(name, sizeof name, "N%3.3u.MSG", node);
  return session.board_data_dir + "MSGS/" + name;
}

// Reads the message line; false when the caller typed nothing.
bool read_message_line(char (&line)[MESSAGE_LINE_LENGTH + 1]) {
  out_str(MESSAGE_PROMPT);
  line[0] = '\0';
  return get_line(line, MESSAGE_LINE_LENGTH, LINE_FIELD) != 0 && line[0] != '\0';
}

void send_to_one_node(uint8_t node, const std::string& sender) {
  if (node == 0 || node > session.node_count) return;
  NodeRecord record;
  read_node(node, record, false);
  if (record.node_state != NS_IN_USE && !viewer_is_sysop()) {
    out_printf("\r\n\x01_\x01w\x01hNode %d is not in use.\r\n", node);
    return;
  }
  if (node == session.this_node) {
    out_str("\r\nThere's no need to send a message to yourself.\r\n");
    return;
  }
  if ((record.node_flags & NF_DO_NOT_DISTURB) && !viewer_is_sysop()) {
    const char* name =
        (record.node_flags & NF_ANONYMOUS) ? "UNKNOWN USER" : username(record.user_number);
    out_printf("\r\n\x01r\x01h\x01iDon't bug %s.\x01n\r\n", name);
    return;
  }
  char line[MESSAGE_LINE_LENGTH + 1];
  if (!read_message_line(line)) return;
  put_node_message(node, message_text(ONE_NODE_FORMAT, sender, line));
}

void send_to_all_nodes(const std::string& sender) {
  char line[MESSAGE_LINE_LENGTH + 1];
  if (!read_message_line(line)) return;
  std::string text = message_text(ALL_NODES_FORMAT, sender, line);
  bool sysop = viewer_is_sysop();
  for (unsigned node = 1; node <= session.node_count; ++node) {
    if (node == session.this_node) continue;
    NodeRecord record;
    if (!read_node(static_cast<uint8_t>(node), record, false)) continue;
    bool in_use =
        record.node_state == NS_IN_USE && (sysop || !(record.node_flags & NF_DO_NOT_DISTURB));
    bool hidden = record.node_state == NS_IN_USE_HIDDEN && sysop;
    if (in_use || hidden) put_node_message(static_cast<uint8_t>(node), text);
  }
}

}  // namespace

uint16_t list_nodes(bool include_self) {
  out_char('\n');
  uint16_t count = 0;
  bool sysop = viewer_is_sysop();
  for (unsigned node = 1; node <= session.node_count; ++node) {
    NodeRecord record;
    uint8_t number = static_cast<uint8_t>(node);
    read_node(number, record, false);
    if (number == session.this_node) {
      if (include_self) print_node_status(number, record);
      continue;
    }
    if (record.node_state == NS_IN_USE || (record.node_state == NS_IN_USE_HIDDEN && sysop)) {
      print_node_status(number, record);
      if (default_node == 0) default_node = number;
      ++count;
    }
  }
  if (count == 0) out_str("\x01nNo other active nodes.\r\n");
  return count;
}

void send_node_message() {
  NodeRecord own;
  // When this node's record cannot be read, nothing says the caller is not
  // anonymous: sign the message so that no name is given away.
  bool own_read = read_node(session.this_node, own, false);
  std::string sender = (!own_read || (own.node_flags & NF_ANONYMOUS)) ? std::string("UNKNOWN USER")
                                                                      : session.caller_name;
  if (default_node != 0) {
    NodeRecord record;
    read_node(default_node, record, false);
    if (record.node_state != NS_IN_USE) default_node = 0;
  }
  if (list_nodes(false) == 0) return;
  out_printf(NODE_PROMPT, default_node);
  std::string keys = "QA";
  uint16_t answer = get_key_or_number(keys, session.node_count);
  if (answer == 0) {
    send_to_one_node(default_node, sender);
  } else if (answer & NUMBER_ANSWER) {
    uint16_t number = answer & ~NUMBER_ANSWER;
    if (number == 0 || number > session.node_count) return;
    default_node = static_cast<uint8_t>(number);
    send_to_one_node(default_node, sender);
  } else if (answer == 'A') {
    send_to_all_nodes(sender);
  }
  // Q, or anything else, ends the dialog.
}

void put_node_message(uint8_t node, const std::string& text) {
  std::string path = message_file_name(node);
  host::File file = nopen(path, NOPEN_APPEND);
  if (!file.is_open()) {
    direct_printf("Couldn't open %s for append\r\n", path.c_str());
    return;
  }
  long written = host::write_file(file, text.data(), text.size());
  if (written != static_cast<long>(text.size())) {
    file.close();
    direct_printf("Error writing %zu bytes to %s\r\n", text.size(), path.c_str());
    return;
  }
  file.close();
  // The text is in the file and the file closed: a receiver that sees the
  // flag finds the whole message.
  NodeRecord record;
  if (!read_node(node, record, false)) return;
  if ((record.node_state != NS_IN_USE && record.node_state != NS_IN_USE_HIDDEN) ||
      (record.node_flags & NF_MESSAGE_WAITING)) {
    return;
  }
  if (!read_node(node, record, true)) return;  // busy: never store a record not read
  record.node_flags |= NF_MESSAGE_WAITING;
  write_node(node, record);
}
