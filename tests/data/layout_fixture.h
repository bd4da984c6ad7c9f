// The fixture of the layout-reader tests: fresh records, the input file of
// the test's own open on the input channel, a user who answers the omega step
// question, and the program end caught.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "data/cad4_febo_tarvel.h"
#include "platform/backend.h"
#include "platform/kit.h"
#include "platform/model.h"
#include "records/records.h"
#include "shell/program_end.h"
#include "support/files.h"
#include "textio/channels.h"

namespace kalvoro::testing {

// Answers the step question with a fixed step and notes where the input file
// stood when it was asked.
class StepAnswerer : public platform::Backend {
 public:
  float step = 0.02f;
  int asked = 0;
  std::int64_t input_position_when_asked = -1;

  void wait_for_event() override {
    ++asked;
    input_position_when_asked = textio::is_open(UNIT::INPUT) ? textio::tell(UNIT::INPUT) : -1;
    platform::type_value(WIDGETS.WIDGET_ID(6, 71), step, false);
    platform::press(ok_button);
  }
  int32 message_box(const platform::BoxRequest&) override { return GANSWER_OK; }
  bool open_file(OpenFileName&) override { return false; }
  std::string browse(const platform::BrowseRequest&) override { return ""; }

  int32 ok_button = 0;
};

// The lines of the parts one after the other.
inline std::vector<std::string> cat(const std::vector<std::vector<std::string>>& parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    RESET_CAD4_HEADER();
    RESET_OLD_TARVEL_REFERENCE();
    platform::set_backend(nullptr);
    platform::reset();
    platform::clear_boxes();
    build_step_window();
    path_ = own_path(".dat");
  }
  // The step window as the program builds it (group 6, widgets 70 and 71),
  // afresh: the program end closes the kit.
  void build_step_window() {
    platform::set_backend(nullptr);
    platform::reset();
    gmInitializeMenu();
    const int32 master = gmCreateMasterWindow(5, 5, 20, 19, GWINDOW_MASTER, "KALVORO V3.5");
    const int32 window = gmCreateComplexDialogueBox(master, 10, 10, 8, 3, GWINDOW_DIALOGUE, "Kalvoro");
    WIDGETS.MASTER_WINDOW = master;
    WIDGETS.WIDGET_ID(6, 70) = window;
    WIDGETS.WIDGET_ID(6, 71) = gmCreateValueEntry(window, 5, 1, 2, 1, 0.0f, 7, 4, GENTRY_EDITABLE, 0);
    user_.ok_button = gmCreatePushButton(window, 3, 0, 2, 1, "Ok", 672);
    platform::set_backend(&user_);
  }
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
