// The fixture of the layout-reader tests: fresh records, the input file of
// the test's own open on the input channel, a user who answers the omega step
// question, and the program end caught.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/model.h"
#include "records/records.h"
#include "shell/program_end.h"
#include "support/files.h"
#include "support/step_question.h"
#include "textio/channels.h"

namespace kalvoro::testing {

// The lines of the parts one after the other.
inline std::vector<std::string> cat(const std::vector<std::vector<std::string>>& parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_layout_records();
    build_step_window();
    path_ = own_path(".dat");
  }
  // The step window afresh: the program end closes the kit.
  void build_step_window() { kalvoro::testing::build_step_window(user_); }
  void TearDown() override {
    textio::close(UNIT::INPUT);
    platform::set_backend(nullptr);
    platform::reset();
    std::remove(path_.c_str());
  }

  // Start-up records again, with the step window kept.
  static void reset_records() {
    const Widgets widgets = WIDGETS;
    RESET_RECORDS();
    WIDGETS = widgets;
  }

  // Writes the lines as the input file and opens it on the input channel.
  void open_input(const std::vector<std::string>& lines) {
    textio::close(UNIT::INPUT);
    write_lines(path_, lines);
    ASSERT_TRUE(textio::open(UNIT::INPUT, path_, textio::OpenMode::READ_ONLY));
  }

  // Runs a reader; the message the program ended with, or "" when it returned.
  static std::string ends_with(const std::function<void()>& reader) {
    try {
      reader();
    } catch (const ProgramEnded& e) {
      return e.message.empty() ? "(ended without a message)" : e.message;
    }
    return "";
  }

  // The texts of the boxes shown, blanks at the right trimmed.
  static std::vector<std::string> box_texts() {
    std::vector<std::string> out;
    for (const auto& b : platform::boxes()) {
      std::string t = b.text;
      while (!t.empty() && t.back() == ' ') t.pop_back();
      out.push_back(t);
    }
    return out;
  }

  StepAnswerer user_;
  std::string path_;
};

}  // namespace kalvoro::testing
