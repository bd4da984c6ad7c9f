// The automatic profile fit.
//
// Built into the application library: it drives the master window, the scan
// plot and the integrated data file, which all sit above the fitting.
#include "fitting/autofit.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "data/settings_dialogs.h"
#include "data/work_file.h"
#include "file_dialogs/file_dialogs.h"
#include "fitting/fit_reflection.h"
#include "fitting/start_values.h"
#include "geometry/angles.h"
#include "output/integrated_file.h"
#include "output/output_records.h"
#include "platform/kit.h"
#include "records/records.h"
#include "reports/log_reports.h"
#include "shell/fit_session.h"
#include "shell/program_end.h"
#include "shell/scan_plot.h"
#include "textio/channels.h"
#include "textio/format.h"
#include "textio/list_read.h"

namespace kalvoro {

namespace {

constexpr int32 TIMER_TICK = CALLBACK_CODES::TIMER;
constexpr int32 TIMER_INTERVAL = 50;  // the kit's units
constexpr int HKL_TEXT_LENGTH = 20;

// Browse-panel widgets of the master window.
int32 BROWSE(int32 j) { return WIDGETS.WIDGET_ID(1, j); }
constexpr int32 B_EXIT = 1, B_HKL = 5, B_HKL_GO = 6, B_ISEQ = 7, B_ISEQ_GO = 8, B_HKL_LABEL = 9,
                B_ISEQ_LABEL = 10, B_START = 18, B_STOP = 19;

// The first-pass class (1 accepted, 2 to 11 the reject reasons) and the
// second pass of the last fit.
struct FitOutcome {
  int32 CLASS = 1;
  bool PASS2_TRIED = false;
  bool PASS2_OK = false;
};
FitOutcome last_fit;

// The measurements the run has written (where each stands in the work file,
// its ISEQ and standard index: a data file of two runs joined holds each
// number twice), each with the fit that stands for it: a measurement written
// again (after "Stop" and "Start", or by a second run) counts once, by its
// latest result.
using Measurement = std::tuple<std::int64_t, int32, int32>;
std::map<Measurement, std::pair<FitOutcome, OUTPUT_WRITE>> run_results;

void write_reflection() {
  const OUTPUT_WRITE W = WRITE_INTEGRATED_REFLECTION();
  const CurrentReflection& CR = CURRENT_REFLECTION;
  run_results[{CURRENT_REFLECTION_PLACE(), CR.ISEQ, CR.STD_INDEX}] = {last_fit, W};
}

// The counters of the run from its measurements, each counted once.
void count_run() {
  // The files the run wrote to were noted by the writer as it wrote.
  std::vector<WrittenFile> files = std::move(FIT_COUNTERS.WRITTEN_TO);
  FIT_COUNTERS = FitCounters{};
  FitCounters& FC = FIT_COUNTERS;
  FC.WRITTEN_TO = std::move(files);
  for (const auto& entry : run_results) {
    const FitOutcome& F = entry.second.first;
    FC.FIT_COUNT(F.CLASS) += 1;
    if (F.PASS2_TRIED) FC.PASS2_TRIED += 1;
    if (F.PASS2_OK) FC.PASS2_OK += 1;
    if (entry.second.second == OUTPUT_WRITE::LEFT_OUT) FC.SHELX_LEFT_OUT += 1;
    if (entry.second.second == OUTPUT_WRITE::TOO_WIDE) FC.NOT_WRITTEN += 1;
  }
}

// One box for every reflection the command left out of the file as too
// wide, when it ends: a box per reflection would stop a long run at each.
void report_not_written() {
  for (const auto& entry : run_results)
    if (entry.second.second == OUTPUT_WRITE::TOO_WIDE) {
      REPORT_NOT_WRITTEN(FIT_COUNTERS.NOT_WRITTEN, std::get<1>(entry.first));
      return;
    }
}

// The omega the orientation matrix predicts for the current reflection, with
// the omega shift of the crystal offsets.
float omega_from_ub() {
  const CurrentReflection& CR = CURRENT_REFLECTION;
  float OMEGA = 0.0f;
  OMEGA_FROM_UB(CR.ANGLES, CR.HKL, OMEGA);
  Vec<float, 3> S;
  OFFSET_SHIFTS(CR.ANGLES, S);
  return OMEGA + S(2);
}

void set_status(std::initializer_list<int32> browse, int32 status) {
  for (int32 j : browse) gmSetWidgetStatus(BROWSE(j), status);
}

void start_timer() { gmDefineTimerCallback(TIMER_INTERVAL, TIMER_TICK); }
void stop_timer() { gmDefineTimerCallback(TIMER_INTERVAL, 0); }

// The summary of the run, when a log is open.
void write_log_summary() {
  if (PROGRAM_STATE.LOG_OPEN != 1) return;
  textio::write(UNIT::LOG, textio::SLASH, textio::SLASH, textio::X{1}, std::string(60, '*'), textio::SLASH,
                textio::X{11}, "SUMMARY OF REFLECTIONS FIT WITH AUTOFIT UTILITY");
  WRITE_FIT_SUMMARY(UNIT::LOG);
}

// The end of the run: at the end of the work file, or after a read error.
void end_of_run() {
  count_run();
  stop_timer();
  COMMIT_OUTPUT_RECORDS();
  gmSetWidgetStatus(BROWSE(B_EXIT), GSTATUS_SELECTABLE);
  END_FIT_SESSION();
  report_not_written();
  write_log_summary();
}

// A read of the work file that went wrong: the reflection in memory may be
// part of the failed record, so nothing is fitted or written from it.
void read_error_ends_run() {
  gmDisplayMessageBox("Kalvoro", "Error reading the reflection work file: the run ends", GICON_INFORMATION,
                      GBUTTONS_OK);
  end_of_run();
}

enum class Next { GO_ON, LEAVE };

// A look-up by indices (106) or sequence number (108) while waiting; the end
// of the work file or a read error ends the run.
Next look_up(int32 CODE) {
  const int32 STATUS = LOOK_UP_REFLECTION(CODE);
  if (STATUS == READ_STATUS::END_OF_DATA) {
    end_of_run();
    return Next::LEAVE;
  }
  if (STATUS == READ_STATUS::READ_ERROR) {
    read_error_ends_run();
    return Next::LEAVE;
  }
  return Next::GO_ON;
}

}  // namespace

int32 LOOK_UP_REFLECTION(int32 CODE) {
  CurrentReflection& CR = CURRENT_REFLECTION;
  const int32 PREVIOUS = CR.ISEQ;
  int32 STATUS = 0;
  Vec<int32, 3> HKL;
  if (CODE == CALLBACK_CODES::BROWSE_HKL) {
    std::string text = gmEnqTextSetting(BROWSE(B_HKL));
    if (text.size() > HKL_TEXT_LENGTH) text.resize(HKL_TEXT_LENGTH);
    int32 H = 0, K = 0, L = 0;
    textio::ListRead r(text);
    r >> H >> K >> L;
    if (!r.ok()) return READ_STATUS::READ;
    HKL = Vec<int32, 3>{{H, K, L}};
    READ_STD_REFLECTION(PROGRAM_STATE.WORK_UNIT, ACCESS_MODE::BY_HKL, 0, HKL, STATUS);
  } else {
    const float VALUE = gmEnqValueSetting(BROWSE(B_ISEQ));
    // A key beyond every integer finds nothing, as a sequence number never matches it.
    const int32 KEY = std::isfinite(VALUE) && std::fabs(VALUE) < 2.0e9f ? static_cast<int32>(VALUE) : -1;
    READ_STD_REFLECTION(PROGRAM_STATE.WORK_UNIT, ACCESS_MODE::BY_ISEQ, KEY, HKL, STATUS);
  }
  if (STATUS == READ_STATUS::SKIPPED) {
    STATUS = 0;
    READ_STD_REFLECTION(PROGRAM_STATE.WORK_UNIT, ACCESS_MODE::BY_ISEQ, PREVIOUS, HKL, STATUS);
    // Not found again (it cannot have gone): nothing is loaded, nothing refitted.
    if (STATUS == READ_STATUS::SKIPPED) return READ_STATUS::READ;
  }
  if (STATUS != READ_STATUS::READ) return STATUS;
  START_VALUES();
  AUTOFIT_REFLECTION();
  return READ_STATUS::READ;
}

void AUTOFIT_REFLECTION() {
  CurrentReflection& CR = CURRENT_REFLECTION;
  ProfileBlock& PB = PROFILE_BLOCK;
  FitCounters& FC = FIT_COUNTERS;
  const bool SECOND_PASS_POSSIBLE = PB.RFLAG(4) + PB.DFLAG(4) + ORIENTATION.UB_FLAG == 3;
  int32 IERR = 0;
  READ_FIT_CONTROLS();
  FIT_REFLECTION(0, IERR);
  CR.FLAGS(FIT_FLAGS::PASS) = '1';
  last_fit = FitOutcome{};
  if (CR.FLAGS(FIT_FLAGS::VERDICT) != FIT_FLAGS::REJECTED) {
    FC.FIT_COUNT(1) += 1;
    return;
  }
  int32 K = 11;
  for (int k = 2; k <= 10; ++k)
    if (FC.REASON_LETTERS(k) == CR.FLAGS(FIT_FLAGS::REASON)) {
      K = k;
      break;
    }
  FC.FIT_COUNT(K) += 1;
  last_fit.CLASS = K;
  if (!SECOND_PASS_POSSIBLE) return;
  FC.PASS2_TRIED += 1;
  last_fit.PASS2_TRIED = true;
  READ_FIT_CONTROLS();
  PB.P(4) = omega_from_ub();
  FIT_REFLECTION(1, IERR);
  CR.FLAGS(FIT_FLAGS::PASS) = '2';
  if (CR.FLAGS(FIT_FLAGS::VERDICT) != FIT_FLAGS::REJECTED) {
    FC.PASS2_OK += 1;
    last_fit.PASS2_OK = true;
  }
}

bool READY_TO_FIT() {
  if (ENSURE_CURRENT_REFLECTION(PROGRAM_STATE.WORK_UNIT)) return true;
  gmDisplayMessageBox("Kalvoro", "No reflection is loaded: there is nothing to fit", GICON_INFORMATION, GBUTTONS_OK);
  return false;
}

void AUTOFIT() {
  if (!READY_TO_FIT()) return;
  while (PROGRAM_STATE.OUTPUT_OPEN == 0) {
    const int32 ANSWER = gmDisplayMessageBox("KALVORO", "No output datafile is open. Do you want to open a file?",
                                             GICON_WARNING, GBUTTONS_YES_NO_CANCEL);
    if (ANSWER == GANSWER_YES) {
      OPEN_OUTPUT_FILE();
    } else if (ANSWER == GANSWER_CANCEL) {
      return;
    } else {
      break;
    }
  }
  FIT_COUNTERS = FitCounters{};
  run_results.clear();
  PROGRAM_STATE.FIT_MODE = 2;

  int32 QUIT = 0;
  PEAK_DEFAULTS_DIALOG(QUIT);
  if (QUIT == 1) return;

  CARRY_START_VALUES();
  SHOW_FIT_CONTROLS();
  START_VALUES();
  SHOW_FIT_CONTROLS();
  set_status({B_HKL, B_HKL_GO, B_ISEQ_GO, B_HKL_LABEL, B_ISEQ_LABEL, B_ISEQ, 13, 14, 15, 16, 17, B_START},
             GSTATUS_SELECTABLE);
  gmSetWidgetStatus(BROWSE(B_STOP), GSTATUS_GREYED);
  for (int j = 1; j <= 4; ++j) gmSetWidgetStatus(WIDGETS.WIDGET_ID(3, j), GSTATUS_GREYED);

  bool RUNNING = false;
  for (;;) {
    const int32 CODE = gmAction();
    if (CODE == GCODE_MASTER_CLOSED && EXIT_WANTED()) {
      // What the run wrote is summed up in the log before the program ends.
      if (run_results.empty()) {
        END_FIT_SESSION();
      } else {
        end_of_run();
      }
      END_PROGRAM("", 0);
    }
    if (CODE == CALLBACK_CODES::BROWSE_EXIT) {
      if (!run_results.empty()) count_run();
      COMMIT_OUTPUT_RECORDS();
      END_FIT_SESSION();
      report_not_written();
      return;
    }
    if (CODE == CALLBACK_CODES::RESET_DEFAULTS) {
      RESET_PEAK_DEFAULTS();
    } else if (CODE >= CALLBACK_CODES::FIT_CONTROL_FIRST && CODE <= CALLBACK_CODES::FIT_CONTROL_LAST) {
      READ_FIT_CONTROLS();
      START_VALUES();
    } else if (CODE == CALLBACK_CODES::BROWSE_STOP) {
      set_status({B_EXIT, B_HKL_GO, B_ISEQ_GO, B_START}, GSTATUS_SELECTABLE);
      gmSetWidgetStatus(BROWSE(B_STOP), GSTATUS_GREYED);
      stop_timer();
      RUNNING = false;
      COMMIT_OUTPUT_RECORDS();
    } else if (CODE == CALLBACK_CODES::BROWSE_START) {
      set_status({B_EXIT, B_HKL_GO, B_ISEQ_GO, B_START}, GSTATUS_GREYED);
      gmSetWidgetStatus(BROWSE(B_STOP), GSTATUS_SELECTABLE);
      start_timer();
      RUNNING = true;
      READ_FIT_CONTROLS();
      AUTOFIT_REFLECTION();
      write_reflection();
    } else if (CODE == CALLBACK_CODES::BROWSE_HKL || CODE == CALLBACK_CODES::BROWSE_ISEQ) {
      // While the timer runs a look-up would move the read position under
      // the run and skip or repeat reflections in the output file.
      if (!RUNNING && look_up(CODE) == Next::LEAVE) return;
    } else if (CODE == TIMER_TICK && RUNNING) {
      int32 STATUS = 0;
      const Vec<int32, 3> NO_HKL;
      READ_STD_REFLECTION(PROGRAM_STATE.WORK_UNIT, ACCESS_MODE::NEXT, 0, NO_HKL, STATUS);
      if (STATUS == READ_STATUS::END_OF_DATA) {
        end_of_run();
        return;
      }
      if (STATUS == READ_STATUS::READ_ERROR) {
        read_error_ends_run();
        return;
      }
      START_VALUES();
      AUTOFIT_REFLECTION();
      write_reflection();
    }
    PLOT_SCAN();
    SHOW_FIT_RESULTS();
  }
}

}  // namespace kalvoro
