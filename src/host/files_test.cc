/*
 * Runs the host file calls against a real directory tree that is built anew under /tmp for each
 * test and removed afterwards. The first group checks how names are matched and that opening,
 * testing and removing act on the match; the second builds on the same tree and replaces files
 * through FileBeside, looking at text, links, inodes and leftover names. Cases that depend on a
 * refused permission run their body through run_unprivileged, since root would not be refused.
 * Such a body returns a number for the step that failed, and the test compares it with the
 * expected one.
 */
#include "host/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/unprivileged_run.h"

namespace {

class ResolvePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique letters into the pattern, so it must be an array and not a pointer
    // to a literal.
    char pattern[] = "/tmp/filesXXXXXX";
    root = ::mkdtemp(pattern);
    // mkdir makes one level at a time, so `/Data` has to come before `/Data/User`.
    for (const char* d : {"/Data", "/Data/User", "/mix", "/mix2"})
      ::mkdir((root + d).c_str(), 0755);
    // `/mix` and `/mix2` each hold two names that differ only in case, so the tree needs a
    // case-sensitive file system.
    for (const char* f : {"/Data/User/NAME.DAT", "/mix/ABC", "/mix/abc", "/mix2/aBc", "/mix2/Abc"})
      std::ofstream(root + f) << "x";
  }
  // Tests that take write permission from a directory give it back before they end, because rm
  // needs it when it does not run as root.
  void TearDown() override {
    std::string command = "rm -rf '" + root + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string root;
};

TEST_F(ResolvePathTest, MatchesNamesWithoutRegardToCase) {
  // For `/mix2/abc` neither entry is exact, and `Abc` wins over `aBc` because A (65) sorts before
  // a (97). `/mix2/aBc` is exact and so is kept although `Abc` sorts first.
  const struct {
    const char* asked;
    const char* found;
  } cases[] = {
      {"/Data/User/NAME.DAT", "/Data/User/NAME.DAT"},
      {"/DATA/user/name.dat", "/Data/User/NAME.DAT"},
      {"\\data\\USER\\Name.Dat", "/Data/User/NAME.DAT"},
      {"/data/", "/Data/"},
      {"/data/../DATA/user/NAME.dat", "/Data/../Data/User/NAME.DAT"},
      // An exact match wins; otherwise the first in byte order.
      {"/mix/abc", "/mix/abc"},
      {"/mix/ABC", "/mix/ABC"},
      {"/mix/Abc", "/mix/ABC"},
      {"/mix2/abc", "/mix2/Abc"},
      {"/mix2/aBc", "/mix2/aBc"},
      // A new name lands in the directory found, as spelled; after a part
      // that matches nothing the rest stays as spelled.
      {"/data/user/New.Txt", "/Data/User/New.Txt"},
      {"/nodir/data/x", "/nodir/data/x"},
      {"/data/nodir/user", "/Data/nodir/user"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::resolve_path(root + c.asked), root + c.found) << c.asked;
  }
}

TEST_F(ResolvePathTest, RelativePaths) {
  char saved[PATH_MAX];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  // The current directory belongs to the whole process, so it is put back at the end, before the
  // tree under it is removed.
  ASSERT_EQ(::chdir(root.c_str()), 0);
  // The lookup starts in the current directory, but the result stays relative and gains no `./` in
  // front.
  EXPECT_EQ(host::resolve_path("data\\user\\name.dat"), "Data/User/NAME.DAT");
  EXPECT_EQ(host::resolve_path("MIX2/ABC"), "mix2/Abc");
  EXPECT_EQ(host::resolve_path("sequence.num"), "sequence.num");
  ASSERT_EQ(::chdir(saved), 0);
}

