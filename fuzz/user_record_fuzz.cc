// The user file over arbitrary bytes: the hexadecimal and decimal decoders,
// the record readers of both formats (USER.DAT, and user.tab when the bytes
// hold one, told by content as the program tells it) and their field
// decoders, and a whole run of the analysis pass, the ten ranking passes and
// the bulletin writer.
//
// Input: a category byte (1 + byte mod 6; byte / 6 picks the title texts), a
// skip level byte (signed), then the user file. The ranking passes run twice,
// once as the program runs them and once each by its own scan of the file;
// the two leader lists must be the same.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/text_fields.h"
#include "bulletin/bulletin_writer.h"
#include "fuzz_support.h"
#include "host/file.h"
#include "host/reader.h"
#include "ranking/user_file_reader.h"
#include "ranking/user_record.h"
#include "ranking/user_tab.h"
#include "ranking/user_tab_reader.h"
#include "support/ranking_pass_by_scan.h"
#include "support/whole_user_record.h"

namespace {

// Indexed by run.category - 1, so the order must stay that of the categories and of
// category_titles: category 5 gives "Credits".
const char* const UNIT_WORDS[] = {"Posts", "Bytes", "Bytes", "Calls", "Credits", "Minutes"};

// Texts at their capacities (199 and 39 characters), with Ctrl-A codes in
// them, or short plain ones.
void set_titles(uint8_t variant) {
  for (int i = 0; i < 6; ++i) {
    if (variant % 2) {
      std::string title;
      while (title.size() + 3 <= TITLE_MAX_CHARS)
        title +=
            "\x01h\x01"
            "cT";
      // Five bytes are added per turn, so the loop can overshoot: at a capacity of 199 it goes
      // from 195 to 200, and this cuts the last T off again.
      title.resize(TITLE_MAX_CHARS, 'x');
      titles.category_titles[i] = title;
    } else {
      titles.category_titles[i] = "Top Users";
    }
  }
  std::string codes;
  while (codes.size() + 2 <= CODES_MAX_CHARS) codes += "\x01w";
  // With a capacity of 39, nineteen pairs make 38 characters and this adds one Ctrl-A with no
  // letter after it, so the text ends in the middle of a code.
  codes.resize(CODES_MAX_CHARS, '\x01');
  // The divisors 2, 3, 5 and 7 vary the four texts independently: variant 15 takes the long title
  // and full unit codes, but the short name and value codes.
  titles.name_codes = variant % 3 ? codes : "\x01h\x01c";
  titles.value_codes = variant % 5 ? codes : "\x01h\x01y";
  titles.unit_codes = variant % 7 ? codes : "\x01w";
}

// The cast matters where char is signed: a byte such as E9h would otherwise compare as negative
// and count as a control character.
bool has_trailing_control(const std::string& text) {
  return !text.empty() && static_cast<unsigned char>(text.back()) <= 0x20;
}

// The user.tab reader and its decoders over the file.
void check_tab_records(host::Reader& reads, size_t file_size) {
  UserTabReader reader(reads);
  uint32_t expected_number = 0;
  // Each field view is held against this record pointer, so the checks on a record must be done
  // before the next one is fetched.
  while (const char* record = reader.next_record()) {
    ++expected_number;
    FUZZ_CHECK(reader.user_number() == expected_number, "user number %u, expected %u",
               reader.user_number(), expected_number);
    const UserTabFields& fields = reader.fields();
    for (size_t f = 0; f < USER_TAB_FIELDS_READ; ++f) {
      std::string_view v = fields.field[f];
      // An empty view need not point into the record (a default string_view holds a null pointer),
      // so the bounds below apply only to fields with text.
      if (v.empty()) continue;
      FUZZ_CHECK(v.data() >= record && v.data() + v.size() <= record + USER_TAB_LINE_END,
                 "field %zu outside the record", f);
      FUZZ_CHECK(v.find('\t') == std::string_view::npos, "TAB in field %zu", f);
      FUZZ_CHECK(v.find('\0') == std::string_view::npos, "NUL in field %zu", f);
    }
    std::string_view name = user_tab_name_text(fields);
    FUZZ_CHECK(name.size() <= USER_NAME_LENGTH, "name of %zu", name.size());
    FUZZ_CHECK(!has_trailing_control(std::string(name)), "name not trimmed");
    for (size_t f :
         {USER_TAB_LOGONS_FIELD, USER_TAB_MINUTES_FIELD, USER_TAB_POSTS_FIELD,
          USER_TAB_UPLOAD_BYTES_FIELD, USER_TAB_DOWNLOAD_BYTES_FIELD, USER_TAB_CREDITS_FIELD}) {
      std::string_view counter = user_tab_counter_text(fields, f);
      FUZZ_CHECK(counter.size() <= USER_COUNTER_MAX, "counter of %zu", counter.size());
      // Decoding straight from the field must agree with decoding the text checked above, so both
      // must cut an overlong counter at the same place.
      FUZZ_CHECK(user_tab_counter_value(fields, f) == counter_value(counter),
                 "counter value of field %zu", f);
    }
    // What a scan splits is what the whole split gives.
    UserTabFields some;
    // The extra field moves on with the record number: records 1 and 58 both add field 1. The
    // remainder is at most 56, so its bit fits the 64-bit mask.
    uint64_t wanted = USER_TAB_SCAN_FIELDS | user_tab_field_bit(expected_number % 57);
    split_user_tab_record(record, some, wanted);
    for (size_t f = 0; f < USER_TAB_FIELDS_READ; ++f) {
      // The shift binds tighter than the &, so this tests bit f of the mask; fields that were not
      // asked for are not compared.
      FUZZ_CHECK(!(wanted >> f & 1) || some.field[f] == fields.field[f],
                 "field %zu of a scan differs", f);
    }
  }
  // The division drops a remainder: an incomplete record at the end of the file must not be
  // delivered or counted.
  FUZZ_CHECK(expected_number == file_size / USER_TAB_RECORD_LENGTH, "%u records of %zu bytes",
             expected_number, file_size);
}

// The reader and the record decoders over the file.
void check_records(std::string_view users) {
  // USER.DAT must already hold exactly these bytes, since the format and the expected count are
  // taken from the view but the records from the file.
  size_t file_size = users.size();
  host::File file(::open("USER.DAT", O_RDONLY));
  FUZZ_CHECK(file.is_open(), "USER.DAT");
  host::FileReader reads(file);
  if (is_user_tab_file(users.data(), users.size())) {
    check_tab_records(reads, file_size);
    return;
  }
  {
    UserFileReader reader(reads);
    UserRecord record;
    uint32_t expected_number = 0;
    while (read_user_record(reader, record)) {
      ++expected_number;
      FUZZ_CHECK(record.user_number == expected_number, "user number %u, expected %u",
                 record.user_number, expected_number);
      // The number is checked first because a user passed over still takes up a user number; only
      // the decoded fields of such a record are left unchecked.
      if (user_passed_over(record.status_flags)) continue;
      FUZZ_CHECK(record.name.size() <= USER_NAME_LENGTH, "name of %zu", record.name.size());
      FUZZ_CHECK(record.name.find('\t') == std::string::npos, "TAB in the name");
      FUZZ_CHECK(!has_trailing_control(record.name), "name not trimmed");
      for (const std::string* counter :
           {&record.logons, &record.minutes_online, &record.posts, &record.upload_bytes,
            &record.download_bytes, &record.credits}) {
        FUZZ_CHECK(counter->size() <= USER_COUNTER_MAX, "counter of %zu", counter->size());
        FUZZ_CHECK(!has_trailing_control(*counter), "counter not trimmed");
        FUZZ_CHECK(counter->find('\0') == std::string::npos, "NUL in a counter");
      }
      // The bounds are what two characters can spell: "-9" is the lowest and "99" the highest.
      FUZZ_CHECK(record.security_level >= -9 && record.security_level <= 99,
                 "level %d from two characters", record.security_level);
    }
    FUZZ_CHECK(expected_number == file_size / USER_RECORD_LENGTH, "%u records of %zu bytes",
               expected_number, file_size);
  }
}

// On false, rank is the index of the first place that differs, for the message; on true it has run
// on to LEADER_COUNT and is no valid index.
bool same_leaders(const LeaderList& a, const LeaderList& b, int& rank) {
  for (rank = 0; rank < LEADER_COUNT; ++rank) {
    if (a.entries[rank].name != b.entries[rank].name ||
        a.entries[rank].value_text != b.entries[rank].value_text)
      return false;
  }
  return true;
}

}  // namespace

