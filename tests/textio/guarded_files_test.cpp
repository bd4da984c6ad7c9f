// The guard every written file goes through: claims refused while another
// program holds the lock (and granted once it lets go within the wait), the
// name checked before each write and block, copies named after their very
// file and removed only when no program holds them, copies removed at a
// termination signal, a log's missing last line feed brought by the next
// record, and a file written over in place where its folder takes no file,
// only when its space could be reserved.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/scratch_folder.h"
#include "textio/channels.h"
#include "textio/copies.h"
#include "textio/guarded_files.h"

namespace kt = kalvoro::textio;

namespace {

using kalvoro::testing::files_in;
using kalvoro::testing::slurp;

constexpr int UNIT = 23;

// The lock another program holds on a file, for the life of the object.
struct Lock {
  explicit Lock(const std::string& path) : fd(::open(path.c_str(), O_RDONLY)) {
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  }
  ~Lock() { release(); }
  void release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fd;
};

TEST(Claim, AFileAnotherProgramHoldsIsRefusedInEveryModeUntilItLetsGo) {
  kalvoro::testing::ScratchFolder folder;
  const std::string path = folder.dir() + "held.txt";
  std::ofstream(path) << "held\n";
  Lock lock(path);
  for (kt::OpenMode mode : {kt::OpenMode::APPEND, kt::OpenMode::NEW_OR_REPLACE, kt::OpenMode::WHOLE_FILE}) {
    EXPECT_EQ(kt::claim(UNIT, path, mode), kt::Claim::IN_USE);
    EXPECT_FALSE(kt::is_open(UNIT));
  }
  EXPECT_FALSE(kt::open(UNIT, path, kt::OpenMode::WHOLE_FILE));
  EXPECT_EQ(kt::last_error(UNIT), EWOULDBLOCK);
  EXPECT_EQ(slurp(path), "held\n");
  EXPECT_EQ(files_in(folder.dir()), std::vector<std::string>{"held.txt"});
  // A lock held around another program's rewrite: waited for.
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    lock.release();
  });
  EXPECT_EQ(kt::claim(UNIT, path, kt::OpenMode::WHOLE_FILE, true, 2000), kt::Claim::OPENED);
  other.join();
  ASSERT_TRUE(kt::write_record(UNIT, " new"));
  ASSERT_TRUE(kt::close(UNIT));
  EXPECT_EQ(slurp(path), "new\r\n");
}

// A file replaced at its name (a rename over it, as an editor saves) or
// removed gets no record more, and neither does the file that was there: a
// second name kept on the old file shows what reached it.
TEST(Claim, NothingMoreGoesToAFileNoLongerUnderItsName) {
  kalvoro::testing::ScratchFolder folder;
  const std::string path = folder.dir() + "run.log", old = folder.dir() + "old-name.log";
  struct Edit {
    const char* what;
    bool block_begun;  // the name changes between a block's first record and its end
    void (*edit)(const std::string& path);
  };
  const Edit edits[] = {
      {"replaced", false, [](const std::string& p) {
         std::ofstream(p + ".new") << "the editor's\n";
         ASSERT_EQ(::rename((p + ".new").c_str(), p.c_str()), 0);
       }},
      {"removed", false, [](const std::string& p) { ASSERT_EQ(::unlink(p.c_str()), 0); }},
      {"replaced halfway through a block", true, [](const std::string& p) {
         std::ofstream(p + ".new") << "the editor's\n";
         ASSERT_EQ(::rename((p + ".new").c_str(), p.c_str()), 0);
       }},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    std::remove(path.c_str());
    std::remove(old.c_str());
    ASSERT_EQ(kt::claim(UNIT, path, kt::OpenMode::APPEND, true), kt::Claim::OPENED);
    ASSERT_TRUE(kt::write_record(UNIT, " first"));
    ASSERT_TRUE(kt::end_block(UNIT));
    ASSERT_EQ(::link(path.c_str(), old.c_str()), 0);
    if (e.block_begun) {
      EXPECT_TRUE(kt::write_record(UNIT, " begun"));
    }
    e.edit(path);
    EXPECT_FALSE(kt::name_lost(UNIT));
    EXPECT_EQ(kt::write_record(UNIT, " second"), false);
    EXPECT_FALSE(kt::end_block(UNIT));
    EXPECT_TRUE(kt::name_lost(UNIT));
    kt::close(UNIT);
    EXPECT_EQ(slurp(old), "first\r") << "the records went to a file without that name";
    if (::access(path.c_str(), F_OK) == 0) {
      EXPECT_EQ(slurp(path), "the editor's\n");
    }
  }
  // A new opening of the unit has its name.
  ASSERT_EQ(kt::claim(UNIT, path, kt::OpenMode::APPEND), kt::Claim::OPENED);
  EXPECT_FALSE(kt::name_lost(UNIT));
  kt::close(UNIT);
}

