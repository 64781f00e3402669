/*
 * Runs the bulletin writer on real files in a fresh temporary directory and compares the file
 * bytes, the console text and the directory listing with what is expected. The fixture fills the
 * global run settings, title values and leader list, and points the console at a string sink; a
 * test changes what it needs, calls write_bulletin or replace_bulletin_file, then looks at the
 * results. Failure cases use a missing directory, a lock held through another descriptor, a file
 * size limit in a child process, or a read-only directory with an unprivileged user. The converter
 * may be absent, so the tests accept either outcome for its rendition.
 */
#include "bulletin/bulletin_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "door/door.h"
#include "host/spawn.h"
#include "ranking/ranking.h"
#include "settings/run_settings.h"
#include "support/program_state.h"
#include "support/unprivileged_run.h"

namespace {

namespace fs = std::filesystem;

const std::string kSpaces31(31, ' ');
// The entry indent of the fixture: a 20-character name, no value at rank 10 and "Posts" make m =
// 25, so p = 40 - 12 = 28 and (28 + 1) / 2 = 14.
const std::string kIndent14(14, ' ');

// The bulletin as its formats spell it, from the pieces a test expects.
struct Expected {
  // The literal is split because c is a hexadecimal digit: written together, \x01c would be the
  // single byte 1Ch.
  std::string name_codes =
      "\x01h\x01"
      "c";
  std::string value_codes = "\x01y";
  std::string unit_codes = "\x01w";
  std::string title_line;
  std::string indent = kIndent14;
  std::string unit = "Posts";
  std::string names[10];
  std::string values[10];  // as shown: padded, then cut to 12
};

// Spells the layout out again rather than calling bulletin_text, so a change of the format there
// shows up as a difference. The first entry starts with CR LF and the others with LF alone, and
// each ends in CR, so the file has no final line feed.
std::string expected_file(const Expected& e) {
  std::string out = "\n" + e.name_codes.substr(0, 2) + kSpaces31 + "The Vostrel " +
                    e.value_codes.substr(0, 2) + "V " + e.name_codes.substr(0, 2) +
                    "2.00 \x01r\r\n";
  out += "\n" + e.title_line;
  for (int i = 0; i < 10; ++i) {
    out += i == 0 ? "\r\n" : "\n";
    out += e.indent + " " + e.name_codes + " " + e.names[i] + " " + e.value_codes + " " +
           e.values[i] + e.unit_codes + " " + e.unit + "\r";
  }
  return out;
}

// Binary mode keeps every CR and control byte as written. A file that cannot be opened reads as an
// empty text, so a comparison with a bulletin then fails.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class BulletinWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings, console and ranking are globals, so they are reset before the fixture puts its
    // own values in.
    reset_program_state();
    console.sink = &sink;
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array.
    char pattern[] = "/tmp/bulletin_writer_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    run.outfile = dir + "/BULL";
    run.bulletin_title = "Top Posters";
    run.unit_word = "Posts";
    titles.name_codes =
        "\x01h\x01"
        "c";
    titles.value_codes = "\x01y";
    titles.unit_codes = "\x01w";
    ranking.leaders.entries[0] = {"Alice Anderson      ", "120"};
    ranking.leaders.entries[1] = {"Bob Brown           ", "95"};
  }
  void TearDown() override {
    fs::remove_all(dir);
    reset_program_state();
  }

  // The fixture's bulletin: two users, the rest of the ranks empty.
  Expected fixture_expected() {
    // "Top Posters" has 11 visible characters, hence 40 - 11 / 2 = 35 spaces before it. The values
    // carry the TAB that texts of up to five visible characters get, and an empty rank shows that
    // TAB alone.
    Expected e;
    e.title_line = std::string(35, ' ') + "Top Posters";
    e.names[0] = "Alice Anderson      ";
    e.names[1] = "Bob Brown           ";
    e.values[0] = "120\t";
    e.values[1] = "95\t";
    for (int i = 2; i < 10; ++i) e.values[i] = "\t";
    return e;
  }

  // Listing the whole directory reveals a temporary file left behind under whatever name. The set
  // makes the order of the directory iteration irrelevant.
  std::set<std::string> entries() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
  }

  std::string asc() { return dir + "/BULL.ASC"; }

  // The message spells the extensions in lower case, although the files are made as .ASC and .ANS.
  std::string converted_message() {
    return "\nConverting " + run.outfile + ".asc to\n           " + run.outfile + ".ans";
  }

  host::StringSink sink;
  std::string dir;
};

