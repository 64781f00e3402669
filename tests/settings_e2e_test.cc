// vostrel-event --settings FILE: a minimal section is byte for byte the
// bulletin of vostrel /X for every category; places, exclusions by name and
// by flag, ties, vacant places and the totals line as the layout spells
// them; the JSON as a JSON parser reads it; usage and settings errors.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "board/records.h"
#include "e2e_support.h"
#include "event_compare.h"

namespace {

using e2e::caret;
using event_compare::kTitles;
using event_compare::plain_board;

e2e::RunResult run_event(const e2e::TempBoard& board, const std::vector<std::string>& args) {
  e2e::RunOptions o;
  o.program = VOSTREL_EVENT_PATH;
  o.args = args;
  o.cwd = board.work_dir;
  return e2e::run_program(o);
}

struct Letter {
  const char* option;   // vostrel's
  const char* keyword;  // the settings file's
  const char* base;
};
const Letter kLetters[] = {
    {"/p", "posts", "b_p"},  {"/d", "downloads", "b_d"}, {"/u", "uploads", "b_u"},
    {"/c", "logons", "b_c"}, {"/$", "credits", "b_cr"},  {"/m", "Minutes", "b_m"},
};

// Each category by vostrel into work/v/, then all six from one settings file
// into work/e/ (the settings file in work/cfg/, so that its paths are taken
// from there): the same bytes, .ASC and .ANS.
void compare_on(const e2e::TempBoard& board, const std::string& user_file, const std::string& level,
                const std::string& what) {
  e2e::make_dir(board.path("work/v"));
  e2e::make_dir(board.path("work/e"));
  std::string ini =
      "user_file = ../" + user_file + "\ntitles = ../TITLES.TXT\nskip_level = " + level + "\n";
  for (const Letter& l : kLetters) {
    e2e::RunResult single =
        e2e::run_vostrel(board, {l.option, user_file, "v/" + std::string(l.base), level});
    ASSERT_EQ(single.exit_code, 0) << what << " " << l.option;
    ini += std::string("[") + l.keyword + "]\ncategory = " + l.keyword + "\nout = ../e/" + l.base +
           "\n";
  }
  board.write("work/cfg/vostrel.ini", ini);
  e2e::RunResult event = run_event(board, {"--settings", "cfg/vostrel.ini"});
  ASSERT_EQ(event.exit_code, 0) << what << ": " << event.err;
  EXPECT_EQ(event.err, "") << what;
  event_compare::expect_same_bulletins(board, std::span<const Letter>(kLetters), what);
}

TEST(SettingsE2e, AMinimalSectionIsTheSingleRunsBulletinForEveryCategory) {
  // The last board is large enough to be read in parts, a thread each.
  const event_compare::Shape shapes[] = {
      {0, 1, "89"}, {9, 3, "89"}, {300, 6, "20"}, {2500, 7, "89"}, {100000, 11, "89"}};
  event_compare::on_random_boards(shapes, compare_on);
}

// A small user.tab board: Ben and Cat tie (Cat, the later record, comes
// first), Sysop is above the skip level, Guest is left out by name and Dan
// by flag X of flag set 1 where a section asks for it.
std::vector<board::User> small_board() {
  const struct {
    const char* name;
    const char* level;
    const char* posts;
    const char* emails;
    bool flag_x;
  } rows[] = {
      {"Ann", "10", "50", "5", false},    {"Ben", "10", "70", "9", false},
      {"Cat", "10", "70", "", false},     {"Sysop", "99", "900", "99", false},
      {"Guest", "10", "500", "1", false}, {"Dan", "10", "30", "2", true},
      {"Eve", "10", "0", "0", false},
  };
  std::vector<board::User> users;
  for (const auto& r : rows) {
    board::User u = board::make_user(r.name, r.level, r.posts);
    u.numbered.emplace_back(38, r.emails);
    u.numbered.emplace_back(50, r.flag_x ? std::string(23, ' ') + "X  " : std::string(26, ' '));
    users.push_back(u);
  }
  return users;
}

// The bulletin as its format spells it: the heading, the title line (its
// indent given) and one line for each entry, each entry a padded name and a
// padded value text.
std::string layout(size_t title_indent, const std::string& title, size_t entry_indent,
                   const std::vector<std::pair<std::string, std::string>>& entries,
                   const std::string& unit) {
  std::string text = caret("\n^Ah" + std::string(31, ' ') + "The Vostrel ^AyV ^Ah2.00 ^Ar\r\n") +
                     "\n" + std::string(title_indent, ' ') + caret(title);
  for (size_t i = 0; i < entries.size(); ++i) {
    text += (i == 0 ? "\r\n" : "\n") + std::string(entry_indent, ' ') + caret(" ^Ah^Ac ") +
            entries[i].first + caret(" ^Ay ") + entries[i].second + caret("^Aw ") + unit + "\r";
  }
  return text;
}

class SmallBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    board.write("work/TITLES.TXT", kTitles);
    board.write("work/user.tab", board::user_tab_file(small_board()));
  }
  e2e::TempBoard board{plain_board()};
};