// A log whose program ended before its close lacks its last line feed: the
// next record appended starts on a line of its own.
TEST(Claim, AnAppendedLogsMissingLineFeedComesWithTheNextRecord) {
  kalvoro::testing::ScratchFolder folder;
  const std::string path = folder.dir() + "run.log";
  std::ofstream(path, std::ios::binary) << "ended\r";
  ASSERT_EQ(kt::claim(UNIT, path, kt::OpenMode::APPEND, true), kt::Claim::OPENED);
  ASSERT_TRUE(kt::write_record(UNIT, " next"));
  ASSERT_TRUE(kt::close(UNIT));
  EXPECT_EQ(slurp(path), "ended\r\nnext\r\n");
}

TEST(Copies, LongNamesThatBeginAlikeHaveCopiesOfTheirOwn) {
  const std::string dir = "/data/";
  const std::string a = std::string(200, 'a') + "_first.int", b = std::string(200, 'a') + "_second.int";
  const std::string pa = kt::copy_pattern(dir + a), pb = kt::copy_pattern(dir + b);
  EXPECT_NE(pa, pb);
  EXPECT_EQ(pa, kt::copy_pattern(dir + a));
  for (const std::string& p : {pa, pb}) {
    EXPECT_EQ(p.rfind(dir + ".", 0), 0u) << p;
    EXPECT_LE(p.size() - dir.size(), 255u) << "longer than a folder entry";
    EXPECT_EQ(p.substr(p.size() - 15), ".kalvoro-XXXXXX");
  }
  // A name that fits is kept whole, as copies left by earlier versions have it.
  EXPECT_EQ(kt::copy_pattern(dir + "run.int"), dir + ".run.int.kalvoro-XXXXXX");
}

// Only copies of this very file that no program holds are left over.
TEST(Copies, OnlyUnheldCopiesOfThisVeryFileAreRemoved) {
  kalvoro::testing::ScratchFolder folder;
  const std::string dir = folder.dir();
  const std::string name = std::string(200, 'a') + "_first.int", other = std::string(200, 'a') + "_second.int";
  std::string in_progress;
  const int held = kt::create_beside(dir + name, in_progress);  // locked, as another program's copy in progress
  ASSERT_GE(held, 0);
  std::string other_copy;
  const int other_fd = kt::create_beside(dir + other, other_copy);
  ASSERT_GE(other_fd, 0);
  ::close(other_fd);  // a leftover, but of the other file
  kt::forget_copy(other_copy);
  std::string stem = in_progress.substr(dir.size(), in_progress.size() - dir.size() - 6);
  const std::vector<std::string> leftovers = {stem + "Ab3dE9", stem + "000000"};
  const std::vector<std::string> kept = {stem + "Ab3dE", stem + "Ab3dE9x", stem + "Ab-dE9"};
  for (const std::string& n : leftovers) std::ofstream(dir + n) << "left over";
  for (const std::string& n : kept) std::ofstream(dir + n) << "not a copy";
  EXPECT_EQ(kt::remove_copies_beside(dir + name), 2);
  for (const std::string& n : leftovers) EXPECT_NE(::access((dir + n).c_str(), F_OK), 0) << n;
  for (const std::string& n : kept) EXPECT_EQ(slurp(dir + n), "not a copy") << n;
  EXPECT_EQ(::access(in_progress.c_str(), F_OK), 0) << "a copy in progress was removed";
  EXPECT_EQ(::access(other_copy.c_str(), F_OK), 0) << "another file's copy was removed";
  ::close(held);
  kt::remove_copy(in_progress);
  // Now nobody holds the other file's copy: it goes when that file is claimed.
  ASSERT_EQ(kt::claim(UNIT, dir + other, kt::OpenMode::APPEND), kt::Claim::OPENED);
  kt::close(UNIT);
  EXPECT_NE(::access(other_copy.c_str(), F_OK), 0);
}