// Called once, before the first input, so the directory and PATH hold for the whole process;
// no-programs therefore appears in the listing expected after each input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::prepare_process(argc, argv);
  // The converter must not be found: an empty directory is the whole PATH.
  ::mkdir("no-programs", 0700);
  ::setenv("PATH", (fuzz::work_dir() + "/no-programs").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view whole(reinterpret_cast<const char*>(data), size);
  uint32_t hex = hex_text_value(whole);
  // The explicit length 2 keeps the NUL in the set of stop bytes. If the text has neither, npos
  // makes substr return it whole.
  FUZZ_CHECK(
      hex == hex_text_value(whole.substr(0, whole.find_first_of(std::string_view(" \0", 2)))),
      "hex_text_value reads past its end");
  (void)decimal_value(whole);
  CounterValue value = counter_value(whole);
  FUZZ_CHECK(value == counter_value(whole.substr(0, whole.find('\0'))),
             "counter_value reads past a NUL");

  fuzz::Bytes in(data, size);
  uint8_t choice = in.byte();
  int8_t skip = static_cast<int8_t>(in.byte());
  std::string_view users = in.rest();
  fuzz::Run h;
  fuzz::write_file("USER.DAT", users);
  ::unlink("BULLET.ASC");
  check_records(users);

  // A choice of 17 gives category 6 and title variant 2: the short title with all three code texts
  // at full length.
  run.category = static_cast<uint8_t>(choice % 6 + 1);
  run.skip_level = skip;
  run.infile = "USER.DAT";
  run.outfile = "BULLET";
  set_titles(choice / 6);
  // Must follow set_titles, which fills the title copied here.
  run.bulletin_title = titles.category_titles[run.category - 1];
  run.unit_word = UNIT_WORDS[run.category - 1];

  // The analysis goes before the passes, and these count from 1, one for each place in the leader
  // list.
  int code = h.call([] {
    analyze_users();
    for (int pass = 1; pass <= LEADER_COUNT; ++pass) {
      run.pass_number = static_cast<int16_t>(pass);
      ranking_pass();
    }
  });
  FUZZ_CHECK(code == -1, "the passes ended the program with %d", code);
  uint16_t longest = ranking.longest_name_length;
  FUZZ_CHECK(longest <= USER_NAME_LENGTH, "longest_name_length %u", longest);
  for (const RankEntry& e : ranking.leaders.entries) {
    FUZZ_CHECK(e.name.size() <= USER_NAME_LENGTH + 1, "entry name of %zu", e.name.size());
    FUZZ_CHECK(e.name.empty() || e.name.size() >= longest, "entry name shorter than %u", longest);
  }

  LeaderList by_passes = ranking.leaders;
  // The list is emptied so that the second series cannot pass on entries left by the first. The
  // analysis is not repeated, so both series rank from the same results.
  ranking.leaders = LeaderList{};
  code = h.call([] {
    for (int pass = 1; pass <= LEADER_COUNT; ++pass) {
      run.pass_number = static_cast<int16_t>(pass);
      ranking_pass_by_scan();
    }
  });
  FUZZ_CHECK(code == -1, "the passes by scan ended the program with %d", code);
  int rank;
  FUZZ_CHECK(same_leaders(by_passes, ranking.leaders, rank),
             "place %d: \"%s\" \"%s\" from the one scan, \"%s\" \"%s\" by ten scans", rank + 1,
             by_passes.entries[rank].name.c_str(), by_passes.entries[rank].value_text.c_str(),
             ranking.leaders.entries[rank].name.c_str(),
             ranking.leaders.entries[rank].value_text.c_str());

  // The bulletin is written from the list of the second series, which the check above has shown
  // equal to the first.
  code = h.call([] { write_bulletin(); });
  FUZZ_CHECK(code == -1, "write_bulletin ended the program with %d", code);
  std::string bulletin;
  FUZZ_CHECK(fuzz::read_file("BULLET.ASC", bulletin), "no bulletin");
  FUZZ_CHECK(bulletin.size() > 2 && bulletin.front() == '\n' && bulletin.back() == '\r',
             "bulletin of %zu bytes does not start with LF and end with CR", bulletin.size());
  std::string listing = fuzz::directory_listing();
  // An exact match, so any further file the run leaves behind fails here, as does a missing one.
  FUZZ_CHECK(listing == "BULLET.ASC USER.DAT no-programs ", "left in the directory: %s",
             listing.c_str());
  return 0;
}
