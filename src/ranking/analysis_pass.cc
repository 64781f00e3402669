// The name-length analysis pass. Its scan also finds the ten places of the
// run's category (leader_scan.h), so that the file is read once per run.
#include <cstring>
#include <memory>
#include <string_view>

#include "base/text_fields.h"
#include "door/door.h"
#include "door/share.h"
#include "host/files.h"
#include "host/reader.h"
#include "ranking/leader_scan.h"
#include "ranking/pass_texts.h"
#include "ranking/rank_category.h"
#include "ranking/ranking.h"
#include "ranking/user_file_reader.h"
#include "ranking/user_record.h"
#include "ranking/user_source.h"
#include "settings/program_texts.h"
#include "settings/run_settings.h"

namespace {

// The pass's two per-record messages, formatted here rather than by
// out_printf because one of them is written for every record of the file.
class MessageText {
 public:
  // The buffer is left unset: only the characters written to it are read.
  MessageText() {}
  MessageText& text(std::string_view t) {
    std::memcpy(end_, t.data(), t.size());
    end_ += t.size();
    return *this;
  }
  // A decimal number, at least `width` columns, right-aligned (as %*lu, %d).
  MessageText& number(int64_t n, int width = 0) {
    char digits[20];
    int count = 0;
    uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (n < 0) digits[count++] = '-';
    for (int pad = count; pad < width; ++pad) *end_++ = ' ';
    while (count > 0) *end_++ = digits[--count];
    return *this;
  }
  std::string_view view() const { return {buffer_, static_cast<size_t>(end_ - buffer_)}; }

 private:
  // The skip message: 69 characters of its own, a name of at most 25, a
  // user number of at most 10 and a level of at most 6.
  char buffer_[160];
  char* end_ = buffer_;
};

// "^Ab%4lu\b\b\b\b" for each record: the colour code as a fixed text (it
// writes nothing once the colour is in force) and the digits and the
// backspaces after it, in one call. The numbers come one by one, so the text of
// the last one is counted up in place rather than formatted anew.
class ProgressText {
 public:
  void print(uint32_t user_number) {
    if (user_number != shown_ + 1 || !count_up()) {
      MessageText digits;
      digits.number(user_number, 4);
      std::string_view text = digits.view();
      first_ = DIGITS - text.size();
      std::memcpy(digits_ + first_, text.data(), text.size());
      number_first_ = first_;
      while (digits_[number_first_] == ' ') ++number_first_;
    }
    shown_ = user_number;
    console.out_counter(PROGRESS_COLOUR, {digits_ + first_, sizeof digits_ - first_},
                        DIGITS - first_);
  }
  // The number last printed, as %lu writes it: its digits without the
  // padding, which only a number of fewer than four digits has.
  std::string_view number_text() const { return {digits_ + number_first_, DIGITS - number_first_}; }

 private:
  // Adds one to the number in digits_; false when a carry would need a new
  // leading column that the padding does not give.
  bool count_up() {
    if (count_up_digits(digits_ + number_first_, DIGITS - number_first_)) return true;
    if (number_first_ == first_) return false;  // all nines with no padding left
    digits_[--number_first_] = '1';             // a carry into the padding: one more digit
    return true;
  }

  static constexpr size_t DIGITS = 10;  // the most that a user number has

  uint32_t shown_ = UINT32_MAX;  // so that the first number is formatted
  // The number, right-aligned in the first DIGITS bytes from first_ (its
  // digits from number_first_ on), and the backspaces right after it.
  char digits_[DIGITS + 4] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\b', '\b', '\b', '\b'};
  size_t first_ = DIGITS;
  size_t number_first_ = DIGITS;
};

// "\n^Ah^AwUser #^Ab%lu ^Ar%s ^Aw\nSkipped with Security Level^Ay %d ^Aw\n\nContinuing #^Ab",
// one message of its fixed pieces and the three values.
void print_skipped(std::string_view user_number, std::string_view name, int16_t level) {
  // A level has one or two digits nearly always.
  char two_digits[2] = {static_cast<char>('0' + level / 10), static_cast<char>('0' + level % 10)};
  MessageText level_text;
  const std::string_view level_view = level >= 10 && level < 100 ? std::string_view(two_digits, 2)
                                      : level >= 0 && level < 10
                                          ? std::string_view(two_digits + 1, 1)
                                          : level_text.number(level).view();
  const std::string_view values[] = {user_number, name, level_view};
  console.out_message(SKIPPED_REPORT, values);
}

}  // namespace

void analyze_users() {
  if (run.infile.empty()) {
    out_printf("\n\x01h\x01rFilename not specified\x01n\n");
    out_str(usage_text);
    end_program(1);
  }
  host::File file = nopen(run.infile, NOPEN_READ);
  if (!file.is_open()) {
    out_printf("\n\x01h\x01rError opening %s\n", run.infile.c_str());
    end_program(1);
  }
  console.out_fixed(ANALYSIS_START);

  const RankCategoryInfo* category = rank_category(run.category);
  LeaderScan places;
  std::unique_ptr<host::Reader> reader = host::scan_reader(file);
  UserSource users(*reader, category);
  ProgressText progress;
  while (users.next()) {
    uint32_t user_number = users.user_number();
    progress.print(user_number);
    if (users.passed_over()) continue;
    console.line_count = 0;
    int16_t level = users.security_level();
    if (level >= run.skip_level) {
      print_skipped(progress.number_text(), users.name_text(), level);
      continue;
    }
    // Cleaning never lengthens a name, so a name whose stored text is no
    // longer than the longest so far need not be cleaned for its length.
    if (users.name_may_exceed(ranking.longest_name_length)) {
      size_t length = users.name_text().size();
      if (length > ranking.longest_name_length) {
        ranking.longest_name_length = static_cast<uint16_t>(length);
      }
    }
    if (category == nullptr) continue;
    CounterValue value = users.counter_value(*category);
    if (places.can_take(value)) {
      places.consider(users.name_text(), users.counter_text(*category), value, user_number);
    }
  }
  if (users.read_error() != 0) {
    out_printf("\n\x01h\x01rError reading %s\n", run.infile.c_str());
    end_program(1);
  }
  file.close();

  keep_one_scan(places, category != nullptr);

  console.out_fixed(ANALYSIS_DONE);
  console.out_fixed(SORTING_USERS);
}