TEST_F(SmallBoard, PlacesExclusionsTiesVacantAndTotals) {
  board.write("work/v.ini",
              "user_file = user.tab\n"
              "renditions =\n"
              "[one]\ncategory = posts\nout = one\nplaces = 1\n"
              "exclude = guest\nexclude_flags1 = X\n"
              "[eleven]\ncategory = posts\nout = eleven\nplaces = 11\n"
              "exclude = Guest, nobody\nexclude_flags1 = x\n"
              "vacant = Vacant\ntotals = yes\n"
              "[all of them]\ncategory = posts\nout = three\nplaces = 3\n"
              "[hundred]\ncategory = p\nout = hundred\nplaces = 100\nskip_level = 100\n"
              "title = ^AgOne Hundred\n"
              "[mail]\ncategory = emails\nout = mail\nplaces = 2\n");
  e2e::RunResult r = run_event(board, {"--settings", "v.ini"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "one: one.ASC\neleven: eleven.ASC\nall of them: three.ASC\nhundred: hundred.ASC\n"
            "mail: mail.ASC\n");
  // Ann, Ben, Cat and Eve are eligible: names of 3, padded to "Ann ". The
  // model line of place 1: "Cat " + "70 " + "Posts", 12 visible: indent 17.
  EXPECT_EQ(board.read("work/one.ASC"),
            layout(35, "^Ah^AyTop Posters", 17, {{"Cat ", "70 \t"}}, "Posts"));
  // The last place is vacant, with an empty value text: "Cat " + "Posts" is
  // 9, indent 18. The totals line sums every eligible user: 190.
  std::vector<std::pair<std::string, std::string>> eleven = {
      {"Cat ", "70 \t"}, {"Ben ", "70 \t"}, {"Ann ", "50 \t"}, {"Eve ", "0 \t"}};
  for (int i = 0; i < 7; ++i) eleven.emplace_back("Vacant ", "\t");
  eleven.emplace_back("Total ", "190\t");
  EXPECT_EQ(board.read("work/eleven.ASC"), layout(35, "^Ah^AyTop Posters", 18, eleven, "Posts"));
  // Without exclusions Guest leads, and its name pads the others to 5.
  // The model line: "Guest " + "70 " + "Posts", 14: indent 17.
  EXPECT_EQ(board.read("work/three.ASC"),
            layout(35, "^Ah^AyTop Posters", 17,
                   {{"Guest ", "500\t"}, {"Cat  ", "70 \t"}, {"Ben  ", "70 \t"}}, "Posts"));
  // Sysop too at level 100: seven places and 93 empty ones. The model line
  // is "Sysop " + "Posts", 11: indent 18.
  std::vector<std::pair<std::string, std::string>> hundred = {
      {"Sysop ", "900\t"}, {"Guest ", "500\t"}, {"Cat  ", "70 \t"}, {"Ben  ", "70 \t"},
      {"Ann  ", "50 \t"},  {"Dan  ", "30 \t"},  {"Eve  ", "0 \t"}};
  for (int i = 0; i < 93; ++i) hundred.emplace_back("", "\t");
  EXPECT_EQ(board.read("work/hundred.ASC"), layout(35, "^AgOne Hundred", 18, hundred, "Posts"));
  // E-mails (user.tab field 38), padded as Posts, under a title of the
  // posters' colours. "Ben  " + "5 " + "E-mails" is 14: indent 17.
  EXPECT_EQ(board.read("work/mail.ASC"), layout(31, "^Ah^AyTop E-mail Senders", 17,
                                                {{"Ben  ", "9 \t"}, {"Ann  ", "5 \t"}}, "E-mails"));
}

TEST_F(SmallBoard, TheJsonReadsBackThroughAJsonParser) {
  board.write("work/v.ini",
              "user_file = user.tab\n"
              "[posters]\ncategory = posts\nout = p\nplaces = 7\nexclude = guest\n"
              "totals = yes\nrenditions = json\n"
              "title = ^Ah^AyTop \x8e Posters\n");
  board.write("work/user.tab", [] {
    std::vector<board::User> users = small_board();
    users[0].set("name", "An\x94 \"Q\"");
    return board::user_tab_file(users);
  }());
  e2e::RunResult r = run_event(board, {"--settings", "v.ini", "--quiet"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  e2e::RunOptions py;
  py.program = "/usr/bin/python3";
  py.cwd = board.work_dir;
  py.msg2ans_on_path = false;
  py.args = {"-c",
             "import json, re\n"
             "with open('p.JSON', encoding='utf-8') as f: d = json.load(f)\n"
             "assert re.fullmatch(r'\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d',"
             " d['run_time']), d['run_time']\n"
             "print(d['title'], d['category'], d['unit'], d['period'], d['period_start'],"
             " d['eligible_users'], d['total'])\n"
             "for p in d['places']: print(p['place'], p['name'], p['value'])\n"};
  e2e::RunResult read = e2e::run_program(py);
  ASSERT_EQ(read.exit_code, 0) << read.err;
  // Sysop's level and Guest's name leave them out: five eligible users.
  EXPECT_EQ(read.out,
            "Top \xc3\x84 Posters posts Posts all None 5 220\n"
            "1 Cat 70\n2 Ben 70\n3 An\xc3\xb6 \"Q\" 50\n4 Dan 30\n5 Eve 0\n6 None None\n"
            "7 None None\n");
}

// A board large enough to be read in parts, a thread each, against the
// same board read whole by the event held to one processor (taskset): the
// month's first run and a run later in the month, on a board whose users
// changed in between, make the same bulletins and JSON (less its time) and
// the same snapshot (less the time it was taken and the trailer's check).
TEST(SettingsE2eParts, ALargeBoardReadInPartsMakesWhatOneReaderMakes) {
  if (!e2e::file_exists("/usr/bin/taskset")) GTEST_SKIP() << "no /usr/bin/taskset";
  for (board::UserFormat format : {board::UserFormat::kUserDat, board::UserFormat::kUserTab}) {
    const std::string file = format == board::UserFormat::kUserTab ? "user.tab" : "USER.DAT";
    SCOPED_TRACE(file);
    std::string ini = "user_file = " + file +
                      "\nrenditions = json\nplaces = 25\n"
                      "[month]\ncategory = posts\nout = month\nperiod = month\ntotals = yes\n"
                      "[last]\ncategory = logons\nout = last\nperiod = last month\n"
                      "[all]\ncategory = credits\nout = all\nplaces = 100\nexclude = Sysop\n";
    if (format == board::UserFormat::kUserTab)
      ini += "[mail]\ncategory = emails\nout = mail\nplaces = 40\n";
    e2e::TempBoard whole(plain_board()), parts(plain_board());
    for (const e2e::TempBoard* b : {&whole, &parts}) {
      b->write("work/TITLES.TXT", kTitles);
      b->write("work/v.ini", ini);
    }
    for (uint64_t seed : {21, 22}) {  // the first run, then one later in the month
      for (const e2e::TempBoard* b : {&whole, &parts}) {
        ASSERT_TRUE(board::write_random_users(b->path("work/" + file), 140000, seed, format));
        e2e::RunOptions o;
        o.cwd = b->work_dir;
        o.program = VOSTREL_EVENT_PATH;
        o.args = {"--quiet", "--settings", "v.ini"};
        if (b == &whole) {
          o.program = "/usr/bin/taskset";
          o.args.insert(o.args.begin(), {"-c", "0", VOSTREL_EVENT_PATH});
        }
        e2e::RunResult r = e2e::run_program(o);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
      }
      std::vector<std::string> bases = {"month", "last", "all"};
      if (format == board::UserFormat::kUserTab) bases.push_back("mail");
      auto without_time = [](std::string json) {
        size_t at = json.find("\"run_time\"");
        return at == std::string::npos ? json : json.erase(at, json.find('\n', at) - at);
      };
      for (const std::string& base : bases) {
        EXPECT_EQ(parts.read("work/" + base + ".ASC"), whole.read("work/" + base + ".ASC"))
            << base << ", seed " << seed;
        EXPECT_EQ(without_time(parts.read("work/" + base + ".JSON")),
                  without_time(whole.read("work/" + base + ".JSON")))
            << base << ", seed " << seed;
      }
      // The trailer's first descriptor (the new snapshot's): its date, count,
      // length and check; bytes 8 to 15 are when it was taken.
      std::string a = whole.read("work/vostrel-month.snp");
      std::string b = parts.read("work/vostrel-month.snp");
      ASSERT_EQ(a.size(), b.size());
      ASSERT_GT(a.size(), 96u);
      const size_t trailer = a.size() - 96;
      EXPECT_TRUE(a.compare(0, trailer, b, 0, trailer) == 0) << "seed " << seed;
      EXPECT_EQ(a.substr(trailer, 8), b.substr(trailer, 8));
      EXPECT_EQ(a.substr(trailer + 16, 64), b.substr(trailer + 16, 64));
    }
  }
}

TEST(SettingsE2eErrors, UsageAndSettingsErrorsEndWithTwoBeforeAnythingIsWritten) {
  e2e::TempBoard board(plain_board());
  board.write("work/TITLES.TXT", kTitles);
  board.write("work/USER.DAT", board::user_file(small_board()));
  board.write("work/v.ini", "user_file = USER.DAT\n[a]\ncategory = p\nout = a\nplcaes = 3\n");
  board.write("work/tab.ini",
              "user_file = USER.DAT\n[a]\ncategory = p\nout = a\n"
              "[b]\ncategory = feedback\nout = b\n");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--settings", "v.ini"}, "vostrel-event: v.ini:5: unknown key 'plcaes'\n"},
      {{"--settings", "tab.ini"},
       "vostrel-event: tab.ini:6: category 'feedback' needs a user.tab board; USER.DAT is a "
       "USER.DAT\n"},
      {{"--settings", "tab.ini", "--check"},
       "vostrel-event: tab.ini:6: category 'feedback' needs a user.tab board; USER.DAT is a "
       "USER.DAT\n"},
      {{"--settings", "v.ini", "USER.DAT"},
       "vostrel-event: --settings takes no USERFILE, SKIP_LEVEL or CATEGORY=OUTBASE ('USER.DAT' "
       "given) (vostrel-event --help shows the usage)\n"},
      {{"--check", "USER.DAT", "89", "p=a"},
       "vostrel-event: --check needs --settings FILE (vostrel-event --help shows the usage)\n"},
  };
  for (const auto& c : cases) {
    e2e::RunResult r = run_event(board, c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args[1];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(e2e::file_exists(board.path("work/a.ASC")));
  }
  // --check of a good file says what each section makes and writes nothing.
  board.write("work/good.ini",
              "user_file = USER.DAT\nplaces = 5\n[a]\ncategory = p\nout = a\n"
              "period = last week\nrenditions = ans json\ntotals = yes\n");
  e2e::RunResult r = run_event(board, {"--settings", "good.ini", "--check"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "good.ini: user file USER.DAT (USER.DAT), titles TITLES.TXT, snapshots in .\n"
            "[a] posts, 5 places, last week, below level 90, totals 'Total': a.ASC a.ANS "
            "a.JSON (snapshot ./vostrel-week.snp)\n");
  EXPECT_FALSE(e2e::file_exists(board.path("work/a.ASC")));
  EXPECT_FALSE(e2e::file_exists(board.path("work/vostrel-week.snp")));
}

// The package's example settings file, where the sysop puts it on a board
// (xtrn/vostrel/ beside data/ and text/): valid, and its three lists made.
TEST(SettingsE2eExample, TheExampleSettingsFileMakesItsLists) {
  e2e::TempBoard board(plain_board());
  board.write("xtrn/vostrel/vostrel-event.ini",
              e2e::read_file(std::string(EXAMPLES_DIR) + "/vostrel-event.ini"));
  board.write("xtrn/vostrel/TITLES.TXT", kTitles);
  board.write("data/user/user.tab", board::user_tab_file(small_board()));
  e2e::make_dir(board.path("text/menu"));
  e2e::RunResult check =
      run_event(board, {"--settings", "../xtrn/vostrel/vostrel-event.ini", "--check"});
  EXPECT_EQ(check.exit_code, 0) << check.err;
  EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), 4) << check.out;
  e2e::RunResult r = run_event(board, {"--settings", "../xtrn/vostrel/vostrel-event.ini"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const char* base : {"topposters", "monthposters", "lastmonthposters"}) {
    for (const char* ext : {".ASC", ".ANS", ".JSON"}) {
      EXPECT_TRUE(e2e::file_exists(board.path(std::string("text/menu/") + base + ext)))
          << base << ext;
    }
  }
  EXPECT_TRUE(e2e::file_exists(board.path("xtrn/vostrel/vostrel-month.snp")));
}

}  // namespace