TEST_F(BulletinWriterTest, WritesTheBulletinThenConverts) {
  // The result is ignored here because it also depends on whether the converter can be found; the
  // bulletin and the console text do not.
  write_bulletin();
  std::string file = read_file(asc());
  EXPECT_EQ(file, expected_file(fixture_expected()));
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.back(), '\r');
  EXPECT_EQ(run.bulletin_path, run.outfile + ".ASC");
  EXPECT_EQ(sink.text, "\nWriting Bulletin to: " + asc() + converted_message());
  // Nothing else is left beside the bulletin (the converter sits beside the tests).
  std::set<std::string> want = {"BULL.ASC"};
  if (!host::find_program("msg2ans").empty()) want.insert("BULL.ANS");
  EXPECT_EQ(entries(), want);
}

TEST_F(BulletinWriterTest, ReplacesALongerPreviousBulletinWhole) {
  // Far longer than the new bulletin, so old bytes would remain at the end if the file were only
  // overwritten from its start.
  write_file(asc(), std::string(5000, 'x'));
  write_bulletin();
  EXPECT_EQ(read_file(asc()), expected_file(fixture_expected()));
}

// The existing file is found without regard to case and replaced under the name it already has. A
// second file in upper case would leave readers of the old name with a stale bulletin.
TEST_F(BulletinWriterTest, ReplacesTheBulletinWhoseNameDiffersInCase) {
  write_file(dir + "/bull.asc", "old");
  write_bulletin();
  EXPECT_EQ(read_file(dir + "/bull.asc"), expected_file(fixture_expected()));
  EXPECT_FALSE(fs::exists(asc()));
}

struct PaddingCase {
  const char* unit;
  std::string value;
  std::string shown;
};

// The rules run one after the other on the growing text. "12345" in Bytes gets a TAB for being
// short and a TAB for the unit, is then 7 characters long, and so gets a third; "12345678" gets
// only the unit's TAB, which makes 9 and passes the limit of 8. The cut to 12 comes last, so a
// value of 12 characters loses its padding. Codes do not count as visible but do count towards the
// cut.
TEST_F(BulletinWriterTest, PadsTheValuesForEachUnit) {
  const PaddingCase cases[] = {
      {"Posts", "12345", "12345\t"},
      {"Calls", "12345", "12345\t"},
      {"Posts", "123456", "123456"},
      {"Bytes", "12345", "12345\t\t\t"},
      {"Bytes", "1234567", "1234567\t\t"},
      {"Bytes", "12345678", "12345678\t"},
      {"Bytes", "123456789", "123456789\t"},
      {"bytes", "1234567", "1234567\t\t"},
      {"Credits", "12345", "12345\t\t\t"},
      {"Credits", "12345678", "12345678\t\t"},
      {"Credits", "123456789", "123456789\t"},
      {"Minutes", "123456", "123456  "},
      {"Minutes", "12345", "12345\t  "},  // the TAB makes six, so the spaces follow
      {"Minutes", "1234", "1234\t"},
      {"MINUTES", "1234567", "1234567  "},
      {"Posts", "1234567890123", "123456789012"},
      {"Bytes", "12345678901", "12345678901\t"},
      {"Bytes", "123456789012", "123456789012"},
      {"Minutes", "1234567890123", "123456789012"},
      {"Credits",
       "\x01r"
       "123",
       "\x01r"
       "123\t\t\t"},
  };
  for (const PaddingCase& c : cases) {
    TearDown();  // a fresh directory and state for each case
    SetUp();
    run.unit_word = c.unit;
    ranking.leaders.entries[0].value_text = c.value;
    // Rank 2 is emptied so that every rank after the first has the same expected padding.
    ranking.leaders.entries[1] = {};
    write_bulletin();
    Expected e = fixture_expected();
    std::string unit(c.unit);
    // An empty value gets three TABs for these units, since it is still short after the first two,
    // and one TAB for the others. The indent stays 14 even for the 7-letter units: m = 27, p = 27,
    // and 28 / 2 = 14.
    bool two_tab_unit = unit == "Bytes" || unit == "bytes" || unit == "Credits";
    e.unit = unit;
    e.names[1] = "";
    e.values[0] = c.shown;
    for (int i = 1; i < 10; ++i) e.values[i] = two_tab_unit ? "\t\t\t" : "\t";
    EXPECT_EQ(read_file(asc()), expected_file(e)) << c.unit << " " << c.value;
  }
}

