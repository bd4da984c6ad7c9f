// The manual profile fit: the user walks through the work file with the
// browse panel and decides for each reflection.
//
// Built into the application library for the same reason as the automatic
// fit: it drives the master window, the scan plot and the output files.
#include "fitting/manual_fit.h"

#include <initializer_list>
#include <string>

#include "data/work_file.h"
#include "fitting/autofit.h"
#include "fitting/fit_reflection.h"
#include "fitting/start_values.h"
#include "output/integrated_file.h"
#include "output/output_records.h"
#include "output/std_export.h"
#include "platform/kit.h"
#include "records/records.h"
#include "shell/fit_session.h"
#include "shell/program_end.h"
#include "shell/scan_plot.h"

namespace kalvoro {

namespace {

// Browse-panel widgets of the master window: every one the command uses but
// "Accept" (11), "Reject" (12) and "Start" and "Stop" (18, 19), whose places
// they share.
constexpr int32 ACCEPT = 11, REJECT = 12, EXPORT = 20;
constexpr std::initializer_list<int32> PANEL = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17};

void set_status(int32 j, int32 status) { gmSetWidgetStatus(WIDGETS.WIDGET_ID(1, j), status); }

enum class Next { GO_ON, LEAVE };

// The end of the command after a read of the work file: at the end of the
// data (the reader has said "End of File"), or after a read error, when the
// reflection in memory may be part of the failed record.
Next end_after(int32 STATUS) {
  if (STATUS == READ_STATUS::READ_ERROR)
    gmDisplayMessageBox("Kalvoro", "Error reading the reflection work file: the command ends", GICON_INFORMATION,
                        GBUTTONS_OK);
  if (STATUS == READ_STATUS::END_OF_DATA || STATUS == READ_STATUS::READ_ERROR) {
    END_FIT_SESSION();
    return Next::LEAVE;
  }
  return Next::GO_ON;
}

// "Previous" (mode -1) or "Next" (mode 0): the reflection read is fitted at once.
Next step(int32 MODE) {
  int32 STATUS = 0;
  const Vec<int32, 3> NO_HKL;
  READ_STD_REFLECTION(PROGRAM_STATE.WORK_UNIT, MODE, 0, NO_HKL, STATUS);
  if (end_after(STATUS) == Next::LEAVE) return Next::LEAVE;
  START_VALUES();
  AUTOFIT_REFLECTION();
  return Next::GO_ON;
}

// Why a fit gave no intensity to write, or nullptr when it gave one: the
// least squares failed before it refined anything.
const char* no_intensity(const CurrentReflection& CR) {
  if (CR.FLAGS(FIT_FLAGS::VERDICT) != FIT_FLAGS::REJECTED) return nullptr;
  switch (CR.FLAGS(FIT_FLAGS::REASON)) {
    case REJECT_REASON::LSQ_ERROR: return "a least-squares error";
    case REJECT_REASON::NO_CONVERGENCE: return "no convergence";
    case REJECT_REASON::DATA_ERROR: return "a data error";
    default: return nullptr;
  }
}

// The user's verdict overrules the fit's: a fit rejected for a limit (or
// "intensity refined < 0") is written with its own refined intensity and
// esd, as accepted ("F"), its reason letter kept beside the "F" so that the
// record says what the fit decided; the Shelx file takes it as the accepted
// fit it now is. A fit that refined nothing is not written: false, after a
// box saying why, and the reflection stays on screen to be refitted.
bool accept() {
  CurrentReflection& CR = CURRENT_REFLECTION;
  if (const char* why = no_intensity(CR)) {
    GUIERR("Kalvoro",
           "Reflection " + std::to_string(CR.ISEQ) + " not written: its fit gave no intensity (" + why + ")");
    return false;
  }
  // The results of a rejection are the preset 0 and 1, but after a rejection
  // on Rwp, which kept the fit's own.
  if (CR.FLAGS(FIT_FLAGS::VERDICT) == FIT_FLAGS::REJECTED &&
      CR.FLAGS(FIT_FLAGS::REASON) != REJECT_REASON::RWP) {
    int32 IERR = 0;
    FILL_FIT_RESULTS(IERR);
  }
  CR.FLAGS(FIT_FLAGS::VERDICT) = FIT_FLAGS::ACCEPTED;
  if (WRITE_INTEGRATED_REFLECTION() == OUTPUT_WRITE::TOO_WIDE) REPORT_NOT_WRITTEN(1, CR.ISEQ);
  return true;
}

Next act(int32 CODE) {
  switch (CODE) {
    case GCODE_MASTER_CLOSED:
      // Asked first, as while no command runs; every accepted fit is in the
      // file already.
      if (!EXIT_WANTED()) return Next::GO_ON;
      END_FIT_SESSION();
      END_PROGRAM("", 0);
    case CALLBACK_CODES::BROWSE_EXIT: END_FIT_SESSION(); return Next::LEAVE;
    case CALLBACK_CODES::RESET_DEFAULTS: RESET_PEAK_DEFAULTS(); return Next::GO_ON;
    case CALLBACK_CODES::BROWSE_PREVIOUS: return step(ACCESS_MODE::PREVIOUS);
    case CALLBACK_CODES::BROWSE_ACCEPT:
      if (!accept()) return Next::GO_ON;
      COMMIT_OUTPUT_RECORDS();
      return step(ACCESS_MODE::NEXT);
    case CALLBACK_CODES::BROWSE_NEXT:
    case CALLBACK_CODES::BROWSE_REJECT: return step(ACCESS_MODE::NEXT);
    case CALLBACK_CODES::BROWSE_REFIT: AUTOFIT_REFLECTION(); return Next::GO_ON;
    case CALLBACK_CODES::BROWSE_HKL:
    case CALLBACK_CODES::BROWSE_ISEQ: return end_after(LOOK_UP_REFLECTION(CODE));
    case CALLBACK_CODES::BROWSE_EXPORT: EXPORT_PROFILE(); return Next::GO_ON;
    default: break;
  }
  if (CODE >= CALLBACK_CODES::FIT_CONTROL_FIRST && CODE <= CALLBACK_CODES::FIT_CONTROL_LAST) {
    READ_FIT_CONTROLS();
    START_VALUES();
  }
  return Next::GO_ON;
}

}  // namespace

void MANUAL_FIT() {
  if (!READY_TO_FIT()) return;
  PROGRAM_STATE.FIT_MODE = 2;
  CARRY_START_VALUES();
  SHOW_FIT_CONTROLS();
  START_VALUES();
  SHOW_FIT_CONTROLS();
  for (int32 j : PANEL) set_status(j, GSTATUS_SELECTABLE);
  if (PROGRAM_STATE.OUTPUT_OPEN == 1) {
    set_status(ACCEPT, GSTATUS_SELECTABLE);
    set_status(REJECT, GSTATUS_SELECTABLE);
  }
  set_status(EXPORT, GSTATUS_SELECTABLE);
  for (int32 j = 1; j <= 4; ++j) gmSetWidgetStatus(WIDGETS.WIDGET_ID(3, j), GSTATUS_GREYED);

  AUTOFIT_REFLECTION();
  for (;;) {
    PLOT_SCAN();
    SHOW_FIT_RESULTS();
    if (act(gmAction()) == Next::LEAVE) return;
  }
}

}  // namespace kalvoro
