// The log of a test: opened on the log channel with carriage control under a
// name of the running test's own, and read back as its lines.
#pragma once

#include <string>
#include <vector>

#include "records/records.h"
#include "support/files.h"
#include "textio/channels.h"

namespace kalvoro::testing {

class LogCapture {
 public:
  LogCapture() : path_(own_path(".log")) {
    EXPECT_TRUE(textio::open(UNIT::LOG, path_, textio::OpenMode::NEW_OR_REPLACE, true));
    PROGRAM_STATE.LOG_OPEN = 1;
  }
  ~LogCapture() {
    textio::close(UNIT::LOG);
    PROGRAM_STATE.LOG_OPEN = 0;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Closes the log and returns its lines without their CR LF ends.
  std::vector<std::string> lines() {
    textio::close(UNIT::LOG);
    PROGRAM_STATE.LOG_OPEN = 0;
    const std::string bytes = slurp(path_);
    std::vector<std::string> out;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        out.push_back(line);
        line.clear();
        ++i;
      } else {
        line += bytes[i];
      }
    }
    if (!line.empty()) out.push_back(line);
    return out;
  }

 private:
  std::string path_;
};

}  // namespace kalvoro::testing
