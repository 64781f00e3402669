// The Windows half of files.h against what Windows documents: share modes
// enforced from the open, LockFileEx ranges, and a bulletin replaced whole
// while a reader may hold the old one. Run under wine, which enforces share
// modes and lock conflicts in its server but lets a read through another
// handle into a locked range (the one test of that says so and is skipped).
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "host/files.h"
#include "host/shared_range.h"
#include "support/scratch_dir.h"

namespace {

bool under_wine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class WindowsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = support::make_scratch_dir("vostrel-files-"); }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string path(const std::string& name) const { return dir + "\\" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The names in the directory, to see that no file beside is left.
  size_t entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                             std::filesystem::directory_iterator()));
  }

  std::string dir;
};

constexpr host::OpenFlags kRead{host::Access::kReadOnly, false, false, false};
constexpr host::OpenFlags kReadWrite{host::Access::kReadWrite, false, false, false};
constexpr host::OpenFlags kRewrite{host::Access::kWriteOnly, false, true, false};

// A second open while the first is held, as two nodes of the board open one
// file: what the share modes and the access asked for allow.
TEST_F(WindowsFilesTest, ShareModesDenyTheSecondOpenAsTheBoardsNodesExpect) {
  const struct {
    const char* what;
    host::OpenFlags first_access;
    host::Share first_share;
    host::OpenFlags second_access;
    host::Share second_share;
    bool second_opens;
  } cases[] = {
      {"two readers under deny-write", kRead, host::Share::kDenyWrite, kRead,
       host::Share::kDenyWrite, true},
      {"a writer after a deny-write reader", kRead, host::Share::kDenyWrite, kReadWrite,
       host::Share::kDenyAll, false},
      {"a reader after a deny-all writer", kReadWrite, host::Share::kDenyAll, kRead,
       host::Share::kDenyWrite, false},
      {"a deny-write reader while a deny-none writer has it", kReadWrite, host::Share::kDenyNone,
       kRead, host::Share::kDenyWrite, false},
      {"two deny-none writers (NODE.DAB)", kReadWrite, host::Share::kDenyNone, kReadWrite,
       host::Share::kDenyNone, true},
  };
  write("NODE.DAB", "0123456789");
  for (const auto& c : cases) {
    host::OpenResult first = host::open_shared(path("NODE.DAB"), c.first_access, c.first_share);
    ASSERT_TRUE(first.file.is_open()) << c.what;
    host::OpenResult second = host::open_shared(path("NODE.DAB"), c.second_access, c.second_share);
    EXPECT_EQ(second.file.is_open(), c.second_opens) << c.what;
    if (!c.second_opens) {
      EXPECT_EQ(second.error, host::OpenError::kDenied) << c.what;
      EXPECT_EQ(errno, EACCES) << c.what;
    }
  }
}

TEST_F(WindowsFilesTest, ADeniedTruncatingOpenLeavesTheFileAlone) {
  write("TITLES.TXT", "the old titles");
  host::OpenResult reader = host::open_shared(path("TITLES.TXT"), kRead, host::Share::kDenyWrite);
  ASSERT_TRUE(reader.file.is_open());
  host::OpenResult writer = host::open_shared(path("TITLES.TXT"), kRewrite, host::Share::kDenyAll);
  EXPECT_EQ(writer.error, host::OpenError::kDenied);
  reader.file.close();
  EXPECT_EQ(read("TITLES.TXT"), "the old titles");
  // Once no one holds it, the same open truncates.
  writer = host::open_shared(path("TITLES.TXT"), kRewrite, host::Share::kDenyAll);
  ASSERT_TRUE(writer.file.is_open());
  writer.file.close();
  EXPECT_EQ(read("TITLES.TXT"), "");
}

TEST_F(WindowsFilesTest, MissingFilesAndFoldersAreTold) {
  host::OpenResult missing = host::open_shared(path("NONE.DAT"), kRead, host::Share::kDenyWrite);
  EXPECT_EQ(missing.error, host::OpenError::kOther);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(host::open_for_reading(dir).is_open());
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(host::is_directory(dir));
  EXPECT_FALSE(host::is_plain_file(dir));
  // Names are found without regard to case, with either separator.
  write("SEQUENCE.NUM", "3");
  EXPECT_TRUE(host::is_plain_file(dir + "/sequence.num"));
}