struct TitleCase {
  const char* what;
  std::string title;
  std::string line;
};

TEST_F(BulletinWriterTest, CentresTheTitle) {
  // Lengths around the point where the centring runs out: 77 gives 40 - 38 = 2 spaces, 78 gives 40
  // - 39 = 1, and 199 would give -59, which is raised to 1.
  std::string t77(77, 'T'), t78(78, 'T'), t199(199, 'T');
  const TitleCase cases[] = {
      {"empty", "", ""},
      {"only spaces", "   ", ""},
      {"77 visible", t77, "  " + t77},
      {"78 visible", t78, " " + t78},
      {"199 visible", t199, " " + t199},
      {"codes do not count", "\x01h\x01yTop Posters",
       std::string(35, ' ') + "\x01h\x01yTop Posters"},
      {"cut at a TAB", "Top Posters\tof the month", std::string(35, ' ') + "Top Posters"},
      {"trailing blanks go", "Top Posters  \r", std::string(35, ' ') + "Top Posters"},
      {"leading blanks count", "  Top Posters", std::string(34, ' ') + "  Top Posters"},
  };
  for (const TitleCase& c : cases) {
    TearDown();  // a fresh directory and state for each case
    SetUp();
    run.bulletin_title = c.title;
    write_bulletin();
    Expected e = fixture_expected();
    e.title_line = c.line;
    EXPECT_EQ(read_file(asc()), expected_file(e)) << c.what;
  }
}

struct IndentCase {
  const char* what;
  std::string name_codes;
  std::string unit_codes;
  std::string first_name;
  std::string last_value;  // rank 10, as the ranking left it
  std::string last_shown;
  const char* unit;
  size_t indent;
};

// The model line joins the first name, the codes, the last value before its padding, and the unit.
// In the long line case m = 26 + 10 + 7 = 43, so p = 40 - 21 = 19 and the indent is 20 / 2 = 10.
// With the 39-character codes m = 110, p would be -15 and is taken as 0, and the minimum of one
// space applies.
TEST_F(BulletinWriterTest, IndentsTheEntriesFromTheModelLine) {
  std::string name20 = "Alice Anderson      ";
  const IndentCase cases[] = {
      // m = 20 + 2 + 5 = 27, p = 27: one space for every two columns, rounded up.
      {"worked example",
       "\x01h\x01"
       "c",
       "\x01w", name20, "12", "12\t", "Posts", 14},
      {"even p",
       "\x01h\x01"
       "c",
       "\x01w", name20 + "x", "12", "12\t", "Posts", 13},
      {"long line",
       "\x01h\x01"
       "c",
       "\x01w", std::string(26, 'N'), "1234567890", "1234567890  ", "Minutes", 10},
      {"visible codes count", "AB", "CD", name20, "12", "12\t", "Posts", 13},
      {"p not positive", std::string(39, 'n'), std::string(39, 'u'), std::string(26, 'N'), "1",
       "1\t", "Posts", 1},
      // The name's padding ends the model line and is trimmed: m = 14, p = 33.
      {"trailing blanks of the model are trimmed", "", "", name20, "", "\t", "", 17},
  };
  for (const IndentCase& c : cases) {
    TearDown();  // a fresh directory and state for each case
    SetUp();
    titles.name_codes = c.name_codes;
    titles.unit_codes = c.unit_codes;
    run.unit_word = c.unit;
    ranking.leaders.entries[0] = {c.first_name, "7"};
    ranking.leaders.entries[1] = {};
    // Rank 10 supplies the value of the model line, while rank 1 supplies only its name; the "7"
    // there must not affect the indent.
    ranking.leaders.entries[9] = {"Zed", c.last_value};
    write_bulletin();
    Expected e;
    e.name_codes = c.name_codes;
    e.unit_codes = c.unit_codes;
    e.unit = c.unit;
    e.title_line = std::string(35, ' ') + "Top Posters";
    e.indent = std::string(c.indent, ' ');
    for (int i = 0; i < 10; ++i) e.values[i] = "\t";
    // The entry shows at most 22 characters of the name, though the model line measures all of it.
    e.names[0] = c.first_name.substr(0, 22);
    e.values[0] = "7\t";
    e.names[9] = "Zed";
    e.values[9] = c.last_shown;
    EXPECT_EQ(read_file(asc()), expected_file(e)) << c.what;
  }
}