TEST_F(ResolvePathTest, OpeningAndTestingUseTheMatch) {
  EXPECT_TRUE(host::is_plain_file(root + "\\DATA\\USER\\name.dat"));
  EXPECT_FALSE(host::is_plain_file(root + "/data/user"));
  EXPECT_TRUE(host::is_directory(root + "/data/user"));

  // The flags are access, create, truncate and append, in that order: this open creates but does
  // not truncate. The name is new, so it must appear as spelled inside the matched `/Data/User`.
  host::OpenResult r =
      host::open_shared(root + "/data/user/NEW.TXT", {host::Access::kWriteOnly, true, false, false},
                        host::Share::kDenyAll);
  ASSERT_TRUE(r.file.is_open());
  r.file.close();
  struct stat st {};
  EXPECT_EQ(::stat((root + "/Data/User/NEW.TXT").c_str(), &st), 0);

  // A truncating open truncates the file it matched.
  r = host::open_shared(root + "/data/user/name.dat",
                        {host::Access::kWriteOnly, false, true, false}, host::Share::kDenyAll);
  ASSERT_TRUE(r.file.is_open());
  // Closing gives up the deny-all share as well; the size is then 0 where SetUp had written one
  // byte.
  r.file.close();
  ASSERT_EQ(::stat((root + "/Data/User/NAME.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);

  EXPECT_TRUE(host::remove_file(root + "/data/user/new.txt"));
  EXPECT_NE(::stat((root + "/Data/User/NEW.TXT").c_str(), &st), 0);

  // A directory is not a file to open.
  r = host::open_shared(root + "/data", {}, host::Share::kDenyWrite);
  EXPECT_FALSE(r.file.is_open());
  EXPECT_EQ(r.error, host::OpenError::kOther);
  EXPECT_FALSE(host::open_for_reading(root + "/data").is_open());
}

TEST_F(ResolvePathTest, TemporaryFileTakesThePermissionsOfTheFileItReplaces) {
  std::string bulletin = root + "/Data/BULL.ASC";
  std::ofstream(bulletin) << "old";
  // 0640 is neither the 0600 of a fresh temporary file nor the 0644 that a umask of 022 gives, so
  // finding it shows that the mode was copied.
  ASSERT_EQ(::chmod(bulletin.c_str(), 0640), 0);
  std::string temp;
  host::File fd = host::create_temp_beside(root + "/data/bull.asc", temp);
  ASSERT_TRUE(fd.is_open());
  fd.close();
  struct stat st {};
  ASSERT_EQ(::stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The path was asked for as `/data/bull.asc`; the file beside must lie in `/Data/`, next to the
  // file that was matched.
  EXPECT_EQ(temp.rfind(root + "/Data/", 0), 0u) << temp;

  // A new file gets the usual permissions less the umask.
  mode_t mask = ::umask(022);
  // No `NEW.ASC` exists, so the mode comes from the umask, fixed at 022 to give 0666 & ~022 = 0644
  // whatever mask the test was started with.
  fd = host::create_temp_beside(root + "/Data/NEW.ASC", temp);
  ::umask(mask);
  ASSERT_TRUE(fd.is_open());
  fd.close();
  ASSERT_EQ(::stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// --- replacing a file where the sysop keeps it ---

class FileBesideTest : public ResolvePathTest {
 protected:
  std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string link_text(const std::string& path) {
    char text[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), text, sizeof text);
    // readlink does not end the text with a zero, so its length is taken from the result.
    return n < 0 ? "" : std::string(text, static_cast<size_t>(n));
  }
  // The names in a directory, in byte order.
  std::set<std::string> names(const std::string& directory) {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
      out.insert(entry.path().filename().string());
    return out;
  }
  // Goes through the whole replacement and stops at the first step that fails. The FileBeside is
  // gone on return, so a caller that lists the directory afterwards sees what its destructor left.
  bool replace(const std::string& path, const std::string& text, const host::File* held = nullptr) {
    host::FileBeside file(path, held);
    return file.created() && file.write(text) && file.commit();
  }
  // Tells a replaced file, which has a new inode, from one rewritten in place, which keeps its
  // own; 0 stands for a file that cannot be looked up.
  ino_t inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }
};

TEST_F(FileBesideTest, LinkStaysAndTheFileItLeadsToIsReplaced) {
  ::mkdir((root + "/text").c_str(), 0755);
  ::mkdir((root + "/bull").c_str(), 0755);
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // name, what it points at
    const char* target;
    bool target_there;
  } cases[] = {
      {"relative", {{"bull/A.ASC", "../text/a.asc"}}, "text/a.asc", true},
      {"absolute", {{"bull/B.ASC", root + "/text/b.asc"}}, "text/b.asc", true},
      {"chain", {{"bull/C.ASC", "C2.ASC"}, {"bull/C2.ASC", "../text/c.asc"}}, "text/c.asc", true},
      {"not there yet", {{"bull/D.ASC", "../text/d.asc"}}, "text/d.asc", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string target = root + "/" + c.target;
    // With a longer old text, a write that failed to replace or empty the file would leave a tail
    // for the comparison to show.
    if (c.target_there) std::ofstream(target) << "the old text, longer than the new";
    for (const auto& [name, to] : c.links)
      ASSERT_EQ(::symlink(to.c_str(), (root + "/" + name).c_str()), 0);
    // The first link is the one asked for; in the chain that is `C.ASC`, which leads through
    // `C2.ASC` to `text/c.asc`.
    std::string asked = root + "/" + c.links.front().first;
    // final_target keeps the `..` of a relative link, as in `bull/../text/a.asc`, so the path is
    // normalised before it is compared.
    EXPECT_EQ(std::filesystem::path(host::final_target(asked)).lexically_normal(), target);
    EXPECT_TRUE(replace(asked, "new text"));
    EXPECT_EQ(read(target), "new text");
    for (const auto& [name, to] : c.links) EXPECT_EQ(link_text(root + "/" + name), to);
  }
  // Nothing was left beside the targets or the links.
  EXPECT_EQ(names(root + "/text"), (std::set<std::string>{"a.asc", "b.asc", "c.asc", "d.asc"}));
  EXPECT_EQ(names(root + "/bull"),
            (std::set<std::string>{"A.ASC", "B.ASC", "C.ASC", "C2.ASC", "D.ASC"}));
}

TEST_F(FileBesideTest, LinksInALoopAreLeftAlone) {
  std::string a = root + "/A.ASC", b = root + "/B.ASC";
  ASSERT_EQ(::symlink("B.ASC", a.c_str()), 0);
  ASSERT_EQ(::symlink("A.ASC", b.c_str()), 0);
  // Each link points at the other, so the link limit ends the search and the result is empty.
  EXPECT_EQ(host::final_target(a), "");
  host::FileBeside file(a);
  EXPECT_FALSE(file.created());
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(link_text(a), "B.ASC");
  EXPECT_EQ(link_text(b), "A.ASC");
}

// Root replacing a file of another user (a timed event of the board, say):
// the new file is the old one's owner's, with its group and permissions.
TEST_F(FileBesideTest, ReplacementKeepsOwnerGroupAndPermissions) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  std::string path = root + "/BULL.ASC";
  std::ofstream(path) << "old";
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  // The mode is set after the owner because chown may clear the set-group-ID bit.
  ASSERT_EQ(::chmod(path.c_str(), 02640), 0);
  // The new file is made while the old one still exists, so the two cannot have the same inode
  // number.
  ino_t before = inode(path);
  ASSERT_TRUE(replace(path, "new"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_NE(st.st_ino, before);  // replaced, not rewritten
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 02640u);  // set-group-ID survives the change of owner
  EXPECT_EQ(read(path), "new");
}

// A directory the program may not write to, holding files it may: each is
// written in place (the same file, emptied first); one it may not write
// keeps its text; a new name cannot be made at all.
TEST_F(FileBesideTest, LockedDirectoryIsWrittenInPlace) {
  ASSERT_TRUE(support::can_run_unprivileged()) << "no unprivileged user to run as";
  ::chmod(root.c_str(), 0755);
  // mkdtemp makes the root with mode 0700; it has been opened to 0755 so that the unprivileged
  // user can reach the files below.
  std::string locked = root + "/locked";
  ::mkdir(locked.c_str(), 0755);
  std::string writable = locked + "/BULL.ASC", held = locked + "/HELD.ASC";
  std::string read_only = locked + "/RO.ASC";
  for (const std::string& f : {writable, held, read_only})
    std::ofstream(f) << "the old text, longer than the new";
  ::chmod(writable.c_str(), 0666);
  ::chmod(held.c_str(), 0666);
  ::chmod(read_only.c_str(), 0444);
  ino_t writable_inode = inode(writable), held_inode = inode(held);
  ::chmod(locked.c_str(), 0555);
  // The directory is now 0555: files in it can be opened as their own modes allow, but no name can
  // be added, renamed or removed.
  int code = support::run_unprivileged([&] {
    {
      host::FileBeside file(root + "/LOCKED/bull.asc");
      if (!file.created() || !file.in_place()) return 1;
      if (!file.write("new text") || !file.commit()) return 2;
    }
    {
      // The caller's descriptor already holds the share: it is used, and
      // stays open and locked.
      int fd = ::open(held.c_str(), O_RDWR);
      // A flock belongs to one open of the file, so a second open would be refused even in this
      // process. The replacement can succeed only by using the descriptor passed in.
      if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return 3;
      host::File held_file(fd);
      if (!replace(held, "held text", &held_file)) return 4;
      int other = ::open(held.c_str(), O_RDONLY);
      // This separate open gets the shared lock only if the exclusive one is gone, so success here
      // means the share was lost.
      if (::flock(other, LOCK_SH | LOCK_NB) == 0) return 5;
      ::close(other);
      // F_GETFD fails on a closed descriptor, which shows whether FileBeside left the caller's
      // file open.
      if (::fcntl(fd, F_GETFD) < 0) return 6;
    }
    {
      host::FileBeside file(read_only);
      if (file.created() || errno != EACCES) return 7;
    }
    {
      host::FileBeside file(locked + "/NEW.ASC");
      if (file.created() || errno != EACCES) return 8;
    }
    return 0;
  });
  ::chmod(locked.c_str(), 0755);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read(writable), "new text");
  EXPECT_EQ(read(held), "held text");
  EXPECT_EQ(read(read_only), "the old text, longer than the new");
  // The inodes are unchanged, so the new texts went into the files themselves and no rename took
  // place.
  EXPECT_EQ(inode(writable), writable_inode);
  EXPECT_EQ(inode(held), held_inode);
  EXPECT_EQ(names(locked), (std::set<std::string>{"BULL.ASC", "HELD.ASC", "RO.ASC"}));
}

// In place, the file is written only under its deny-all share: a reader
// that holds it for a moment is waited for; one that keeps it is not
// written over.
TEST_F(FileBesideTest, InPlaceWaitsForAReaderAndGivesUpOnOneThatStays) {
  ASSERT_TRUE(support::can_run_unprivileged()) << "no unprivileged user to run as";
  ::chmod(root.c_str(), 0755);
  std::string locked = root + "/locked";
  ::mkdir(locked.c_str(), 0755);
  std::string path = locked + "/BULL.ASC";
  std::ofstream(path) << "old";
  ::chmod(path.c_str(), 0666);
  ::chmod(locked.c_str(), 0555);
  // 300 ms lies within the wait of about two seconds, 3000 ms beyond it.
  for (int hold_ms : {300, 3000}) {
    SCOPED_TRACE(hold_ms);
    int reader = ::open(path.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(reader, LOCK_SH | LOCK_NB), 0);
    std::thread release([reader, hold_ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
      ::close(reader);
    });
    std::string text = "written after " + std::to_string(hold_ms);
    auto start = std::chrono::steady_clock::now();
    // A flock lasts until every descriptor of that open is closed, so a copy kept in the body
    // would hold the lock past the reader's release.
    int code = support::run_unprivileged([&] {
      ::close(reader);  // the parent's copy is the one that holds on
      host::FileBeside file(path);
      // 10 marks a wait that ran out on the lock; 11 is any other failure to open.
      if (!file.created()) return errno == EWOULDBLOCK ? 10 : 11;
      return file.write(text) && file.commit() ? 0 : 12;
    });
    auto waited = std::chrono::steady_clock::now() - start;
    release.join();
    if (hold_ms < 1000) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(read(path), text);
      // The clock starts a little after the thread does, so slightly less than 300 ms may be
      // measured.
      EXPECT_GE(waited, std::chrono::milliseconds(290));
    } else {
      EXPECT_EQ(code, 10);
      // The file still holds the text of the 300 ms round.
      EXPECT_NE(read(path), text);
      EXPECT_GE(waited, std::chrono::milliseconds(1900));
      // An end before 2900 ms shows that the writer gave up while the reader still held the file,
      // not that it outlasted the 3000 ms.
      EXPECT_LT(waited, std::chrono::milliseconds(2900));
    }
  }
  ::chmod(locked.c_str(), 0755);
}

}  // namespace
