// The node status line over arbitrary node records and name files:
// print_node_status (with username) for a sysop and a non-sysop viewer and
// for name widths 25 and 30.
//
// Input: term_flags, the node number, the 15-byte record, a length p, p
// bytes of external program names split at LF (each cut to 80 characters),
// then USER/NAME.DAT.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "door/node.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::prepare_process(argc, argv);
  ::mkdir("USER", 0700);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  uint8_t term_flags = in.byte();
  uint8_t number = in.byte();
  uint8_t bytes[NODE_RECORD_LENGTH] = {};
  std::string_view record_bytes = in.take(NODE_RECORD_LENGTH);
  std::memcpy(bytes, record_bytes.data(), record_bytes.size());
  std::string_view program_text = in.take(in.byte());
  fuzz::write_file("USER/NAME.DAT", in.rest());

  NodeRecord record;
  decode_node_record(bytes, record);
  uint8_t again[NODE_RECORD_LENGTH];
  encode_node_record(record, again);
  FUZZ_CHECK(std::memcmp(bytes, again, sizeof bytes) == 0, "a record does not encode as read");

  for (uint8_t level : {uint8_t{SYSOP_LEVEL - 1}, uint8_t{SYSOP_LEVEL}}) {
    for (uint8_t width : {uint8_t{25}, uint8_t{30}}) {
      fuzz::Run h;
      session.term_flags = term_flags;
      session.caller_level = level;
      session.name_width = width;
      session.sysop_name = std::string(40, 'S');
      session.guru_name = std::string(40, 'G');
      size_t pos = 0;
      while (pos < program_text.size()) {
        size_t end = program_text.find('\n', pos);
        if (end == std::string_view::npos) end = program_text.size();
        session.program_names.emplace_back(
            program_text.substr(pos, std::min<size_t>(end - pos, 80)));
        pos = end + 1;
      }
      session.program_count = static_cast<uint16_t>(session.program_names.size());
      console.current_attr = 7;
      int code = h.call([&] { print_node_status(number, record); });
      FUZZ_CHECK(code == -1, "print_node_status ended the program with %d", code);
      FUZZ_CHECK(!h.sink.text.empty() && h.sink.text.back() == '\n', "status line without its LF");
      if (level < SYSOP_LEVEL && (record.node_flags & NF_ANONYMOUS) &&
          (record.node_state == NS_IN_USE))
        FUZZ_CHECK(h.sink.text.find("UNKNOWN USER") != std::string::npos,
                   "an anonymous caller's name shown to a non-sysop");
    }
  }
  std::string listing = fuzz::directory_listing();
  FUZZ_CHECK(listing == "USER ", "left in the directory: %s", listing.c_str());
  return 0;
}
