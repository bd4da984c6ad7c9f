// Files written whole: the name keeps its old file until a successful close
// puts the new one in place, with the old file's permissions (a new file:
// those of a plain create), a link staying a link; a discard, a failed write
// or the program end before the close leave the old file and nothing beside it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/scratch_folder.h"
#include "textio/channels.h"

namespace kt = kalvoro::textio;

namespace {

using kalvoro::testing::files_in;
using kalvoro::testing::slurp;

constexpr int UNIT = 26;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(WholeFile, TheNameHoldsTheOldFileUntilTheCloseAndThenTheNewOne) {
  kalvoro::testing::ScratchFolder folder;
  const std::string dir = folder.dir();
  std::ofstream(dir + "old.rfl") << "old contents\n";
  ASSERT_EQ(::chmod((dir + "old.rfl").c_str(), 0640), 0);
  ASSERT_EQ(::symlink("old.rfl", (dir + "link.rfl").c_str()), 0);
  ASSERT_TRUE(kt::open(UNIT, dir + "link.rfl", kt::OpenMode::WHOLE_FILE));
  EXPECT_EQ(kt::path_of(UNIT), dir + "link.rfl");
  ASSERT_TRUE(kt::write_record(UNIT, "new line 1"));
  ASSERT_TRUE(kt::flush(UNIT));
  EXPECT_EQ(slurp(dir + "old.rfl"), "old contents\n");
  EXPECT_EQ(files_in(dir).size(), 3u);  // the new file beside the name
  ASSERT_TRUE(kt::write_record(UNIT, "new line 2"));
  ASSERT_TRUE(kt::close(UNIT));
  EXPECT_EQ(slurp(dir + "old.rfl"), "new line 1\nnew line 2\n");
  EXPECT_TRUE(S_ISLNK(mode_of(dir + "link.rfl")));
  EXPECT_EQ(mode_of(dir + "old.rfl") & 07777, 0640u);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"link.rfl", "old.rfl"}));

  // A new file: the permissions of a plain create, not those of a temporary file.
  const mode_t mask = ::umask(027);
  ASSERT_TRUE(kt::open(UNIT, dir + "new.rfl", kt::OpenMode::WHOLE_FILE, true));
  ASSERT_TRUE(kt::write_record(UNIT, " carriage control"));
  ASSERT_TRUE(kt::close(UNIT));
  ::umask(mask);
  EXPECT_EQ(slurp(dir + "new.rfl"), "carriage control\r\n");
  EXPECT_EQ(mode_of(dir + "new.rfl") & 07777, 0640u);
}

// A discard, a reopening of the unit and the program end all leave the old
// file (or no file); closing the discarded unit again does nothing.
TEST(WholeFile, AnUnfinishedFileNeverTakesTheName) {
  kalvoro::testing::ScratchFolder folder;
  const std::string dir = folder.dir();
  std::ofstream(dir + "old.exp") << "old\n";
  const std::vector<void (*)()> ends = {
      [] { kt::discard(UNIT); },
      [] { ASSERT_TRUE(kt::open(UNIT, "/dev/null", kt::OpenMode::READ_ONLY)); },
      [] { kt::close_all(); },
  };
  for (auto end : ends) {
    for (const char* name : {"old.exp", "none.exp"}) {
      ASSERT_TRUE(kt::open(UNIT, dir + name, kt::OpenMode::WHOLE_FILE));
      ASSERT_TRUE(kt::write_record(UNIT, "half a file"));
      end();
      kt::close(UNIT);
      EXPECT_EQ(files_in(dir), std::vector<std::string>{"old.exp"}) << name;
      EXPECT_EQ(slurp(dir + "old.exp"), "old\n");
    }
  }
}

// A file too large for the process's file size limit fails part-way, as on a
// full disk: in a child, whose end shows whether the close said so.
TEST(WholeFile, AFailedWriteLeavesTheOldFile) {
  kalvoro::testing::ScratchFolder folder;
  const std::string dir = folder.dir();
  const std::string old(50000, 'o');
  std::ofstream(dir + "old.cif") << old;
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{20000, 20000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    if (!kt::open(UNIT, dir + "old.cif", kt::OpenMode::WHOLE_FILE)) ::_exit(2);
    bool ok = true;
    for (int i = 0; i < 1000; ++i) ok = kt::write_record(UNIT, std::string(79, 'n')) && ok;
    ::_exit(kt::close(UNIT) ? 0 : ok ? 3 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0) << "the close reported success";
  EXPECT_NE(WEXITSTATUS(status), 2) << "the file did not open";
  EXPECT_EQ(slurp(dir + "old.cif"), old);
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"old.cif"});
}

// Refused as a plain create refuses them: a read-only file (even where the
// folder would let a new file replace it), a folder, a name in no folder.
// A device is written as it is.
TEST(WholeFile, WhatCannotBeWrittenIsRefused) {
  kalvoro::testing::ScratchFolder folder;
  const std::string dir = folder.dir();
  std::ofstream(dir + "ro.cif") << "kept\n";
  ASSERT_EQ(::chmod((dir + "ro.cif").c_str(), 0444), 0);
  if (::geteuid() != 0) {  // root writes a read-only file all the same
    EXPECT_FALSE(kt::open(UNIT, dir + "ro.cif", kt::OpenMode::WHOLE_FILE));
  }
  EXPECT_FALSE(kt::open(UNIT, dir, kt::OpenMode::WHOLE_FILE));
  EXPECT_FALSE(kt::open(UNIT, dir + "no/such.cif", kt::OpenMode::WHOLE_FILE));
  EXPECT_FALSE(kt::is_open(UNIT));
  ASSERT_TRUE(kt::open(UNIT, "/dev/null", kt::OpenMode::WHOLE_FILE));
  EXPECT_TRUE(kt::write_record(UNIT, "gone"));
  EXPECT_TRUE(kt::close(UNIT));
  EXPECT_TRUE(S_ISCHR(mode_of("/dev/null")));
  EXPECT_EQ(slurp(dir + "ro.cif"), "kept\n");
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"ro.cif"});
}

}  // namespace
