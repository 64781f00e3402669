// vostrel-event against vostrel: on many boards of both user file formats,
// the six bulletins of one event run are byte for byte the bulletins and
// renditions of six single runs with the same title file.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "board/records.h"
#include "e2e_support.h"
#include "event_compare.h"

namespace {

using event_compare::kTitles;
using event_compare::plain_board;

struct Letter {
  const char* option;    // vostrel's
  const char* category;  // vostrel-event's
  const char* base;
};
// The letters and the words, in an order other than vostrel's own.
const Letter kLetters[] = {
    {"/m", "minutes", "b_m"}, {"/p", "P", "b_p"},         {"/$", "$", "b_cr"},
    {"/c", "callers", "b_c"}, {"/u", "Uploaders", "b_u"}, {"/d", "d", "b_d"},
};

// Every category by vostrel into work/v/, then all six by one event run
// into work/e/; each pair of files must be the same bytes.
// `err` is the event's whole standard error.
void compare_on(const e2e::TempBoard& board, const std::string& user_file, const std::string& level,
                const std::string& what, const std::string& err = "") {
  e2e::make_dir(board.path("work/v"));
  e2e::make_dir(board.path("work/e"));
  std::vector<std::string> event_args = {user_file, level};
  for (const Letter& l : kLetters) {
    e2e::RunResult single =
        e2e::run_vostrel(board, {l.option, user_file, "v/" + std::string(l.base), level});
    ASSERT_EQ(single.exit_code, 0) << what << " " << l.option;
    event_args.push_back(std::string(l.category) + "=e/" + l.base);
  }
  e2e::RunOptions o;
  o.program = VOSTREL_EVENT_PATH;
  o.args = event_args;
  o.cwd = board.work_dir;
  e2e::RunResult event = e2e::run_program(o);
  ASSERT_EQ(event.exit_code, 0) << what << ": " << event.err;
  EXPECT_EQ(event.err, err) << what;
  event_compare::expect_same_bulletins(board, std::span<const Letter>(kLetters), what);
}

TEST(EventCompareE2e, RandomBoardsOfBothFormatsGiveTheSingleRunsBulletins) {
  const event_compare::Shape shapes[] = {{0, 1, "89"},    {1, 2, "89"},    {9, 3, "89"},
                                         {11, 4, "0"},    {40, 5, "90"},   {300, 6, "20"},
                                         {2500, 7, "89"}, {2500, 8, "100"}};
  event_compare::on_random_boards(
      shapes, [](const e2e::TempBoard& board, const std::string& file, const std::string& level,
                 const std::string& what) { compare_on(board, file, level, what); });
}

// Users with counters past 32 bits, negative and odd texts, deleted and
// inactive users, repeated names and long names, in both formats.
TEST(EventCompareE2e, OddUsersGiveTheSingleRunsBulletins) {
  const char* const names[] = {"Ann",
                               "Ben",
                               "Cat",
                               "Ann",
                               "A Name Of Exactly 25 Chars",
                               "A Name Much Longer Than Any Field Allows",
                               "",
                               " Lead",
                               "Tab\tName",
                               "Dot",
                               "Eli",
                               "Fox",
                               "Gil",
                               "Hal",
                               "Ivy"};
  const char* const counters[] = {
      "2147483648", "100",   "9999999999", "-5",  "0",          "",   "-9223372036854775808",
      "77",         "12 34", "+3",         "abc", "4294967296", "55", "55",
      "2147483647"};
  const char* const flags[] = {"00000000", "00000000", "00000000", "00000001", "00000000",
                               "00000040", "00000000", "00000000", "00000000", "00000080",
                               "00000000", "00000000", "00000000", "00000000", "00000000"};
  const char* const levels[] = {"10", "20", "10", "10", "99", "10", "10", "88",
                                "89", "10", "5",  "10", "10", "10", "90"};
  std::vector<board::User> table;
  for (size_t i = 0; i < sizeof names / sizeof *names; ++i) {
    board::User u = board::make_user(names[i], levels[i], counters[i]);
    u.set("flags", flags[i]);
    // Each category gets its own order: the counters shifted by the category.
    const char* const keys[] = {"downloads", "uploads", "logons", "credits", "minutes"};
    for (size_t k = 0; k < 5; ++k) u.set(keys[k], counters[(i + k + 1) % 15]);
    table.push_back(u);
  }
  for (const char* level : {"89", "90", "11"}) {
    e2e::TempBoard board(plain_board());
    board.write("work/TITLES.TXT", kTitles);
    board.write("work/USER.DAT", board::user_file(table));
    board.write("work/user.tab", board::user_tab_file(table));
    compare_on(board, "USER.DAT", level, std::string("USER.DAT at level ") + level,
               "vostrel-event: warning: USER.DAT is read as a USER.DAT, but user.tab lies beside "
               "it; a board of version 3.20 or later keeps its users there\n");
    compare_on(board, "user.tab", level, std::string("user.tab at level ") + level);
  }
}

}  // namespace
