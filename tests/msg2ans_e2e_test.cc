// The converter program run as the bulletin writer runs it: msg2ans IN OUT.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "converter_fixture.h"
#include "e2e_support.h"

namespace {

// Runs the converter as a child process in a scratch directory and compares the rendition byte for
// byte, along with exit codes, messages and the names left behind. The tests fix how an output is
// replaced: a new file takes the old one's place and keeps its owner and mode, links are followed
// and kept, and a file in a locked directory is rewritten in place. A failed run leaves the old
// text and exits with 1; a wrong argument count exits with 2.
class Msg2ansE2e : public e2e::ConverterFixture {
 protected:
  // Names in the directory other than the ones the test made.
  bool only(const std::vector<std::string>& names) {
    // The match is exact, so names must be given in the order ls prints them, capitals before
    // "made". -A lists dot files too, which would show up a leftover temporary file.
    e2e::RunOptions o;
    o.program = "/bin/ls";
    o.args = {"-A", dir};
    std::string expected;
    for (const std::string& n : names) expected += n + "\n";
    return e2e::run_program(o).out == expected;
  }
};

TEST_F(Msg2ansE2e, WritesTheAnsiRendition) {
  // Covers attributes, a clear screen (^Al gives ESC[2J), a cursor move (^A with byte 81h gives
  // two columns right) and ^AP, which leaves no output. The closing ESC[0m is added because the
  // text ends in red.
  e2e::write_file(dir + "/BULL.ASC",
                  e2e::caret("\n^Ah^Ac   Top ^Ay10^AP\r\n^AlX^A\x81Y^An^Ar\tred"));
  e2e::write_file(dir + "/BULL.ANS", "an older and longer rendition of the bulletin");
  e2e::RunResult r = convert({"BULL.ASC", "BULL.ANS"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(e2e::read_file(dir + "/BULL.ANS"),
            "\n\x1b[1m\x1b[36m   Top \x1b[33m10\r\n\x1b[2JX\x1b[2CY\x1b[0m\x1b[31m\tred\x1b[0m");
  EXPECT_TRUE(only({"BULL.ANS", "BULL.ASC"}));
}

TEST_F(Msg2ansE2e, NamesMatchWithoutRegardToCase) {
  e2e::make_dir(dir + "/Text");
  e2e::write_file(dir + "/Text/BULL.ASC", e2e::caret("^Agok"));
  e2e::write_file(dir + "/Text/bull.ans", "old");
  // Directory, file name and separator all differ from what is on disk, yet the existing bull.ans
  // must be the file rewritten.
  e2e::RunResult r = convert({"text\\bull.asc", "TEXT/BULL.ANS"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(e2e::read_file(dir + "/Text/bull.ans"), "\x1b[32mok\x1b[0m");
  EXPECT_FALSE(e2e::file_exists(dir + "/Text/BULL.ANS"));
}

TEST_F(Msg2ansE2e, MissingInputIsReportedAndWritesNothing) {
  e2e::RunResult r = convert({"NONE.ASC", "NONE.ANS"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("NONE.ASC"), std::string::npos) << r.err;
  // Without this an empty message would pass the next check: find gives npos, and size() - 1 wraps
  // round to the same value.
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);  // one line
  EXPECT_TRUE(only({}));
}

TEST_F(Msg2ansE2e, UnwritableOutputKeepsTheOldOneWhole) {
  e2e::write_file(dir + "/BULL.ASC", "text");
  // The output's directory does not exist, and the converter must not create it.
  e2e::RunResult r = convert({"BULL.ASC", "nowhere/BULL.ANS"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("nowhere/BULL.ANS"), std::string::npos) << r.err;
  EXPECT_TRUE(only({"BULL.ASC"}));
}

std::string link_text(const std::string& path) {
  char text[4096];
  // readlink adds no terminating NUL, so the string is built from the returned length. A path that
  // is not a link gives an empty string.
  ssize_t n = ::readlink(path.c_str(), text, sizeof text);
  return n < 0 ? "" : std::string(text, static_cast<size_t>(n));
}

// Follows links and does not report a failed stat, so callers pass paths of files they expect to
// exist.
struct stat status_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

// An output that is a symbolic link, or a chain of them, stays one: the file
// at the end gets the rendition, made there when it is not there yet.
TEST_F(Msg2ansE2e, LinkedOutputKeepsItsLinks) {
  e2e::make_dir(dir + "/made");
  e2e::write_file(dir + "/BULL.ASC", e2e::caret("^Agok"));
  e2e::write_file(dir + "/made/top.ans", "an older and longer rendition");
  // BULL.ANS leads to NEXT.ANS and on to made/top.ans by relative links, while NEW.ANS is an
  // absolute link to a file not there yet.
  ASSERT_EQ(::symlink("made/top.ans", (dir + "/NEXT.ANS").c_str()), 0);
  ASSERT_EQ(::symlink("NEXT.ANS", (dir + "/BULL.ANS").c_str()), 0);
  ASSERT_EQ(::symlink((dir + "/made/new.ans").c_str(), (dir + "/NEW.ANS").c_str()), 0);
  // "new.ans" must match the link NEW.ANS by name even though its target is missing.
  for (const char* out : {"BULL.ANS", "new.ans"}) {
    SCOPED_TRACE(out);
    e2e::RunResult r = convert({"BULL.ASC", out});
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
  EXPECT_EQ(e2e::read_file(dir + "/made/top.ans"), "\x1b[32mok\x1b[0m");
  EXPECT_EQ(e2e::read_file(dir + "/made/new.ans"), "\x1b[32mok\x1b[0m");
  EXPECT_EQ(link_text(dir + "/BULL.ANS"), "NEXT.ANS");
  EXPECT_EQ(link_text(dir + "/NEXT.ANS"), "made/top.ans");
  EXPECT_EQ(link_text(dir + "/NEW.ANS"), dir + "/made/new.ans");
  EXPECT_TRUE(only({"BULL.ANS", "BULL.ASC", "NEW.ANS", "NEXT.ANS", "made"}));
}

// A directory the converter's user may not write to: an output it may write
// is written in place, the same file; one it may not keeps its text, with a
// message; a new one cannot be made.
TEST_F(Msg2ansE2e, LockedDirectoryIsWrittenInPlaceWhereTheFileAllows) {
  ASSERT_TRUE(e2e::can_run_unprivileged()) << "no unprivileged user to run the converter as";
  std::string locked = dir + "/locked";
  e2e::write_file(locked + "/BULL.ASC", e2e::caret("^Agok"));
  // At 29 bytes this is longer than the 11 of the new rendition, so writing in place without
  // cutting the file would leave a tail.
  e2e::write_file(locked + "/BULL.ANS", "an older and longer rendition");
  e2e::write_file(locked + "/RO.ANS", "old rendition");
  e2e::RunOptions o;
  e2e::use_programs_in(dir + "/bin", o);
  o.program = dir + "/bin/msg2ans";
  // Root passes over permission bits, so the modes below only bite for another user.
  o.run_as = e2e::unprivileged_user();
  o.cwd = locked;
  // Goes before the chmod calls, which then narrow single files and the directory.
  e2e::open_tree_to_all(dir);
  ASSERT_EQ(::chmod((locked + "/BULL.ANS").c_str(), 0666), 0);
  ASSERT_EQ(::chmod((locked + "/RO.ANS").c_str(), 0444), 0);
  ino_t before = status_of(locked + "/BULL.ANS").st_ino;
  // Without write permission on the directory no file can be created in it or renamed into it,
  // which leaves writing in place.
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  const struct {
    const char* out;
    int exit_code;
  } cases[] = {{"bull.ans", 0}, {"RO.ANS", 1}, {"NEW.ANS", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    o.args = {"BULL.ASC", c.out};
    e2e::RunResult r = e2e::run_program(o);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    if (c.exit_code != 0) {
      EXPECT_NE(r.err.find(c.out), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
  ::chmod(locked.c_str(), 0755);
  EXPECT_EQ(e2e::read_file(locked + "/BULL.ANS"), "\x1b[32mok\x1b[0m");
  // The same inode shows that the file was rewritten and not replaced.
  EXPECT_EQ(status_of(locked + "/BULL.ANS").st_ino, before);
  EXPECT_EQ(e2e::read_file(locked + "/RO.ANS"), "old rendition");
  EXPECT_FALSE(e2e::file_exists(locked + "/NEW.ANS"));
}

// Root replacing the rendition of another user's board: the new file keeps
// that user, the group and the permissions.
TEST_F(Msg2ansE2e, OwnerGroupAndPermissionsAreKeptUnderRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give the new file to another user";
  std::optional<e2e::RunAs> owner = e2e::unprivileged_user();
  ASSERT_TRUE(owner) << "no other user to own the file";
  e2e::write_file(dir + "/BULL.ASC", e2e::caret("^Agok"));
  e2e::write_file(dir + "/BULL.ANS", "old");
  ASSERT_EQ(::chown((dir + "/BULL.ANS").c_str(), owner->uid, owner->gid), 0);
  // A mode that the usual umasks do not produce (022 gives 0644, 077 gives 0600), so it can only
  // have come from the old file.
  ASSERT_EQ(::chmod((dir + "/BULL.ANS").c_str(), 0604), 0);
  ino_t before = status_of(dir + "/BULL.ANS").st_ino;
  e2e::RunResult r = convert({"BULL.ASC", "BULL.ANS"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  struct stat st = status_of(dir + "/BULL.ANS");
  // A different inode shows that a new file was put in place, so owner and mode had to be carried
  // over.
  EXPECT_NE(st.st_ino, before);
  EXPECT_EQ(st.st_uid, owner->uid);
  EXPECT_EQ(st.st_gid, owner->gid);
  // The mask drops the file type bits and keeps setuid, setgid and sticky: 0100604 becomes 0604.
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(e2e::read_file(dir + "/BULL.ANS"), "\x1b[32mok\x1b[0m");
  EXPECT_TRUE(only({"BULL.ANS", "BULL.ASC"}));
}

TEST_F(Msg2ansE2e, FullDiskLeavesNoHalfWrittenOutput) {
  e2e::write_file(dir + "/BULL.ASC", std::string(4000, 'x'));
  e2e::write_file(dir + "/BULL.ANS", "old rendition");
  e2e::RunOptions o;
  o.program = "/bin/sh";
  // The file size limit plays the full disk: one block is 512 or 1024 bytes depending on the
  // shell, and 4000 exceeds both. Ignoring XFSZ, which exec preserves, makes the write fail with
  // an error instead of killing the converter. The program path arrives as $0 and its arguments as
  // $@.
  o.args = {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", MSG2ANS_PATH, "BULL.ASC",
            "BULL.ANS"};
  o.cwd = dir;
  e2e::RunResult r = e2e::run_program(o);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("BULL.ANS"), std::string::npos) << r.err;
  EXPECT_EQ(e2e::read_file(dir + "/BULL.ANS"), "old rendition");
  EXPECT_TRUE(only({"BULL.ANS", "BULL.ASC"}));
}

TEST_F(Msg2ansE2e, WrongArgumentCountIsAUsageError) {
  // The first element names its type in full because the loop deduces the list's element type from
  // it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"IN"}, {"IN", "OUT", "MORE"}}) {
    e2e::RunResult r = convert(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_FALSE(r.err.empty());
  }
}

}  // namespace
