// For the end-to-end tests that hold vostrel-event's bulletins to those of
// single vostrel runs: the board and title file they run on, the random
// boards of both user file formats, and the comparison of the two sets of
// bulletins (vostrel's in work/v/, the event's in work/e/).
#ifndef VOSTREL_TESTS_EVENT_COMPARE_H_
#define VOSTREL_TESTS_EVENT_COMPARE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "board/random_users.h"
#include "board/records.h"
#include "e2e_support.h"

namespace event_compare {

// A caller without ANSI.
inline e2e::BoardOptions plain_board() {
  e2e::BoardOptions o;
  o.xtrn.set("term", "N");
  return o;
}

// Titles with codes, leading and trailing blanks, a TAB and one long enough
// to push the entries.
inline const std::string kTitles = e2e::caret(
    "^Ah^AyTop Posters\r\n  Top Downloaders\r\nTop Uploaders\r\nTop Callers\t(logons)\r\n"
    "Top Credit Mongers  \r\nTop Minute Meisters And A Title Long Enough To Push The Entries\r\n"
    "^Ah^Ac\r\n^Ay\r\n^Aw\r\n");

// Each letter's bulletin, .ASC and .ANS, is there in work/v/ and the same
// bytes in work/e/. A letter has the vostrel option it names and the
// bulletins' base name.
template <typename Letter>
void expect_same_bulletins(const e2e::TempBoard& board, std::span<const Letter> letters,
                           const std::string& what) {
  for (const Letter& l : letters) {
    for (const char* ext : {".ASC", ".ANS"}) {
      const std::string single = board.read("work/v/" + std::string(l.base) + ext);
      ASSERT_FALSE(single.empty()) << what << " " << l.option << ext;
      EXPECT_EQ(board.read("work/e/" + std::string(l.base) + ext), single)
          << what << " " << l.option << ext;
    }
  }
}

struct Shape {
  uint64_t users;
  uint64_t seed;
  const char* level;
};

// A plain board with kTitles and random users of each shape, in each user
// file format: compare(board, user file, skip level, what) on each.
template <typename Compare>
void on_random_boards(std::span<const Shape> shapes, Compare compare) {
  for (const Shape& s : shapes) {
    for (board::UserFormat format : {board::UserFormat::kUserDat, board::UserFormat::kUserTab}) {
      e2e::TempBoard board(plain_board());
      board.write("work/TITLES.TXT", kTitles);
      const std::string file = format == board::UserFormat::kUserTab ? "user.tab" : "USER.DAT";
      ASSERT_TRUE(board::write_random_users(board.path("work/" + file), s.users, s.seed, format));
      compare(board, file, s.level,
              file + " of " + std::to_string(s.users) + " users, seed " + std::to_string(s.seed) +
                  ", level " + s.level);
    }
  }
}

}  // namespace event_compare

#endif  // VOSTREL_TESTS_EVENT_COMPARE_H_
