// The "Output Format" dialogue: which of the three record formats the
// integrated data file gets.
#include "output/integrated_file.h"
#include "platform/kit.h"
#include "records/records.h"

namespace kalvoro {

namespace {

// Places of the dialogue's widgets in WIDGET_ID(5, j); the toggle of format
// code f is 593 + f, its callback code 593 + f as well.
constexpr int GROUP = 5;
constexpr int WINDOW = 90;
constexpr int QUIT = 92;
constexpr int SAVE_EXIT = 93;
constexpr int TOGGLE_BASE = 93;

constexpr int32 CODE_QUIT = 592;
constexpr int32 CODE_SAVE_EXIT = 593;

int32 widget(int j) { return WIDGETS.WIDGET_ID(GROUP, j); }

}  // namespace

void OUTPUT_FORMAT_DIALOG() {
  ProgramState& PS = PROGRAM_STATE;
  // The opening of a file clears the format before it asks. An open file
  // that holds records keeps their layout; an empty one takes the new format.
  const bool OPENING = PS.OUTPUT_FORMAT == 0;
  const bool LAYOUT_FIXED = !OPENING && INTEGRATED_FILE_HOLDS_RECORDS();

  gmSetWidgetStatus(widget(QUIT), GSTATUS_SELECTABLE);
  gmSetWidgetStatus(widget(SAVE_EXIT), GSTATUS_SELECTABLE);
  if (PS.OUTPUT_FORMAT >= OUTPUT_FORMAT::RFINE && PS.OUTPUT_FORMAT <= OUTPUT_FORMAT::SHELX_HKL)
    gmSetToggleSwitch(widget(TOGGLE_BASE + PS.OUTPUT_FORMAT), 1);
  gmDrawWindow(widget(WINDOW));
  gmSetActiveWindow(widget(WINDOW));

  int32 CHOSEN = PS.OUTPUT_FORMAT;
  for (;;) {
    const int32 CODE = gmAction();
    if (CODE == CODE_QUIT) break;
    if (CODE == CODE_SAVE_EXIT) {
      for (int32 f = OUTPUT_FORMAT::RFINE; f <= OUTPUT_FORMAT::SHELX_HKL; ++f)
        if (gmEnqToggleSwitch(widget(TOGGLE_BASE + f)) == 1) CHOSEN = f;
      break;
    }
    gmDrawWindow(widget(WINDOW));
  }
  gmRemoveWindow(widget(WINDOW));
  gmSetActiveWindow(WIDGETS.MASTER_WINDOW);

  if (LAYOUT_FIXED && CHOSEN != PS.OUTPUT_FORMAT) {
    // One file holds one record layout. The toggles keep the new choice, so
    // the dialogue of the next opening offers it.
    gmDisplayMessageBox("Kalvoro", "Output file already open: the new format applies to the next file opened",
                        GICON_INFORMATION, GBUTTONS_OK);
    PS.NEXT_OUTPUT_FORMAT = CHOSEN;
  } else {
    PS.OUTPUT_FORMAT = CHOSEN;
    PS.NEXT_OUTPUT_FORMAT = 0;
    // An empty file open now takes the format: its information line says which.
    if (!OPENING && PS.OUTPUT_OPEN == 1 && CHOSEN != 0) SHOW_OUTPUT_FORMAT();
  }
  if (CHOSEN == OUTPUT_FORMAT::SHELX_HKL && ORIENTATION.UB_FLAG == 0)
    gmDisplayMessageBox("Kalvoro", "Warning: Refine UB to obtain direction cosines for SHELX output",
                        GICON_INFORMATION, GBUTTONS_OK);
}

}  // namespace kalvoro