// A child makes a copy and gets a termination signal: it ends by that
// signal, without the copy. One started with the signal ignored (nohup)
// keeps ignoring it.
TEST(Copies, ATerminationSignalRemovesTheCopiesInProgress) {
  kalvoro::testing::ScratchFolder folder;
  const std::string target = folder.dir() + "out.rfl";
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    for (bool ignored : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (ignored ? ", ignored" : ""));
      const pid_t pid = ::fork();
      if (pid == 0) {
        // As a program is started: the signal at its default action (which
        // the copies' handler takes over), or ignored.
        struct sigaction now {};
        ::sigaction(sig, nullptr, &now);
        if (ignored || now.sa_handler == SIG_IGN) ::signal(sig, ignored ? SIG_IGN : SIG_DFL);
        std::string temp;
        if (kt::create_beside(target, temp) < 0) ::_exit(2);
        std::ofstream(target + ".copy-name") << temp;
        ::raise(sig);
        kt::remove_copy(temp);
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      if (ignored) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), sig);
      }
      const std::string copy = slurp(target + ".copy-name");
      ASSERT_FALSE(copy.empty());
      EXPECT_NE(::access(copy.c_str(), F_OK), 0) << copy;
      std::remove((target + ".copy-name").c_str());
    }
  }
  EXPECT_EQ(files_in(folder.dir()), std::vector<std::string>{});
}

// A small file system of the test's own; empty when mounted, else why not.
struct SmallDisk {
  explicit SmallDisk(const std::string& folder) : at(folder) {
    ::mkdir(folder.c_str(), 0777);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k,mode=0777") != 0)
      why = std::string("no file system can be mounted here: ") + std::strerror(errno);
  }
  ~SmallDisk() {
    if (why.empty()) ::umount2(at.c_str(), MNT_DETACH);
  }
  std::string at, why;
};

// Writes the file whole in a child that the folder's permissions bind (as
// nobody when the test runs as root): the exit status 0 when the close put
// it in place, 1 when it reported a failure, 2 when it did not open.
int write_whole_in_child(const std::string& path, const std::string& bytes) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    if (!kt::open(UNIT, path, kt::OpenMode::WHOLE_FILE)) ::_exit(2);
    for (std::size_t at = 0; at < bytes.size(); at += 100) kt::write_record(UNIT, bytes.substr(at, 99));
    ::_exit(kt::close(UNIT) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a folder that takes no new file, a writable file is written over in
// place, whole, its space reserved first: on a disk without room for the
// new contents the old file stays byte for byte.
TEST(WrittenInPlace, OnlyWhenItsSpaceIsReserved) {
  kalvoro::testing::ScratchFolder folder;
  SmallDisk disk(folder.dir() + "disk");
  if (!disk.why.empty()) GTEST_SKIP() << disk.why;
  ASSERT_EQ(::chmod(folder.dir().c_str(), 0755), 0);
  const std::string ro = disk.at + "/ro", path = ro + "/old.cif";
  ASSERT_EQ(::mkdir(ro.c_str(), 0777), 0);
  const std::string old(2000, 'o');
  std::ofstream(path) << old;
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);
  std::string small, large;
  for (int i = 0; i < 30; ++i) small += std::string(99, static_cast<char>('a' + i % 26)) + "\n";
  for (int i = 0; i < 4000; ++i) large += std::string(99, 'n') + "\n";  // 400 kB: more than the disk holds
  EXPECT_EQ(write_whole_in_child(path, large), 1);
  EXPECT_EQ(slurp(path), old);
  EXPECT_EQ(write_whole_in_child(path, small), 0);
  EXPECT_EQ(slurp(path), small);
  EXPECT_EQ(files_in(ro), std::vector<std::string>{"old.cif"});
  // A new file there cannot be written at all.
  EXPECT_EQ(write_whole_in_child(ro + "/new.cif", small), 2);
  char real[PATH_MAX];
  ASSERT_NE(::realpath(ro.c_str(), real), nullptr);
  EXPECT_EQ(kt::why_not_claimed(ro + "/new.cif", EACCES),
            "no file can be created in its folder " + std::string(real) + "/ (Permission denied)");
  ::chmod(ro.c_str(), 0755);
}

}  // namespace
