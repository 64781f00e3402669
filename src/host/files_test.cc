#include "host/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

class ResolvePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/filesXXXXXX";
    root = ::mkdtemp(pattern);
    for (const char* d : {"/Data", "/Data/User", "/mix", "/mix2"})
      ::mkdir((root + d).c_str(), 0755);
    for (const char* f : {"/Data/User/NAME.DAT", "/mix/ABC", "/mix/abc", "/mix2/aBc", "/mix2/Abc"})
      std::ofstream(root + f) << "x";
  }
  void TearDown() override {
    std::string command = "rm -rf '" + root + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string root;
};

TEST_F(ResolvePathTest, MatchesNamesWithoutRegardToCase) {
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
  ASSERT_EQ(::chdir(root.c_str()), 0);
  EXPECT_EQ(host::resolve_path("data\\user\\name.dat"), "Data/User/NAME.DAT");
  EXPECT_EQ(host::resolve_path("MIX2/ABC"), "mix2/Abc");
  EXPECT_EQ(host::resolve_path("sequence.num"), "sequence.num");
  ASSERT_EQ(::chdir(saved), 0);
}

TEST_F(ResolvePathTest, OpeningAndTestingUseTheMatch) {
  EXPECT_TRUE(host::is_plain_file(root + "\\DATA\\USER\\name.dat"));
  EXPECT_FALSE(host::is_plain_file(root + "/data/user"));
  EXPECT_TRUE(host::is_directory(root + "/data/user"));

  host::OpenResult r =
      host::open_shared(root + "/data/user/NEW.TXT", {host::Access::kWriteOnly, true, false, false},
                        host::Share::kDenyAll);
  ASSERT_GE(r.fd, 0);
  host::close_fd(r.fd);
  struct stat st {};
  EXPECT_EQ(::stat((root + "/Data/User/NEW.TXT").c_str(), &st), 0);

  // A truncating open truncates the file it matched.
  r = host::open_shared(root + "/data/user/name.dat",
                        {host::Access::kWriteOnly, false, true, false}, host::Share::kDenyAll);
  ASSERT_GE(r.fd, 0);
  host::close_fd(r.fd);
  ASSERT_EQ(::stat((root + "/Data/User/NAME.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);

  EXPECT_TRUE(host::remove_file(root + "/data/user/new.txt"));
  EXPECT_NE(::stat((root + "/Data/User/NEW.TXT").c_str(), &st), 0);

  // A directory is not a file to open.
  r = host::open_shared(root + "/data", {}, host::Share::kDenyWrite);
  EXPECT_EQ(r.fd, -1);
  EXPECT_EQ(r.error, host::OpenError::kOther);
  EXPECT_EQ(host::open_for_reading(root + "/data"), -1);
}

TEST_F(ResolvePathTest, TemporaryFileTakesThePermissionsOfTheFileItReplaces) {
  std::string bulletin = root + "/Data/BULL.ASC";
  std::ofstream(bulletin) << "old";
  ASSERT_EQ(::chmod(bulletin.c_str(), 0640), 0);
  std::string temp;
  int fd = host::create_temp_beside(root + "/data/bull.asc", temp);
  ASSERT_GE(fd, 0);
  host::close_fd(fd);
  struct stat st {};
  ASSERT_EQ(::stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(temp.rfind(root + "/Data/", 0), 0u) << temp;

  // A new file gets the usual permissions less the umask.
  mode_t mask = ::umask(022);
  fd = host::create_temp_beside(root + "/Data/NEW.ASC", temp);
  ::umask(mask);
  ASSERT_GE(fd, 0);
  host::close_fd(fd);
  ASSERT_EQ(::stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

}  // namespace
