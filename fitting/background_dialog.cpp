// The "Fixed Background Options" dialogue: the background option and the
// coefficients of the exponential law or the number of end steps.
#include <cmath>
#include <string>

#include "fitting/background.h"
#include "platform/kit.h"

namespace kalvoro {

namespace {

// Places in WIDGET_ID(5, j). The toggle of option k is 62 + k and reports
// 562 + k.
constexpr int GROUP = 5;
constexpr int WINDOW = 60;
constexpr int OPTION_TOGGLE = 62;
constexpr int COEFF_A = 70;  // a, b, c at 70, 71, 72
constexpr int STEPS_FIELD = 73;
constexpr int LABEL = 74;
constexpr int QUIT = 78;
constexpr int SAVE_EXIT = 79;

constexpr int32 CODE_FIRST_OPTION = 562;
constexpr int32 CODE_LAST_OPTION = 565;
constexpr int32 CODE_QUIT = 578;
constexpr int32 CODE_SAVE_EXIT = 579;

int32 widget(int j) { return WIDGETS.WIDGET_ID(GROUP, j); }

bool known_option(int32 option) { return option >= BG_OPTION::NONE && option <= BG_OPTION::FROM_SCAN; }

}  // namespace

void SHOW_BACKGROUND_OPTIONS() {
  const BackgroundSettings& BS = BACKGROUND_SETTINGS;
  const Mat<float, 6, 3>& PKPAR = PROFILE_BLOCK.PKPAR;
  for (int k = 0; k < 3; ++k) gmSetValueSetting(widget(COEFF_A + k), PKPAR(1, 1 + k));
  gmSetValueSetting(widget(STEPS_FIELD), static_cast<float>(BS.NSTEP_BG));
  // An option outside the table (a parameter file's "BACKGR 5") is used as
  // "None", and shown so: not whatever option was chosen here before.
  gmSetToggleSwitch(widget(OPTION_TOGGLE + (known_option(BS.BG_OPTION) ? BS.BG_OPTION : BG_OPTION::NONE)), 1);

  int32 COEFFS = GSTATUS_OUT_OF_VIEW, STEPS = GSTATUS_OUT_OF_VIEW, HEADING = GSTATUS_OUT_OF_VIEW;
  if (BS.BG_OPTION == BG_OPTION::EXPONENTIAL) COEFFS = HEADING = GSTATUS_SELECTABLE;
  if (BS.BG_OPTION == BG_OPTION::FROM_SCAN) STEPS = HEADING = GSTATUS_SELECTABLE;
  for (int k = 0; k < 3; ++k) gmSetWidgetStatus(widget(COEFF_A + k), COEFFS);
  gmSetWidgetStatus(widget(STEPS_FIELD), STEPS);
  gmSetWidgetStatus(widget(LABEL), HEADING);
  gmDrawWindow(widget(WINDOW));
}

void READ_BACKGROUND_OPTIONS() {
  BackgroundSettings& BS = BACKGROUND_SETTINGS;
  for (int32 k = BG_OPTION::NONE; k <= BG_OPTION::FROM_SCAN; ++k)
    if (gmEnqToggleSwitch(widget(OPTION_TOGGLE + k)) == 1) BS.BG_OPTION = k;
  if (BS.BG_OPTION == BG_OPTION::EXPONENTIAL) {
    for (int k = 0; k < 3; ++k) PROFILE_BLOCK.PKPAR(1, 1 + k) = gmEnqValueSetting(widget(COEFF_A + k));
  } else if (BS.BG_OPTION == BG_OPTION::FROM_SCAN) {
    // The count is truncated to a whole number of steps; one that leaves no
    // step, or more than a scan can have, is refused.
    const float VALUE = gmEnqValueSetting(widget(STEPS_FIELD));
    if (VALUE >= 1.0f && VALUE < static_cast<float>(MAX_STEPS + 1)) {
      BS.NSTEP_BG = static_cast<int32>(VALUE);
    } else {
      const std::string TEXT = "nstep_bg must be 1 to " + std::to_string(MAX_STEPS) + ": kept at " +
                               std::to_string(BS.NSTEP_BG);
      gmDisplayMessageBox("Kalvoro", TEXT, GICON_INFORMATION, GBUTTONS_OK);
      gmSetValueSetting(widget(STEPS_FIELD), static_cast<float>(BS.NSTEP_BG));
    }
  }
}

void BACKGROUND_DIALOG() {
  gmSetWidgetStatus(widget(QUIT), GSTATUS_SELECTABLE);
  gmSetWidgetStatus(widget(SAVE_EXIT), GSTATUS_SELECTABLE);
  SHOW_BACKGROUND_OPTIONS();
  gmSetActiveWindow(widget(WINDOW));
  for (;;) {
    const int32 CODE = gmAction();
    if (CODE >= CODE_FIRST_OPTION && CODE <= CODE_LAST_OPTION) {
      BACKGROUND_SETTINGS.BG_OPTION = CODE - CODE_FIRST_OPTION;
      SHOW_BACKGROUND_OPTIONS();
    } else if (CODE == CODE_QUIT) {
      break;
    } else if (CODE == CODE_SAVE_EXIT) {
      READ_BACKGROUND_OPTIONS();
      break;
    }
  }
  gmRemoveWindow(widget(WINDOW));
  gmSetActiveWindow(WIDGETS.MASTER_WINDOW);
}

}  // namespace kalvoro
