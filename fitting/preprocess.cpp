// The preprocess run: a timer-driven pass over the work file that fills the
// reflection list with the fitted positions of the strong reflections.
#include "fitting/preprocess.h"

#include "data/work_file.h"
#include "fitting/autofit.h"
#include "fitting/fit_reflection.h"
#include "fitting/start_values.h"
#include "platform/kit.h"
#include "records/records.h"
#include "reports/log_reports.h"
#include "shell/fit_session.h"
#include "shell/program_end.h"
#include "shell/scan_plot.h"
#include "textio/channels.h"
#include "textio/format.h"

namespace kalvoro {

namespace {

constexpr int PREPROCESS_GROUP = 5;
constexpr int CONTROL_WINDOW = 1;
constexpr int THRESHOLD_FIELD = 2;
constexpr int32 CODE_GO = 53;
constexpr int32 CODE_QUIT = 54;
constexpr int MENU_GROUP = 3;  // the four menu titles are its entries 1 to 4
constexpr float LOWEST_THRESHOLD = 3.0f;
constexpr int32 TIMER_INTERVAL = 10;

// Browse-panel places (window group 1).
constexpr int EXIT_BUTTON = 1;
constexpr int START_BUTTON = 18;
constexpr int STOP_BUTTON = 19;
constexpr int RUN_WIDGETS[] = {5, 7, 9, 10, 13, 14, 15, 16, 17};

int32 browse(int j) { return WIDGETS.WIDGET_ID(1, j); }

void start_timer() { gmDefineTimerCallback(TIMER_INTERVAL, CALLBACK_CODES::TIMER); }
void stop_timer() { gmDefineTimerCallback(TIMER_INTERVAL, 0); }

void running_buttons(bool running) {
  const int32 idle = running ? GSTATUS_GREYED : GSTATUS_SELECTABLE;
  gmSetWidgetStatus(browse(EXIT_BUTTON), idle);
  gmSetWidgetStatus(browse(START_BUTTON), idle);
  gmSetWidgetStatus(browse(STOP_BUTTON), running ? GSTATUS_SELECTABLE : GSTATUS_GREYED);
}

// The damaged reflections of the run and the reflections it fitted.
UnreadReflections unread;
int32 fitted = 0;

void end_of_run() {
  END_FIT_SESSION();
  if (unread.count > 0) gmDisplayMessageBox("Kalvoro", unread.message(fitted), GICON_WARNING, GBUTTONS_OK);
  gmDisplayMessageBox("KALVORO", textio::fmt(textio::I{REFLECTION_LIST.NREF, 5}, " Reflections stored for fitting"),
                      GICON_INFORMATION, GBUTTONS_OK);
  SET_REFINE_MENU(1, 0);
  if (PROGRAM_STATE.LOG_OPEN == 1) {
    using namespace textio;
    write(UNIT::LOG, SLASH, SLASH, X{1}, std::string(60, '*'), SLASH, X{11},
          "SUMMARY OF REFLECTIONS FIT WITH PREPROCESS UTILITY");
    WRITE_FIT_SUMMARY(UNIT::LOG);
  }
}

// The master window closed while the command runs: asked first, as while
// no command runs; on Yes the command ends with end_command, then the program.
void close_asked(void (*end_command)()) {
  if (!EXIT_WANTED()) return;
  end_command();
  END_PROGRAM("", 0);
}

enum class Tick { GOES_ON, DATA_ENDED, LIST_FULL };

// One reflection: read, fitted, counted and, when strong enough, stored.
Tick fit_next(float threshold) {
  const std::int64_t before = textio::tell(PROGRAM_STATE.WORK_UNIT);
  int32 status = READ_STATUS::READ;
  READ_STD_REFLECTION(PROGRAM_STATE.WORK_UNIT, ACCESS_MODE::NEXT, 0, CURRENT_REFLECTION.HKL, status);
  if (status == READ_STATUS::END_OF_DATA) return Tick::DATA_ENDED;
  if (status != READ_STATUS::READ) {
    // A damaged reflection is passed over and reported at the end of the
    // run. A read that did not move on would fail again at every tick: that
    // ends the data.
    unread.note();
    return textio::tell(PROGRAM_STATE.WORK_UNIT) == before ? Tick::DATA_ENDED : Tick::GOES_ON;
  }
  fitted += 1;
  START_VALUES();
  READ_FIT_CONTROLS();
  int32 IERR = 0;
  FIT_REFLECTION(0, IERR);
  PLOT_SCAN();
  SHOW_FIT_RESULTS();
  Vec<int32, 11>& COUNT = FIT_COUNTERS.FIT_COUNT;
  if (CURRENT_REFLECTION.FLAGS(FIT_FLAGS::VERDICT) == FIT_FLAGS::REJECTED) {
    int32 k = REJECT_REASON::COUNT_INDEX(CURRENT_REFLECTION.FLAGS(FIT_FLAGS::REASON));
    if (k < 2 || k > 11) k = 11;
    COUNT(k) += 1;
    return Tick::GOES_ON;
  }
  COUNT(1) += 1;
  if (CURRENT_REFLECTION.STD_INDEX != 0 || !(RESULTS.FIT_I / RESULTS.FIT_SIGI > threshold)) return Tick::GOES_ON;
  ReflectionList& L = REFLECTION_LIST;
  if (L.NREF >= MAX_REFLECTIONS) return Tick::LIST_FULL;
  L.NREF += 1;
  const int n = L.NREF;
  for (int k = 1; k <= 3; ++k) L.HKLREF(n, k) = CURRENT_REFLECTION.HKL(k);
  L.ANGOBS(n, 1) = CURRENT_REFLECTION.ANGLES(1);
  L.ANGOBS(n, 2) = PROFILE_BLOCK.P(PARAMETER_INDEX::POSITION);
  L.ANGOBS(n, 3) = CURRENT_REFLECTION.ANGLES(3);
  L.ANGOBS(n, 4) = CURRENT_REFLECTION.ANGLES(4);
  L.ANGOBS(n, 5) = PROFILE_BLOCK.P(PARAMETER_INDEX::FWHM);
  L.ANGOBS(n, 6) = PROFILE_BLOCK.ESD(PARAMETER_INDEX::FWHM);
  return Tick::GOES_ON;
}

}  // namespace

void PREPROCESS_DIALOG() {
  if (!READY_TO_FIT()) return;
  CARRY_START_VALUES();
  SHOW_FIT_CONTROLS();
  START_VALUES();
  SHOW_FIT_CONTROLS();
  for (int j = 1; j <= 4; ++j) gmSetWidgetStatus(WIDGETS.WIDGET_ID(MENU_GROUP, j), GSTATUS_GREYED);
  const int32 window = WIDGETS.WIDGET_ID(PREPROCESS_GROUP, CONTROL_WINDOW);
  gmDrawWindow(window);
  for (;;) {
    const int32 code = gmAction();
    // Before "Go" no run has begun: nothing to end but the command.
    if (code == CALLBACK_CODES::WINDOW_CLOSED) close_asked(END_FIT_SESSION);
    if (code == CALLBACK_CODES::BROWSE_EXIT || code == CODE_QUIT) {
      gmRemoveWindow(window);
      END_FIT_SESSION();
      return;
    }
    if (code == CALLBACK_CODES::RESET_DEFAULTS) {
      RESET_PEAK_DEFAULTS();
    } else if (code >= CALLBACK_CODES::FIT_CONTROL_FIRST && code <= CALLBACK_CODES::FIT_CONTROL_LAST) {
      READ_FIT_CONTROLS();
      START_VALUES();
    } else if (code == CODE_GO) {
      PREPROCESS();
      return;
    }
  }
}

void PREPROCESS() {
  FIT_COUNTERS = FitCounters{};
  REFLECTION_LIST.NREF = 0;
  unread = UnreadReflections{};
  fitted = 0;
  PROGRAM_STATE.FIT_MODE = 2;
  PROGRAM_STATE.SKIP_WEAK = 1;
  CURRENT_REFLECTION.ISEQ = 0;
  int32 status = READ_STATUS::READ;
  FIND_DATA_LINE(PROGRAM_STATE.WORK_UNIT, status);
  float threshold = gmEnqValueSetting(WIDGETS.WIDGET_ID(PREPROCESS_GROUP, THRESHOLD_FIELD));
  if (!(threshold >= LOWEST_THRESHOLD)) threshold = LOWEST_THRESHOLD;
  gmRemoveWindow(WIDGETS.WIDGET_ID(PREPROCESS_GROUP, CONTROL_WINDOW));
  for (int j : RUN_WIDGETS) gmSetWidgetStatus(browse(j), GSTATUS_SELECTABLE);
  running_buttons(true);
  start_timer();

  for (;;) {
    const int32 code = gmAction();
    // A run is ended as its "Exit" ends it: the list kept, the summary in the log.
    if (code == CALLBACK_CODES::WINDOW_CLOSED) close_asked([] {
        stop_timer();
        end_of_run();
      });
    if (code == CALLBACK_CODES::BROWSE_STOP) {
      running_buttons(false);
      stop_timer();
    } else if (code == CALLBACK_CODES::BROWSE_START) {
      running_buttons(true);
      start_timer();
    } else if (code == CALLBACK_CODES::BROWSE_EXIT) {
      gmRemoveWindow(WIDGETS.WIDGET_ID(PREPROCESS_GROUP, CONTROL_WINDOW));
      end_of_run();
      return;
    } else if (code == CALLBACK_CODES::TIMER) {
      const Tick t = fit_next(threshold);
      if (t == Tick::DATA_ENDED) {
        stop_timer();
        gmSetWidgetStatus(browse(EXIT_BUTTON), GSTATUS_SELECTABLE);
        end_of_run();
        return;
      }
      if (t == Tick::LIST_FULL) {
        GUIERR("Kalvoro", "Too many reflections: Increase I/sig");
        stop_timer();
        gmSetWidgetStatus(browse(EXIT_BUTTON), GSTATUS_SELECTABLE);
        END_FIT_SESSION();
        return;
      }
    }
  }
}

}  // namespace kalvoro