TEST_F(BulletinWriterTest, HeadingTakesTheFirstTwoCodeCharacters) {
  // A code text shorter than two characters goes into the heading as far as it reaches, and a
  // longer one is cut there but stays whole in the entry lines. The one visible letter of "A"
  // makes m = 26 and p = 27, which still gives an indent of 14.
  const char* codes[] = {"A", "",
                         "\x01h\x01"
                         "c\x01"
                         "4"};
  for (const char* name_codes : codes) {
    TearDown();  // a fresh directory and state for each case
    SetUp();
    titles.name_codes = name_codes;
    write_bulletin();
    Expected e = fixture_expected();
    e.name_codes = name_codes;
    EXPECT_EQ(read_file(asc()), expected_file(e)) << name_codes;
  }
}

TEST_F(BulletinWriterTest, CutsLongNamesAndValues) {
  ranking.leaders.entries[0] = {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "1234567890123456"};
  write_bulletin();
  Expected e = fixture_expected();
  e.names[0] = "ABCDEFGHIJKLMNOPQRSTUV";
  e.values[0] = "123456789012";
  // The model line holds the whole name: m = 26 + 0 + 5 = 31, p = 25.
  e.indent = std::string(13, ' ');
  EXPECT_EQ(read_file(asc()), expected_file(e));
}

TEST_F(BulletinWriterTest, HandlesTheLongestOutputName) {
  std::string deep = dir + "/";
  while (deep.size() < 100) deep += "d";
  fs::create_directories(deep);
  // The file name fills what the directory and one slash leave of 127 characters, so the total is
  // the same whatever the length of the temporary directory's name.
  run.outfile = deep + "/" + std::string(127 - deep.size() - 1, 'B');
  ASSERT_EQ(run.outfile.size(), 127u);
  // True only with the converter found (beside the tests, or on PATH).
  EXPECT_EQ(write_bulletin(), !host::find_program("msg2ans").empty());
  EXPECT_EQ(read_file(run.outfile + ".ASC"), expected_file(fixture_expected()));
  EXPECT_EQ(sink.text, "\nWriting Bulletin to: " + run.outfile + ".ASC" + converted_message());
}

// The share is taken on the bulletin's own name, which cannot be created without its directory.
// The writer stops there: the opening messages appear, the converting message does not, and no
// directory is made.
TEST_F(BulletinWriterTest, MissingDirectoryIsAnOpenFailure) {
  run.outfile = dir + "/nowhere/BULL";
  std::string path = run.outfile + ".ASC";
  EXPECT_FALSE(write_bulletin());
  EXPECT_EQ(sink.text, "\nWriting Bulletin to: " + path + "\nError opening " + path +
                           "\n\rShould be ok now.Error Converting " + path + " to stream\r\n");
  EXPECT_TRUE(entries().empty());
}

