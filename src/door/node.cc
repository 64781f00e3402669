// NODE.DAB records: reading and writing them under record locks, the status
// line of the node list, and user names from USER/NAME.DAT.
#include "door/node.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "door/console.h"
#include "door/program_exit.h"
#include "door/session.h"
#include "door/share.h"
#include "host/clock.h"
#include "host/files.h"
#include "host/terminal.h"

namespace {

constexpr int READ_ATTEMPTS = 100;
// A lock call takes microseconds here, so the holder of the lock must get to
// run between the attempts: after the first refusals the attempt gives the
// processor away; after later ones it sleeps, each wait twice the one before
// up to a ceiling, until about 2 s have been waited in all. A node's BBS may
// hold its record for a while (it retries its own records for far longer),
// and giving up sooner would leave a message that its caller is never told
// of. A record the file does not hold is no one's lock: those attempts only
// yield, so a list of such nodes stays quick.
constexpr int YIELDING_ATTEMPTS = 10;
constexpr int FIRST_LOCK_WAIT_MS = 1;
constexpr int LONGEST_LOCK_WAIT_MS = 128;
constexpr int LOCK_WAIT_LIMIT_MS = 2000;
constexpr size_t NAME_CHARS = 25;
constexpr char ETX = '\x03';

// Attributes of the status line.
constexpr uint8_t ATTR_BRIGHT_WHITE = 0x0F;
constexpr uint8_t ATTR_GREEN = 0x02;
constexpr uint8_t ATTR_BRIGHT_GREEN = 0x0A;
constexpr uint8_t ATTR_BLINKING_BRIGHT_RED = 0x8C;

// The union of the bits that print_flags turns into letters in round brackets: 0x0800, 0x0020,
// 0x0010, 0x0008 and 0x0002. A new letter there needs its bit here, or the brackets stay closed
// when it is set alone.
constexpr uint16_t ROUND_BRACKET_FLAGS = 0x083A;
// Likewise for the square brackets: 0x0200, 0x0100, 0x0080, 0x0040, 0x0004 and 0x0001. The letter
// Q has no bit, as it comes from the node state.
constexpr uint16_t SQUARE_BRACKET_FLAGS = 0x03C5;
constexpr uint16_t CHAT_CHANNEL_MARKS = 0x1F00;

constexpr uint8_t ACTIVITY_EXTERNAL_PROGRAM = 8;
constexpr uint8_t ACTIVITY_DOWNLOADING = 11;
constexpr uint8_t ACTIVITY_LOCAL_CHAT = 16;
constexpr uint8_t ACTIVITY_MULTINODE_CHAT = 17;
constexpr uint8_t ACTIVITY_GURU_CHAT = 18;
constexpr uint8_t ACTIVITY_PRIVATE_CHAT = 22;
constexpr uint8_t ACTIVITY_PAGING = 23;
constexpr uint8_t ACTIVITY_DEVICE = 24;

// Activities whose text takes no argument; the others are composed below.
const char* const ACTIVITY_TEXT[] = {
    "at main menu",
    "reading messages",
    "reading mail",
    "sending mail",
    "reading text files",
    "reading sent mail",
    "posting message",
    "posting auto-message",
    nullptr,  // external program
    "changing defaults",
    "at transfer menu",
    "downloading",
    "uploading",
    "transferring bidirectional",
    "listing files",
    "logging on",
    nullptr,  // local chat
    nullptr,  // multinode chat
    nullptr,  // guru chat
    "in chat section",
    "performing sysop activities",
    "transferring QWK packet",
};
// The table has 22 entries, so codes 22 to 24 fail the range test in print_activity and go on to
// its switch; 8 and 16 to 18 get there through their null entries.
constexpr size_t ACTIVITY_TEXT_COUNT = sizeof ACTIVITY_TEXT / sizeof ACTIVITY_TEXT[0];

const char* const STATE_TEXT[] = {
    "Waiting for call",
    "At logon prompt",
    nullptr,  // new user
    nullptr,  // in use
    nullptr,  // in use, hidden
    "Offline",
    "Networking",
    "Waiting for all nodes to become inactive",
    "Running external event",
};
// States 2 to 4 have null entries and must be caught by the earlier tests in print_state, since
// the table lookup there does not test for null.
constexpr size_t STATE_TEXT_COUNT = sizeof STATE_TEXT / sizeof STATE_TEXT[0];

char name_buffer[NAME_CHARS + 1];

// Node numbers start at 1: node 2 lies at byte 15, node 12 at byte 165. Number 0 would give -15
// and must not get here; read_node turns it away first.
int64_t record_offset(uint8_t number) {
  return static_cast<int64_t>(number - 1) * NODE_RECORD_LENGTH;
}

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void put16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value & 0xFF);
  p[1] = static_cast<uint8_t>(value >> 8);
}

