// The line editor over arbitrary key streams, with and without ANSI, and any
// maxlen (also above the 81 the editor supports). The keys come through the
// real get_key, so the node services (Ctrl-P, Ctrl-U) and the screen pause
// run inside it too, over a small NODE.DAB in the private directory; the
// messages they deliver go to its MSGS/ and are checked and removed.
//
// Input: maxlen (2 bytes), mode (2 bytes), term_flags, screen_rows,
// caller_level, node_count, a switch byte (bit 0: the pause is
// pause_screen; bit 1: the input ends after the keys, else Enter follows
// forever), then the keys.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "door/keyboard.h"
#include "door/node.h"
#include "fuzz_support.h"
#include "host/clock.h"
#include "host/terminal.h"
#include "support/fakes.h"

// <limits.h> (which the headers above bring in) defines a LINE_MAX macro of
// its own that would replace the editor's constant.
#undef LINE_MAX
#include "door/line_editor.h"

namespace {

// Time moves a millisecond at each look, so that the short waits for an
// escape sequence end; the calendar stands still.
support::FakeClock still_clock = [] {
  support::FakeClock clock;
  clock.calendar_moves = false;
  clock.ms_per_read = 1;
  return clock;
}();
support::ScriptedKeySource stream_keys;

// Node 1 is this one; node 2 has a caller, node 3 is idle (state 0), node 4
// is in use and does not want to be disturbed.
std::string node_file() {
  std::string bytes(15 * 4, '\0');
  auto put = [&](int node, uint8_t state, uint16_t user, uint16_t flags) {
    char* r = &bytes[(node - 1) * 15];
    r[0] = static_cast<char>(state);
    r[3] = static_cast<char>(user & 0xFF);
    r[4] = static_cast<char>(user >> 8);
    r[7] = static_cast<char>(flags & 0xFF);
    r[8] = static_cast<char>(flags >> 8);
  };
  put(1, 3, 1, 0);
  put(2, 3, 2, 0);
  put(4, 3, 1, 0x0010);
  return bytes;
}

// The messages the node services delivered (they go to MSGS/ under the
// current directory): only to other nodes, each file a run of whole
// messages, and the waiting flag set, under the record lock, for every node
// in use that got one. Nothing else of NODE.DAB changes. Empties MSGS/.
void check_deliveries() {
  std::string before = node_file(), after;
  FUZZ_CHECK(fuzz::read_file("NODE.DAB", after) && after.size() == before.size(),
             "NODE.DAB of %zu bytes", after.size());
  for (int node = 1; node <= 4; ++node) {
    char name[32];
    std::snprintf(name, sizeof name, "MSGS/N%03d.MSG", node);
    std::string text;
    bool got = fuzz::read_file(name, text);
    ::unlink(name);
    FUZZ_CHECK(!got || node != 1, "a message to this node itself");
    if (got) {
      FUZZ_CHECK(
          text.size() >= 3 && text.front() == '\a' && text.compare(text.size() - 2, 2, "\r\n") == 0,
          "%s is not whole messages", name);
    }
    size_t flags = static_cast<size_t>((node - 1) * 15 + 8);
    bool in_use = before[static_cast<size_t>((node - 1) * 15)] == 3;
    char expected = before[flags];
    if (got && in_use) expected = static_cast<char>(expected | (NF_MESSAGE_WAITING >> 8));
    FUZZ_CHECK(after[flags] == expected, "node %d: flags byte %02x, expected %02x", node,
               static_cast<unsigned char>(after[flags]), static_cast<unsigned char>(expected));
    for (size_t i = static_cast<size_t>((node - 1) * 15); i < static_cast<size_t>(node * 15); ++i)
      if (i != flags) FUZZ_CHECK(after[i] == before[i], "node %d: byte %zu changed", node, i % 15);
  }
  std::string listing;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("MSGS", ec))
    listing += e.path().filename().string() + " ";
  FUZZ_CHECK(listing.empty(), "left in MSGS: %s", listing.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::prepare_process(argc, argv);
  ::mkdir("USER", 0700);
  ::mkdir("MSGS", 0700);
  std::string names = std::string("Sysop") + std::string(20, '\x03') + "\r\n" +
                      std::string("Caller Two") + std::string(15, '\x03') + "\r\n";
  fuzz::write_file("USER/NAME.DAT", names);
  host::set_clock(&still_clock);
  host::set_key_source(&stream_keys);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  uint16_t maxlen = in.u16();
  uint16_t mode = in.u16();
  uint8_t term_flags = in.byte();
  uint8_t screen_rows = in.byte();
  uint8_t caller_level = in.byte();
  uint8_t node_count = in.byte() % 5;
  uint8_t switches = in.byte();
  stream_keys.reset();
  stream_keys.script(in.rest());
  // After the keys: the end of input, or Enter for every further key.
  stream_keys.when_done = (switches & 2) != 0 ? host::KeySource::kEndOfInput : '\r';
  fuzz::write_file("NODE.DAB", node_file());

  fuzz::Run h;
  session.term_flags = term_flags;
  session.screen_rows = screen_rows;
  session.caller_level = caller_level;
  session.caller_name = "Sysop";
  session.node_count = node_count;
  session.this_node = 1;
  session.seconds_left = 65535;
  session.session_start = static_cast<int32_t>(still_clock.calendar_seconds());
  session.inactivity_warn_secs = 180;
  session.inactivity_limit_secs = 300;
  session.name_width = 25;
  session.node_file = host::File(::open("NODE.DAB", O_RDWR));
  FUZZ_CHECK(session.node_file.is_open(), "NODE.DAB");
  console.current_attr = 7;
  if (switches & 1) console.pause_hook = pause_screen;

  // Exactly maxlen + 1 bytes, so that AddressSanitizer sees any write beyond.
  std::unique_ptr<char[]> buffer(new char[size_t{maxlen} + 1]);
  std::memset(buffer.get(), 'Z', size_t{maxlen} + 1);
  uint16_t length = 0xFFFF;
  int code = h.call([&] { length = get_line(buffer.get(), maxlen, mode); });
  session.node_file.close();

  if (code == -1) {
    if (maxlen > LINE_MAX) {
      FUZZ_CHECK(length == 0, "maxlen %u refused, yet %u came back", maxlen, length);
    } else {
      FUZZ_CHECK(length <= maxlen, "length %u with maxlen %u", length, maxlen);
      const char* end =
          static_cast<const char*>(std::memchr(buffer.get(), '\0', size_t{maxlen} + 1));
      FUZZ_CHECK(end != nullptr, "no NUL within maxlen + 1 = %u bytes", maxlen + 1);
      FUZZ_CHECK(end - buffer.get() == length, "returned %u for a text of %zu", length,
                 static_cast<size_t>(end - buffer.get()));
      for (const char* p = buffer.get(); p < end; ++p)
        FUZZ_CHECK(static_cast<unsigned char>(*p) >= 0x20, "byte %02x in the line",
                   static_cast<unsigned char>(*p));
    }
  } else {
    FUZZ_CHECK(code == 0, "get_line ended the program with %d", code);
  }
  check_deliveries();
  std::string listing = fuzz::directory_listing();
  FUZZ_CHECK(listing == "MSGS NODE.DAB USER ", "left in the directory: %s", listing.c_str());
  return 0;
}