TEST_F(BulletinWriterTest, BulletinHeldByAnotherNodeIsLeftAlone) {
  write_file(asc(), "old bulletin");
  // flock belongs to the open file description, so this lock conflicts with the writer's own open
  // even within one process. Read access is enough to take it.
  int holder = ::open(asc().c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(write_bulletin());
  ::close(holder);
  std::string tail = "\nError opening " + asc() + "\n\rShould be ok now.Error Converting " + asc() +
                     " to stream\r\n";
  // Only the end of the console text is compared, so output made while waiting for the share does
  // not matter. The size is checked first because the subtraction below would wrap on a shorter
  // text.
  ASSERT_GE(sink.text.size(), tail.size());
  EXPECT_EQ(sink.text.substr(sink.text.size() - tail.size()), tail);
  EXPECT_EQ(read_file(asc()), "old bulletin");
  EXPECT_EQ(entries(), std::set<std::string>{"BULL.ASC"});
}

// The old file a renamed bulletin leaves open for the caller holds its text
// and its share, yet another node may take the bulletin's deny-all share at
// once: the name leads to the new file.
TEST_F(BulletinWriterTest, OldFileHandedBackKeepsNoNodeOut) {
  // The cast gives both list elements the type const char*; with a bare nullptr the element type
  // could not be deduced.
  for (const char* previous : {"old bulletin", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(previous ? "a previous bulletin" : "none before");
    fs::remove(asc());
    if (previous) write_file(asc(), previous);
    host::File old_file;
    ASSERT_EQ(replace_bulletin_file(asc(), "new text", &old_file), BulletinFileResult::kWritten);
    // Open in both rounds: without a previous bulletin, taking the share creates an empty file,
    // and that is the one the rename displaces.
    ASSERT_TRUE(old_file.is_open());
    // Zero-filled, so what pread puts in is a terminated string. pread names its own offset and
    // does not depend on where the handle stands.
    char held[32] = {};
    EXPECT_EQ(::pread(static_cast<int>(old_file.native()), held, sizeof held, 0),
              previous ? std::strlen(previous) : 0);
    EXPECT_EQ(std::string(held), previous ? previous : "");
    EXPECT_EQ(read_file(asc()), "new text");
    // Opened while old_file is still open, since the point is that the lock on the displaced file
    // does not reach the new one.
    int other_node = ::open(asc().c_str(), O_RDWR);
    ASSERT_GE(other_node, 0);
    EXPECT_EQ(::flock(other_node, LOCK_EX | LOCK_NB), 0);
    ::close(other_node);
    old_file.close();
    EXPECT_EQ(entries(), std::set<std::string>{"BULL.ASC"});
  }
}

// Written in place, the bulletin is the file the share was held on: that is
// given back at once, not handed to the caller.
TEST_F(BulletinWriterTest, BulletinWrittenInPlaceHandsNoFileBack) {
  ASSERT_TRUE(support::can_run_unprivileged()) << "no unprivileged user to run as";
  write_file(asc(), "previous");
  ::chmod(asc().c_str(), 0666);
  ::chmod(dir.c_str(), 0555);
  int code = support::run_unprivileged([&] {
    // Starts out open on purpose: the function must reset the caller's handle even when it has no
    // old file to hand over.
    host::File old_file(::dup(0));
    if (replace_bulletin_file(asc(), "new text", &old_file) != BulletinFileResult::kWritten)
      return 1;
    if (old_file.is_open()) return 2;
    int other_node = ::open(asc().c_str(), O_RDWR);
    return other_node >= 0 && ::flock(other_node, LOCK_EX | LOCK_NB) == 0 ? 0 : 3;
  });
  ::chmod(dir.c_str(), 0755);
  // 1 means the bulletin was not written, 2 that a file was handed back, and 3 that the share was
  // still held afterwards.
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_file(asc()), "new text");
}

// Runs write_bulletin in a child whose files may not grow beyond a few bytes,
// as on a full disk. Returns the console text; `exit_code` is the code of a
// ProgramExit that left write_bulletin, or -1.
std::string write_on_full_disk(void (*pause)(), int& exit_code) {
  // The work is done in a forked child because the size limit, the ignored signal and the changed
  // console must not reach the other tests. The pipe brings the result back and is not subject to
  // the file size limit.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    // With the signal ignored, a write beyond the limit fails with an error the writer can report;
    // by default the signal would kill the child.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {64, 64};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    host::StringSink child_sink;
    console.sink = &child_sink;
    if (pause) {
      session.screen_rows = 2;  // every line feed pauses
      console.pause_hook = pause;
    }
    int code = -1;
    try {
      write_bulletin();
    } catch (const ProgramExit& e) {
      code = e.code;
    }
    // The code comes first and contains no bar, so the first bar separates the two parts even if
    // the console text has one too.
    std::string report = std::to_string(code) + "|" + child_sink.text;
    if (::write(pipe_fds[1], report.data(), report.size()) < 0) _exit(2);
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(0);
  }
  ::close(pipe_fds[1]);
  // The parent has closed its own writing end, so reading ends when the child exits. It reads
  // before it waits, because a child blocked on a full pipe would never finish.
  std::string report;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  size_t bar = report.find('|');
  exit_code = std::atoi(report.substr(0, bar).c_str());
  return report.substr(bar + 1);
}

int pauses_seen = 0;
void end_at_second_pause() {
  // The first pause comes with the line feed before "Writing Bulletin to", the second with the one
  // before the error message.
  if (++pauses_seen == 2) end_program(0);
}

TEST_F(BulletinWriterTest, FullDiskKeepsThePreviousBulletin) {
  std::string previous = "previous bulletin\r\n";
  write_file(asc(), previous);
  // Starts at a value other than the expected -1, so the check also fails when the child never
  // delivered a report.
  int code = 0;
  std::string text = write_on_full_disk(nullptr, code);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(text, "\nWriting Bulletin to: " + asc() + "\nError writing " + asc() + "\n");
  EXPECT_EQ(read_file(asc()), previous);
  EXPECT_EQ(entries(), std::set<std::string>{"BULL.ASC"});  // no temporary file, no conversion
}