// The waits for a record lock add up to seconds: a dropped line or a request
// to terminate must not wait for them, as the key waits do not. (An end of
// input counts only at the next key wait.)
void end_if_connection_lost() {
  if (host::terminate_received()) end_program(0);
  if (session.comm_port != 0 && host::hangup_received()) end_program(0);
}

void print_activity(const NodeRecord& record) {
  uint8_t activity = record.activity;
  uint16_t arg = record.activity_arg;
  if (activity < ACTIVITY_TEXT_COUNT && ACTIVITY_TEXT[activity]) {
    out_str(ACTIVITY_TEXT[activity]);
    return;
  }
  switch (activity) {
    case ACTIVITY_EXTERNAL_PROGRAM:
      // Program numbers start at 1, hence arg - 1 below. A number beyond the count or the list, or
      // one with an empty name, gets the general text.
      if (arg == 0) {
        out_str("at external program menu");
      } else if (arg <= session.program_count && arg <= session.program_names.size() &&
                 !session.program_names[arg - 1].empty()) {
        out_printf("running %s", session.program_names[arg - 1].c_str());
      } else {
        out_str("running external program");
      }
      break;
    case ACTIVITY_LOCAL_CHAT:
      out_printf("in local chat with %s", session.sysop_name.c_str());
      break;
    case ACTIVITY_MULTINODE_CHAT:
      if (arg == 0) {
        out_str("in multinode global chat channel");
      } else {
        // The low byte is the channel, and the bits of CHAT_CHANNEL_MARKS add a star: 0x0103
        // prints "channel 3*".
        out_printf("in multinode chat channel %d", arg & 0xFF);
        if (arg & CHAT_CHANNEL_MARKS) out_char('*');
      }
      break;
    case ACTIVITY_GURU_CHAT:
      out_printf("chatting with %s", session.guru_name.c_str());
      break;
    case ACTIVITY_PRIVATE_CHAT:
      out_printf("in private chat with node %u", arg);
      break;
    case ACTIVITY_PAGING:
      out_printf("paging node %u for private chat", arg);
      break;
    case ACTIVITY_DEVICE:
      out_printf("retrieving from device #%d", arg);
      break;
    default:
      out_printf("%d", activity);
      break;
  }
}

// The estimated time of arrival of a download, `minutes` after midnight, on
// a 12-hour clock.
void print_eta(uint16_t minutes) {
  unsigned hour = minutes / 60;
  unsigned minute = minutes % 60;
  // Chosen before the hour is folded to 12 or less, which loses the half of the day: 750 gives
  // 12:30 pm, 785 gives 01:05 pm and 0 gives 12:00 am.
  const char* half = hour < 12 ? "am" : "pm";
  if (hour == 0) {
    hour = 12;
  } else if (hour > 12) {
    hour -= 12;
  }
  out_printf(" ETA %02u:%02u %s", hour, minute, half);
}

