// The name-length analysis pass. Its scan also finds the ten places of the
// run's category (leader_scan.h), so that the file is read once per run.
#include "door/door.h"
#include "door/share.h"
#include "driver/run_settings.h"
#include "host/files.h"
#include "ranking/leader_scan.h"
#include "ranking/rank_category.h"
#include "ranking/ranking.h"
#include "ranking/user_file_reader.h"
#include "ranking/user_record.h"

namespace {

// "^Ab%4lu\b\b\b\b" for a user number, formatted here because it is
// written once for every record of the file.
const char* progress_text(uint32_t user_number, char (&text)[20]) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + user_number % 10);
    user_number /= 10;
  } while (user_number != 0);
  char* p = text;
  *p++ = '\x01';
  *p++ = 'b';
  for (int pad = count; pad < 4; ++pad) *p++ = ' ';
  while (count > 0) *p++ = digits[--count];
  for (int i = 0; i < 4; ++i) *p++ = '\b';
  *p = '\0';
  return text;
}

}  // namespace

void analyze_users() {
  if (run.infile.empty()) {
    out_printf("\n\x01h\x01rFilename not specified\x01n\n");
    out_str(usage_text);
    end_program(1);
  }
  int fd = nopen(run.infile, NOPEN_READ);
  if (fd == -1) {
    out_printf("\n\x01h\x01rError opening %s\n", run.infile.c_str());
    end_program(1);
  }
  out_printf("\n\x01h\x01yAnalyzing User #");

  const RankCategoryInfo* category = rank_category(run.category);
  LeaderScan places;
  UserFileReader reader(fd);
  char progress[20];
  while (const char* record = reader.next_record()) {
    uint32_t user_number = reader.user_number();
    out_str(progress_text(user_number, progress));
    if (user_passed_over(user_status_flags(record))) continue;
    console.line_count = 0;
    int16_t level = user_security_level(record);
    char name[USER_NAME_LENGTH + 1];
    size_t name_length = user_name(record, name);
    if (level >= run.skip_level) {
      out_printf(
          "\n\x01h\x01wUser #\x01"
          "b%lu \x01r%s \x01w\nSkipped with Security Level\x01y %d "
          "\x01w\n\nContinuing #\x01"
          "b",
          static_cast<unsigned long>(user_number), name, level);
      continue;
    }
    if (name_length > ranking.longest_name_length) {
      ranking.longest_name_length = static_cast<uint16_t>(name_length);
    }
    if (category != nullptr) {
      char counter[USER_COUNTER_MAX + 1];
      size_t counter_length = user_counter(record, category->counter_offset, counter);
      std::string_view counter_text(counter, counter_length);
      places.consider({name, name_length}, counter_text, decimal_value(counter_text), user_number);
    }
  }
  host::close_fd(fd);

  ranking.one_scan.complete = category != nullptr;
  ranking.one_scan.category = run.category;
  ranking.one_scan.skip_level = run.skip_level;
  ranking.one_scan.infile = run.infile;
  ranking.one_scan.places = places;

  out_printf("\n\x01yAnalysis Pass Done");
  out_printf("\nSorting Users");
}
