// The bytes of the bulletin file: the heading, the centred title and the ten
// entry lines of the leader list.
#ifndef VOSTREL_BULLETIN_BULLETIN_TEXT_H_
#define VOSTREL_BULLETIN_BULLETIN_TEXT_H_

#include <span>
#include <string>

#include "ranking/ranking.h"
#include "settings/run_settings.h"

// Builds the whole bulletin of `leaders` under `title`, with `unit_word`
// after each value and the code strings of `title_values`. Trims `title` and pads the
// value text of every entry of `leaders` in place, as the layout needs them.
std::string bulletin_text(std::string& title, const std::string& unit_word,
                          const TitleValues& title_values, LeaderList& leaders);

// The same for any number of entries (one at least), the first being
// place 1, and after them the `totals` line when there is one (its value
// text is padded too). The entry indent comes from the name of the first
// entry and the value text of the last.
std::string bulletin_text(std::string& title, const std::string& unit_word,
                          const TitleValues& title_values, std::span<RankEntry> entries,
                          RankEntry* totals);

// The same from the run settings, the title values and the leader list
// (run.bulletin_title and ranking.leaders are changed in place).
std::string bulletin_text();

#endif  // VOSTREL_BULLETIN_BULLETIN_TEXT_H_