void print_in_use(const NodeRecord& record) {
  set_attr(ATTR_BRIGHT_GREEN);
  if ((record.node_flags & NF_ANONYMOUS) && !viewer_is_sysop()) {
    out_str("UNKNOWN USER");
  } else {
    out_str(username(record.user_number));
  }
  set_attr(ATTR_GREEN);
  out_char(' ');
  print_activity(record);
  if (record.connect_rate == 0) {
    out_str(" locally");
  } else {
    out_printf(" at %ubps", record.connect_rate);
  }
  if (record.activity == ACTIVITY_DOWNLOADING) print_eta(record.activity_arg);
}

void print_state(const NodeRecord& record) {
  uint8_t state = record.node_state;
  if (state == NS_NEW_USER) {
    set_attr(ATTR_BRIGHT_GREEN);
    out_str("New user");
    set_attr(ATTR_GREEN);
    out_str(" applying for access ");
    if (record.connect_rate == 0) {
      out_str("Locally");
    } else {
      out_printf("at %ubps", record.connect_rate);
    }
  } else if (state == NS_IN_USE || (state == NS_IN_USE_HIDDEN && viewer_is_sysop())) {
    print_in_use(record);
  } else if (state == NS_IN_USE_HIDDEN) {
    // The words of state 0, so that a hidden node looks idle to a caller who is not a sysop.
    out_str("Waiting for call");
  } else if (state == NS_WAITING_FOR_NODE_EVENT) {
    out_printf("Waiting for node %d to finish external event", record.activity_arg);
  } else if (state < STATE_TEXT_COUNT) {
    out_str(STATE_TEXT[state]);
  }
}

void print_flags(const NodeRecord& record) {
  uint16_t flags = record.node_flags;
  if (flags & ROUND_BRACKET_FLAGS) {
    out_str(" (");
    if (flags & 0x0020) out_char('A');
    if (flags & 0x0002) out_char('L');
    // Two bits share this letter, so M appears once even when both are set. Flags 0x0812 print as
    // " (LMP)".
    if (flags & (0x0008 | NF_MESSAGE_WAITING)) out_char('M');
    if (flags & NF_DO_NOT_DISTURB) out_char('P');
    out_char(')');
  }
  if (!viewer_is_sysop()) return;
  if ((flags & SQUARE_BRACKET_FLAGS) || record.node_state == NS_IN_USE_HIDDEN) {
    out_str(" [");
    if (flags & NF_ANONYMOUS) out_char('A');
    if (flags & 0x0004) out_char('I');
    if (flags & 0x0080) out_char('R');
    if (flags & 0x0040) out_char('U');
    if (record.node_state == NS_IN_USE_HIDDEN) out_char('Q');
    if (flags & 0x0100) out_char('E');
    if (flags & 0x0200) out_char('D');
    out_char(']');
  }
  if (record.error_count != 0) {
    set_attr(ATTR_BLINKING_BRIGHT_RED);
    out_printf(" %d error%s", record.error_count, record.error_count > 1 ? "s" : "");
  }
}

}  // namespace

// Copies field by field at fixed offsets, as the struct may have padding that the file lacks.
// `bytes` must hold NODE_RECORD_LENGTH bytes.
void decode_node_record(const uint8_t* bytes, NodeRecord& record) {
  record.node_state = bytes[0];
  record.error_count = bytes[1];
  record.activity = bytes[2];
  record.user_number = get16(bytes + 3);
  record.connect_rate = get16(bytes + 5);
  record.node_flags = get16(bytes + 7);
  record.activity_arg = get16(bytes + 9);
  std::memcpy(record.spare, bytes + 11, sizeof record.spare);
}

// The exact inverse of decode_node_record, spare bytes included, so that reading a record,
// changing one field and storing it leaves the other bytes as they were.
void encode_node_record(const NodeRecord& record, uint8_t* bytes) {
  bytes[0] = record.node_state;
  bytes[1] = record.error_count;
  bytes[2] = record.activity;
  put16(bytes + 3, record.user_number);
  put16(bytes + 5, record.connect_rate);
  put16(bytes + 7, record.node_flags);
  put16(bytes + 9, record.activity_arg);
  std::memcpy(bytes + 11, record.spare, sizeof record.spare);
}

