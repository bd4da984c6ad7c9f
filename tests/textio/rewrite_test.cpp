// Appending a whole group and rewriting a file beside itself: the bytes, the
// link and the permissions afterwards, and a failed rewrite that leaves the
// file and its channel as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/scratch_folder.h"
#include "textio/channels.h"

namespace kt = kalvoro::textio;

namespace {

using kalvoro::testing::slurp;

constexpr int UNIT = 21;

// Names in the folder that a rewrite left behind.
int leftovers(const std::string& dir) {
  return std::system(("ls -A '" + dir + "' | grep -q kalvoro-").c_str()) == 0 ? 1 : 0;
}

TEST(Rewrite, ReplacementsLandInOrderAndTheChannelFollowsTheNewFile) {
  kalvoro::testing::ScratchFolder folder;
  const std::string dir = folder.dir();
  std::ofstream(dir + "real.int") << "AAAA\nBBBB\nCCCC\n";
  ASSERT_EQ(::chmod((dir + "real.int").c_str(), 0640), 0);
  ASSERT_EQ(::symlink("real.int", (dir + "link.int").c_str()), 0);
  ASSERT_TRUE(kt::open(UNIT, dir + "link.int", kt::OpenMode::APPEND));
  ASSERT_TRUE(kt::append_whole(UNIT, "DDDD\n"));
  EXPECT_EQ(kt::tell(UNIT), 20);
  // The first record longer, the second gone, the third kept, the fourth shorter.
  const std::vector<kt::Replacement> r = {{0, 5, "AAAAAAAA\n"}, {5, 10, ""}, {15, 20, "D\n"}};
  ASSERT_TRUE(kt::rewrite(UNIT, r));
  EXPECT_EQ(slurp(dir + "real.int"), "AAAAAAAA\nCCCC\nD\n");
  EXPECT_EQ(kt::tell(UNIT), 16);
  ASSERT_TRUE(kt::append_whole(UNIT, "EEEE\n"));
  EXPECT_EQ(slurp(dir + "real.int"), "AAAAAAAA\nCCCC\nD\nEEEE\n");
  EXPECT_TRUE(kt::holds_file(UNIT, dir + "real.int"));
  struct stat link {}, real {};
  ASSERT_EQ(::lstat((dir + "link.int").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(::stat((dir + "real.int").c_str(), &real), 0);
  EXPECT_EQ(real.st_mode & 07777, 0640u);
  EXPECT_EQ(leftovers(dir), 0);
  kt::close(UNIT);
}

TEST(Rewrite, AFailedRewriteLeavesTheFileAndTheChannelAsTheyWere) {
  kalvoro::testing::ScratchFolder folder;
  const std::string path = folder.dir() + "run.int";
  ASSERT_TRUE(kt::open(UNIT, path, kt::OpenMode::NEW_OR_REPLACE));
  ASSERT_TRUE(kt::append_whole(UNIT, "AAAA\nBBBB\n"));
  // A replacement beyond the end of the file: refused before the file is touched.
  EXPECT_FALSE(kt::rewrite(UNIT, {{5, 10, "bbbb\n"}, {8, 12, "x"}}));
  EXPECT_FALSE(kt::rewrite(UNIT, {{5, 99, "bbbb\n"}}));
  EXPECT_EQ(slurp(path), "AAAA\nBBBB\n");
  EXPECT_EQ(leftovers(folder.dir()), 0);
  // The file removed under the program: the new one has nowhere to go.
  ASSERT_EQ(std::remove(path.c_str()), 0);
  EXPECT_FALSE(kt::rewrite(UNIT, {{0, 5, "aaaa\n"}}));
  EXPECT_EQ(leftovers(folder.dir()), 0);
  ASSERT_TRUE(kt::append_whole(UNIT, "CCCC\n"));
  EXPECT_EQ(kt::tell(UNIT), 15);
  kt::close(UNIT);
}

}  // namespace
