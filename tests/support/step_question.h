// The omega step question as the program builds it (group 6: window 70, value
// field 71) with a user who answers it, for the layout readers that ask it:
// their tests and their fuzz targets, so no GoogleTest here.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/cad4_febo_tarvel.h"
#include "platform/backend.h"
#include "platform/kit.h"
#include "platform/model.h"
#include "records/records.h"
#include "textio/channels.h"

namespace kalvoro::testing {

// Types a fixed step into the step question and presses its OK; answers
// every box with OK; cancels every file dialogue. Notes how often it was
// asked and where the input file stood when it was asked last.
class StepAnswerer : public platform::Backend {
 public:
  float step = 0.02f;
  int asked = 0;
  // More questions than this (0: no bound) abort the run: a reader that asks
  // again and again would hang a fuzz target.
  int most = 0;
  std::int64_t input_position_when_asked = -1;
  int32 ok_button = 0;

  void wait_for_event() override {
    if (++asked > most && most > 0) std::abort();
    input_position_when_asked = textio::is_open(UNIT::INPUT) ? textio::tell(UNIT::INPUT) : -1;
    platform::type_value(WIDGETS.WIDGET_ID(6, 71), step, false);
    platform::press(ok_button);
  }
  int32 message_box(const platform::BoxRequest&) override { return GANSWER_OK; }
  bool open_file(OpenFileName&) override { return false; }
  std::string browse(const platform::BrowseRequest&) override { return ""; }
};

// Start-up records, the readers' own included, and an empty kit without boxes.
inline void fresh_layout_records() {
  RESET_RECORDS();
  RESET_CAD4_HEADER();
  RESET_OLD_TARVEL_REFERENCE();
  platform::set_backend(nullptr);
  platform::reset();
  platform::clear_boxes();
}

// The step window as the program builds it, afresh (the program end closes
// the kit), with user in place to answer it.
inline void build_step_window(StepAnswerer& user) {
  platform::set_backend(nullptr);
  platform::reset();
  gmInitializeMenu();
  const int32 master = gmCreateMasterWindow(5, 5, 20, 19, GWINDOW_MASTER, "KALVORO V3.5");
  const int32 window = gmCreateComplexDialogueBox(master, 10, 10, 8, 3, GWINDOW_DIALOGUE, "Kalvoro");
  WIDGETS.MASTER_WINDOW = master;
  WIDGETS.WIDGET_ID(6, 70) = window;
  WIDGETS.WIDGET_ID(6, 71) = gmCreateValueEntry(window, 5, 1, 2, 1, 0.0f, 7, 4, GENTRY_EDITABLE, 0);
  user.ok_button = gmCreatePushButton(window, 3, 0, 2, 1, "Ok", 672);
  platform::set_backend(&user);
}

}  // namespace kalvoro::testing