bool read_node(uint8_t number, NodeRecord& record, bool lock) {
  if (number != 0) {
    const host::File& file = session.node_file;
    int64_t offset = record_offset(number);
    uint8_t bytes[NODE_RECORD_LENGTH];
    int refusals = 0;
    int next_wait_ms = FIRST_LOCK_WAIT_MS;
    int waited_ms = 0;
    for (int attempt = 0; attempt < READ_ATTEMPTS; ++attempt) {
      if (refusals > YIELDING_ATTEMPTS) {
        if (waited_ms >= LOCK_WAIT_LIMIT_MS) break;
        host::clock().sleep_ms(next_wait_ms);
        waited_ms += next_wait_ms;
        next_wait_ms = std::min(next_wait_ms * 2, LONGEST_LOCK_WAIT_MS);
        end_if_connection_lost();
      } else if (attempt > 0) {
        host::yield_processor();
      }
      if (!host::seek_file(file, offset)) continue;
      if (lock && !host::lock_record(file, offset, NODE_RECORD_LENGTH)) {
        ++refusals;
        continue;
      }
      if (host::read_file(file, bytes, sizeof bytes) == NODE_RECORD_LENGTH) {
        decode_node_record(bytes, record);
        return true;
      }
      // Never keep a lock for a record that was not read.
      if (lock) host::unlock_record(file, offset, NODE_RECORD_LENGTH);
    }
  }
  // What was in the record belongs to some other read; show an idle node.
  record = NodeRecord{};
  out_printf("\aError unlocking and reading NODE.DAB\r\n");
  return false;
}

void write_node(uint8_t number, const NodeRecord& record) {
  const host::File& file = session.node_file;
  int64_t offset = record_offset(number);
  uint8_t bytes[NODE_RECORD_LENGTH];
  encode_node_record(record, bytes);
  long written = -1;
  if (host::seek_file(file, offset)) written = host::write_file(file, bytes, sizeof bytes);
  host::unlock_record(file, offset, NODE_RECORD_LENGTH);
  if (written != NODE_RECORD_LENGTH) {
    out_printf("\aError writing NODE.DAB for node %u\r\n", number);
  }
}

void print_node_status(uint8_t number, const NodeRecord& record) {
  set_attr(ATTR_BRIGHT_WHITE);
  out_printf("Node %2d: ", number);
  set_attr(ATTR_GREEN);
  print_state(record);
  print_flags(record);
  out_char('\n');
}

const char* username(uint16_t number) {
  std::strcpy(name_buffer, "UNKNOWN USER");
  if (number == 0) {
    out_str("\ausername: called with zero usernumber\r\n");
    return name_buffer;
  }
  std::string path = session.board_data_dir + "USER/NAME.DAT";
  host::File file = nopen(path, NOPEN_READ);
  if (!file.is_open()) {
    out_printf("\ausername: couldn't open %s\r\n", path.c_str());
    return name_buffer;
  }
  int64_t offset = static_cast<int64_t>(number - 1) * (session.name_width + 2);
  if (offset >= host::file_size(file) || !host::seek_file(file, offset)) {
    file.close();
    return name_buffer;
  }
  char field[NAME_CHARS];
  long got = host::read_file(file, field, sizeof field);
  file.close();
  if (got < 0) return name_buffer;
  // A record cut short by the end of the file holds the name as far as it goes.
  size_t length = 0;
  while (length < static_cast<size_t>(got) && field[length] != ETX && field[length] != '\0') {
    ++length;
  }
  if (length == 0) {
    std::strcpy(name_buffer, "DELETED USER");
  } else {
    std::memcpy(name_buffer, field, length);
    name_buffer[length] = '\0';
  }
  return name_buffer;
}