// Two handles of NODE.DAB, as two nodes hold it: a record's lock refuses
// the other's lock of any overlapping range, shared locks go together, and
// an unlock frees the record.
TEST_F(WindowsFilesTest, RecordLocksOfTwoHandlesExcludeEachOther) {
  write("NODE.DAB", std::string(60, '\0'));
  host::File a = host::open_shared(path("NODE.DAB"), kReadWrite, host::Share::kDenyNone).file;
  host::File b = host::open_shared(path("NODE.DAB"), kReadWrite, host::Share::kDenyNone).file;
  ASSERT_TRUE(a.is_open());
  ASSERT_TRUE(b.is_open());
  ASSERT_TRUE(host::lock_record(a, 15, 15));
  errno = 0;
  EXPECT_FALSE(host::lock_record(b, 15, 15));
  EXPECT_EQ(errno, EACCES);
  EXPECT_FALSE(host::lock_record(b, 20, 2));          // inside it
  EXPECT_FALSE(host::lock_record_shared(b, 29, 10));  // overlapping its end
  EXPECT_TRUE(host::lock_record(b, 30, 15));          // the next record
  host::unlock_record(b, 30, 15);
  host::unlock_record(a, 15, 15);
  EXPECT_TRUE(host::lock_record(b, 15, 15));
  host::unlock_record(b, 15, 15);

  ASSERT_TRUE(host::lock_record_shared(a, 0, 15));
  EXPECT_TRUE(host::lock_record_shared(b, 0, 15));
  host::unlock_record(b, 0, 15);
  EXPECT_FALSE(host::lock_record(b, 0, 15));
  host::unlock_record(a, 0, 15);
  EXPECT_TRUE(host::lock_record(b, 0, 15));
  host::unlock_record(b, 0, 15);
}

// The user.tab reader's wait: a record that another program is rewriting
// is read once that program lets it go, within the patience; a record held
// longer gives up.
TEST_F(WindowsFilesTest, ASharedRangeLockWaitsForTheWriterAndGivesUp) {
  write("user.tab", std::string(3000, '\t'));
  host::File writer = host::open_shared(path("user.tab"), kReadWrite, host::Share::kDenyNone).file;
  host::File reader = host::open_shared(path("user.tab"), kRead, host::Share::kDenyNone).file;
  ASSERT_TRUE(host::lock_record(writer, 1000, 1000));
  std::thread release([&writer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    host::unlock_record(writer, 1000, 1000);
  });
  EXPECT_TRUE(host::lock_range_shared(reader, 1000, 1000, 2000));
  release.join();
  host::unlock_record(reader, 1000, 1000);

  ASSERT_TRUE(host::lock_record(writer, 2000, 1000));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(host::lock_range_shared(reader, 2000, 1000, 300));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  host::unlock_record(writer, 2000, 1000);
}

// What Windows documents and wine does not do: a locked range refuses a read
// through another handle. The program never reads so (each file has one
// handle, and a record is read through the handle that holds its lock).
TEST_F(WindowsFilesTest, ALockedRangeRefusesAReadThroughAnotherHandle) {
  if (under_wine()) GTEST_SKIP() << "wine does not make a locked range refuse reads";
  write("NODE.DAB", std::string(30, 'x'));
  host::File a = host::open_shared(path("NODE.DAB"), kReadWrite, host::Share::kDenyNone).file;
  host::File b = host::open_shared(path("NODE.DAB"), kReadWrite, host::Share::kDenyNone).file;
  ASSERT_TRUE(host::lock_record(a, 0, 15));
  char bytes[15];
  EXPECT_EQ(host::read_at(b, bytes, sizeof bytes, 0), -1);
  EXPECT_EQ(host::read_at(a, bytes, sizeof bytes, 0), 15);
  host::unlock_record(a, 0, 15);
}

TEST_F(WindowsFilesTest, ReadAtLeavesThePositionWhereItWas) {
  write("USER.DAT", "abcdefghij");
  host::File fd = host::open_for_reading(path("USER.DAT"));
  char two[2];
  ASSERT_EQ(host::read_file(fd, two, 2), 2);
  char three[3];
  ASSERT_EQ(host::read_at(fd, three, 3, 6), 3);
  EXPECT_EQ(std::string(three, 3), "ghi");
  ASSERT_EQ(host::read_file(fd, two, 2), 2);
  EXPECT_EQ(std::string(two, 2), "cd");
  EXPECT_EQ(host::read_at(fd, three, 3, 9), 1);  // short at the end
  EXPECT_EQ(host::file_size(fd), 10);
}

