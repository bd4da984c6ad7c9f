// File helpers shared by the test suites: whole-file reads and writes and
// temporary names of a test's own.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kalvoro::testing {

// The bytes of a file, as they stand on disk (empty when it cannot be read).
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names in a folder (without "." and ".."), sorted: a temporary file
// left beside a name shows here too.
inline std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Writes lines ending in LF.
inline void write_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& l : lines) out << l << "\n";
}

// A file name of the running test's own, so that tests never meet in the
// temporary folder, however they are run: the process id keeps apart two
// runs of the same suite (two build trees tested at once).
inline std::string own_path(const std::string& suffix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "no_test";
  for (char& c : name)
    if (c == '/') c = '_';
  return ::testing::TempDir() + "/kalvoro_" + std::to_string(::getpid()) + "_" + name + suffix;
}

}  // namespace kalvoro::testing
