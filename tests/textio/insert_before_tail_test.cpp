// Bytes put in front of the tail that ends a file (an HKLF 4 end record and
// the blank lines after it): the tail stays last, a short write (the file
// size limit standing for a full disk) leaves the file as it was, and a file
// that no longer ends where the tail was is not written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

#include "support/files.h"
#include "support/scratch_folder.h"
#include "textio/channels.h"

namespace kt = kalvoro::textio;

namespace {

using kalvoro::testing::slurp;

constexpr int UNIT = 22;
const std::string OLD = "   1   2   3   12.50    1.20   1\n";
const std::string TAIL = "   0   0   0    0.00    0.00   0\n\n";
const std::string GROUP = "   4   5   6   10.00    2.00   1\n";

TEST(InsertBeforeTail, TheBytesGoBeforeTheTailWhichStaysLast) {
  kalvoro::testing::ScratchFolder folder;
  const std::string path = folder.dir() + "old.hkl";
  std::ofstream(path, std::ios::binary) << OLD + TAIL;
  ASSERT_TRUE(kt::open(UNIT, path, kt::OpenMode::APPEND));
  auto at = static_cast<std::int64_t>(OLD.size());
  ASSERT_TRUE(kt::insert_before_tail(UNIT, at, GROUP, TAIL));
  at += static_cast<std::int64_t>(GROUP.size());
  ASSERT_TRUE(kt::insert_before_tail(UNIT, at, GROUP, TAIL));
  EXPECT_EQ(slurp(path), OLD + GROUP + GROUP + TAIL);
  EXPECT_EQ(kt::tell(UNIT), static_cast<std::int64_t>((OLD + GROUP + GROUP + TAIL).size()));
  // The tail is no longer where it was said to stand: nothing is written.
  EXPECT_FALSE(kt::insert_before_tail(UNIT, at, GROUP, TAIL));
  EXPECT_EQ(slurp(path), OLD + GROUP + GROUP + TAIL);
  kt::close(UNIT);
}

TEST(InsertBeforeTail, AShortWriteLeavesTheFileAsItWas) {
  kalvoro::testing::ScratchFolder folder;
  const std::string path = folder.dir() + "old.hkl";
  std::ofstream(path, std::ios::binary) << OLD + TAIL;
  ASSERT_TRUE(kt::open(UNIT, path, kt::OpenMode::APPEND));
  // Room for a part of the group and the tail only: the system writes less.
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  small.rlim_cur = OLD.size() + TAIL.size() + 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string big(200, 'x');
  const bool written = kt::insert_before_tail(UNIT, static_cast<std::int64_t>(OLD.size()), big + "\n", TAIL);
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
  EXPECT_EQ(slurp(path), OLD + TAIL) << "the tail put back, the file cut to its length";
  EXPECT_EQ(kt::tell(UNIT), static_cast<std::int64_t>((OLD + TAIL).size()));
  // The same channel goes on once there is room.
  ASSERT_TRUE(kt::insert_before_tail(UNIT, static_cast<std::int64_t>(OLD.size()), GROUP, TAIL));
  EXPECT_EQ(slurp(path), OLD + GROUP + TAIL);
  kt::close(UNIT);
}

}  // namespace