TEST_F(WindowsFilesTest, AnAppendingOpenWritesAtTheEnd) {
  write("N002.MSG", "first\r\n");
  host::File fd = host::open_shared(path("N002.MSG"), {host::Access::kWriteOnly, true, false, true},
                                    host::Share::kDenyAll)
                      .file;
  ASSERT_TRUE(fd.is_open());
  ASSERT_TRUE(host::seek_file(fd, 0));
  ASSERT_EQ(host::write_file(fd, "second\r\n", 8), 8);
  fd.close();
  EXPECT_EQ(read("N002.MSG"), "first\r\nsecond\r\n");
}

// A reader of the old bulletin that did not share its removal (as the
// board's own reads are) holds the rename up: it is tried again, and the new
// text is in place once the reader lets go.
TEST_F(WindowsFilesTest, TheBulletinIsReplacedOnceAReaderLetsGo) {
  write("BULLET1.ASC", "old");
  HANDLE reader = ::CreateFileW(std::filesystem::path(path("BULLET1.ASC")).wstring().c_str(),
                                GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  std::thread let_go([reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ::CloseHandle(reader);
  });
  {
    host::FileBeside beside(path("BULLET1.ASC"));
    ASSERT_TRUE(beside.created());
    EXPECT_FALSE(beside.in_place());
    ASSERT_TRUE(beside.write("new bulletin"));
    EXPECT_TRUE(beside.commit());
  }
  let_go.join();
  EXPECT_EQ(read("BULLET1.ASC"), "new bulletin");
  EXPECT_EQ(entries(), 1u);
}

// A reader that keeps the old bulletin past the wait: the replacement
// fails, the old bulletin stays as it was, and the file beside goes.
TEST_F(WindowsFilesTest, AReaderThatStaysKeepsTheOldBulletin) {
  write("BULLET1.ASC", "old");
  HANDLE reader = ::CreateFileW(std::filesystem::path(path("BULLET1.ASC")).wstring().c_str(),
                                GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  auto start = std::chrono::steady_clock::now();
  {
    host::FileBeside beside(path("BULLET1.ASC"));
    ASSERT_TRUE(beside.write("new bulletin"));
    EXPECT_FALSE(beside.commit());
  }
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(1500));
  EXPECT_LE(waited, std::chrono::milliseconds(5000));
  ::CloseHandle(reader);
  EXPECT_EQ(read("BULLET1.ASC"), "old");
  EXPECT_EQ(entries(), 1u);
}

// The bulletin writer's way: the old bulletin held under its deny-all share
// while the new one is written beside it. The rename needs the old file
// closed, so the held file becomes the new one, read-only, and the
// converter may read the new file at once.
TEST_F(WindowsFilesTest, AHeldBulletinIsReplacedAndTheHeldFileIsTheNewOne) {
  write("BULLET1.ASC", "old");
  host::OpenResult held = host::open_shared(
      path("BULLET1.ASC"), {host::Access::kReadWrite, true, false, false}, host::Share::kDenyAll);
  ASSERT_TRUE(held.file.is_open());
  {
    host::FileBeside beside(path("BULLET1.ASC"), &held.file);
    ASSERT_TRUE(beside.created());
    ASSERT_TRUE(beside.write("new bulletin"));
    ASSERT_TRUE(beside.commit());
  }
  EXPECT_EQ(host::file_size(held.file), 12);
  EXPECT_TRUE(host::open_for_reading(path("BULLET1.ASC")).is_open());
  held.file.close();
  EXPECT_EQ(read("BULLET1.ASC"), "new bulletin");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(WindowsFilesTest, AFileBesideThatIsNotCommittedGoes) {
  write("BULLET1.ASC", "old");
  {
    host::FileBeside beside(path("BULLET1.ASC"));
    ASSERT_TRUE(beside.write("half a bulle"));
    EXPECT_EQ(entries(), 2u);
  }
  EXPECT_EQ(read("BULLET1.ASC"), "old");
  EXPECT_EQ(entries(), 1u);
}

// Every open and close of this test's kind gives its handle back.
TEST_F(WindowsFilesTest, NoHandleIsLeftBehind) {
  write("NODE.DAB", std::string(15, '\0'));
  DWORD before = 0, after = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &before);
  for (int i = 0; i < 50; ++i) {
    host::File fd = host::open_shared(path("NODE.DAB"), kReadWrite, host::Share::kDenyNone).file;
    fd.close();
    host::FileBeside beside(path("NODE.DAB"));
    beside.write(std::string(15, '\0'));
    beside.commit();
  }
  ::GetProcessHandleCount(::GetCurrentProcess(), &after);
  EXPECT_LE(after, before + 2);  // the first sleep's event may come now
}

}  // namespace