// Taking the share creates an empty bulletin here. As this run made it and it is still empty, it
// must be removed again when the write fails.
TEST_F(BulletinWriterTest, FullDiskWithoutAPreviousBulletinLeavesNone) {
  int code = 0;
  std::string text = write_on_full_disk(nullptr, code);
  EXPECT_EQ(text, "\nWriting Bulletin to: " + asc() + "\nError writing " + asc() + "\n");
  EXPECT_TRUE(entries().empty());
}

TEST_F(BulletinWriterTest, ProgramEndingDuringTheWriteRemovesTheNewText) {
  write_file(asc(), "previous");
  // Reset before the fork, as the child counts in its own copy and the parent's counter never
  // moves.
  pauses_seen = 0;
  // Starts at -1 so that the 0 can come only from the child's ProgramExit.
  int code = -1;
  write_on_full_disk(end_at_second_pause, code);  // the pause at "Error writing" ends it
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_file(asc()), "previous");
  EXPECT_EQ(entries(), std::set<std::string>{"BULL.ASC"});
}

// A bulletin that is a link to a file not made yet, on a full disk: the file
// this run brought into being goes again, the link stays.
TEST_F(BulletinWriterTest, FullDiskThroughALinkLeavesTheLinkAlone) {
  // The target is relative to the link's directory and does not exist, so opening the bulletin
  // through the link creates it there.
  ASSERT_EQ(::symlink("made.asc", asc().c_str()), 0);
  int code = 0;
  std::string text = write_on_full_disk(nullptr, code);
  EXPECT_EQ(text, "\nWriting Bulletin to: " + asc() + "\nError writing " + asc() + "\n");
  EXPECT_TRUE(fs::is_symlink(asc()));
  EXPECT_EQ(fs::read_symlink(asc()), "made.asc");
  // The listing also shows that made.asc is gone, since it would lie in the same directory.
  EXPECT_EQ(entries(), std::set<std::string>{"BULL.ASC"});
}

// The run may write the bulletin but not create files in its directory: the
// bulletin is emptied and written in place, the same file; a write that
// fails there is reported as any other and the run goes on.
TEST_F(BulletinWriterTest, LockedDirectoryWritesTheBulletinInPlace) {
  ASSERT_TRUE(support::can_run_unprivileged()) << "no unprivileged user to run as";
  const std::string previous(300, 'p');  // longer than the full disk lets through
  ::chmod(dir.c_str(), 0755);
  for (bool full_disk : {false, true}) {
    SCOPED_TRACE(full_disk ? "full disk" : "room enough");
    ::chmod(dir.c_str(), 0755);
    write_file(asc(), previous);
    // The read-only directory allows no new file, so the converter can write its rendition only
    // into one that already exists.
    write_file(dir + "/BULL.ANS", "previous rendition");  // for the converter, when it is found
    ::chmod(asc().c_str(), 0666);
    ::chmod((dir + "/BULL.ANS").c_str(), 0666);
    // The inode number taken before the run shows afterwards whether the bulletin is still the
    // same file or was replaced by a rename.
    struct stat before {};
    ::stat(asc().c_str(), &before);
    ::chmod(dir.c_str(), 0555);
    std::string written = "\nWriting Bulletin to: " + asc();
    std::string expected_text =
        full_disk ? written + "\nError writing " + asc() + "\n" : written + converted_message();
    int code = support::run_unprivileged([&] {
      if (full_disk) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      // Drops any text already collected, so that the comparison covers this round alone.
      sink.text.clear();
      write_bulletin();
      return sink.text == expected_text ? 0 : 1;
    });
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(code, 0);
    struct stat after {};
    ::stat(asc().c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    std::string file = read_file(asc());
    if (full_disk) {
      // In place there is no old text to fall back on: the file was emptied first, so it holds the
      // 64 bytes of the new bulletin that the limit let through.
      EXPECT_EQ(file, expected_file(fixture_expected()).substr(0, 64));
    } else {
      EXPECT_EQ(file, expected_file(fixture_expected()));
    }
    EXPECT_EQ(entries(), (std::set<std::string>{"BULL.ANS", "BULL.ASC"}));
  }
}

}  // namespace
