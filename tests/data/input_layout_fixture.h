// Small input data files for the layout-reader tests: written under a name of
// the test's own, opened read only on the input channel as the file dialogue
// opens them, and the program end caught so that its message can be checked.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/model.h"
#include "records/records.h"
#include "shell/program_end.h"
#include "support/files.h"
#include "textio/channels.h"

namespace kalvoro::testing {

// The message the run ended with, or "(no end)" when the call returned.
inline std::string end_message(const std::function<void()>& call) {
  try {
    call();
  } catch (const ProgramEnded& e) {
    return e.message;
  }
  return "(no end)";
}

// printf into a std::string: the test's own rendering of a fixed-column
// layout, independent of the program's field readers.
template <class... Args>
std::string cols(const char* format, Args... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

inline const char* const NO_END = "(no end)";

// a followed by b.
inline std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The lines of a text file, without their line ends.
inline std::vector<std::string> lines_of_file(const std::string& path) {
  std::vector<std::string> out;
  std::string text = slurp(path), line;
  for (char ch : text) {
    if (ch == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += ch;
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

class InputLayoutFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    platform::reset();
    platform::clear_boxes();
    path_ = own_path(".in");
  }
  void TearDown() override {
    textio::close(UNIT::INPUT);
    std::remove(path_.c_str());
  }

  // Writes the lines (LF ends, or CR LF as files from Windows have them) and
  // opens the file on the input channel at its first record.
  void open_input(const std::vector<std::string>& lines, bool crlf = false) {
    textio::close(UNIT::INPUT);
    std::string text;
    for (const std::string& l : lines) text += l + (crlf ? "\r\n" : "\n");
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    ASSERT_TRUE(textio::open(UNIT::INPUT, path_, textio::OpenMode::READ_ONLY));
  }

  // Reads a header made of lines with reader; checks how the run ended
  // (end, the program end's message) or, when it went on, the status.
  // Returns whether it went on.
  bool header_outcome(void (*reader)(std::int32_t&), const std::vector<std::string>& lines, const std::string& end,
                      std::int32_t status) {
    open_input(lines);
    std::int32_t got = 9;
    EXPECT_EQ(end_message([&] { reader(got); }), end);
    if (end != NO_END) return false;
    EXPECT_EQ(got, status);
    return true;
  }

  std::string path_;
};

// The header messages of the Xcalibur and Xscans readers.
inline const char* const MSG_EOF = "UNEXPECTED EOF IN DATAFILE HEADER";
inline const char* const MSG_VALUE = "ERROR READING DATAFILE HEADER";

// The fixture of one layout's readers: open_data writes the header and body
// lines and reads the header, which must succeed; next reads a reflection
// and returns its status.
template <void (*READ_HEADER)(std::int32_t&), void (*READ_REFLECTION)(std::int32_t&)>
class LayoutReaderFixture : public InputLayoutFixture {
 protected:
  void open_data(const std::vector<std::string>& head, const std::vector<std::string>& body) {
    open_input(join(head, body));
    std::int32_t status = 7;
    READ_HEADER(status);
    ASSERT_EQ(status, 0);
  }
  std::int32_t next() {
    std::int32_t status = 0;
    READ_REFLECTION(status);
    return status;
  }
};

}  // namespace kalvoro::testing
