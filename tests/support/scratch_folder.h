// A folder of the running test's own, emptied at the start; the dialogues
// change the current folder, so the one before is put back at the end, and
// the folder is removed when the test passed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/files.h"

namespace kalvoro::testing {

class ScratchFolder {
 public:
  ScratchFolder() {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr) cwd_ = cwd;
    dir_ = own_path("_dir/");
    std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str());
  }
  ~ScratchFolder() {
    go_back();
    if (!::testing::Test::HasFailure()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& dir() const { return dir_; }
  // Back to the folder that was current when this one was made.
  void go_back() const {
    if (!cwd_.empty() && ::chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << cwd_;
  }

 private:
  std::string dir_, cwd_;
};

}  // namespace kalvoro::testing
