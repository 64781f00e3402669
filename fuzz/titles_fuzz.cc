// The title file and the sequence file over arbitrary bytes: load_titles
// and advance_sequence, which read TITLES.TXT and SEQUENCE.NUM from the
// current directory (the private directory).
//
// Input: a separator byte, then TITLES.TXT up to the first separator and
// SEQUENCE.NUM after it. Without a separator there is no SEQUENCE.NUM; an
// empty TITLES.TXT part leaves TITLES.TXT out too.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/category_choice.h"
#include "driver/title_file.h"
#include "fuzz_support.h"

namespace {

// A code line is trimmed and then cut to its capacity, so it may end in a
// blank; a title is trimmed whole.
void check_value(const std::string& value, size_t most, const char* what, bool trimmed) {
  FUZZ_CHECK(value.size() <= most, "%s of %zu characters", what, value.size());
  FUZZ_CHECK(value.find('\t') == std::string::npos, "%s keeps a TAB", what);
  if (trimmed)
    FUZZ_CHECK(value.empty() || static_cast<unsigned char>(value.back()) > 0x20, "%s not trimmed",
               what);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::prepare_process(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  fuzz::Bytes::Parts parts = in.split_at_separator();
  std::string_view titles_text = parts.first;
  bool has_sequence = parts.second.has_value();

  if (titles_text.empty()) {
    ::unlink("TITLES.TXT");
  } else {
    fuzz::write_file("TITLES.TXT", titles_text);
  }
  if (has_sequence) {
    fuzz::write_file("SEQUENCE.NUM", *parts.second);
  } else {
    ::unlink("SEQUENCE.NUM");
  }

  fuzz::Run h;
  int code = h.call([] { load_titles(); });
  if (titles_text.empty()) FUZZ_CHECK(code == 1, "no TITLES.TXT, yet load_titles gave %d", code);
  if (code == -1) {
    for (const std::string& t : titles.category_titles)
      check_value(t, TITLE_MAX_CHARS, "title", true);
    check_value(titles.name_codes, CODES_MAX_CHARS, "name_codes", false);
    check_value(titles.value_codes, CODES_MAX_CHARS, "value_codes", false);
    check_value(titles.unit_codes, CODES_MAX_CHARS, "unit_codes", false);
  } else {
    FUZZ_CHECK(code == 1, "load_titles ended with %d", code);
  }

  code = h.call([] { advance_sequence(); });
  std::string after;
  bool exists_after = fuzz::read_file("SEQUENCE.NUM", after);
  if (!has_sequence) {
    FUZZ_CHECK(code == 1, "no SEQUENCE.NUM, yet advance_sequence gave %d", code);
    FUZZ_CHECK(!exists_after, "SEQUENCE.NUM created");
  } else {
    FUZZ_CHECK(code == -1, "advance_sequence ended with %d", code);
    // Only the first character counts, and a digit survives the trimming.
    std::string_view sequence = *parts.second;
    unsigned expected =
        !sequence.empty() && sequence[0] >= '0' && sequence[0] <= '9' ? sequence[0] - '0' : 0;
    FUZZ_CHECK(run.category == expected, "category %u, expected %u", run.category, expected);
    char next =
        run.category >= 1 && run.category <= 5 ? static_cast<char>('1' + run.category) : '1';
    FUZZ_CHECK(after == std::string(1, next), "category %u, SEQUENCE.NUM now \"%s\"", run.category,
               after.c_str());
  }
  std::string listing = fuzz::directory_listing();
  FUZZ_CHECK(listing.empty() || listing == "TITLES.TXT " || listing == "SEQUENCE.NUM " ||
                 listing == "SEQUENCE.NUM TITLES.TXT ",
             "left in the directory: %s", listing.c_str());
  return 0;
}
