// Stand-ins for routines that other work delivers: each says that its command
// is not available yet, and the windows are a reduced set until the full
// build of the user interface arrives. Each goes when its routine lands.
#include <cstdint>
#include <string>

#include "app/build_gui.h"
#include "app/fit_session.h"
#include "data/records.h"
#include "data/settings_dialogs.h"
#include "fitting/autofit.h"
#include "fitting/background.h"
#include "fitting/calc_fwhm.h"
#include "fitting/manual_fit.h"
#include "fitting/preprocess.h"
#include "geometry/calc_ub.h"
#include "geometry/delta_d.h"
#include "geometry/zref.h"
#include "output/cif.h"
#include "output/exp_file.h"
#include "output/integrated_file.h"
#include "output/log_header.h"
#include "output/std_export.h"
#include "platform/gino.h"
#include "platform/kit.h"

namespace kalvoro {

namespace {
void not_available(const char* what) {
  gmDisplayMessageBox("Kalvoro", std::string(what) + " is not available yet", GICON_INFORMATION, GBUTTONS_OK);
}
}  // namespace

void AUTOFIT() { not_available("Auto profile fit"); }
void MANUAL_FIT() { not_available("Manual profile fit"); }
void PREPROCESS_DIALOG() { not_available("Preprocess"); }
void CALC_UB() { not_available("Calc UB"); }
void CALC_BACKGROUND() { not_available("Calc Background"); }
void CALC_FWHM() { not_available("Calc FWHM"); }
void ZREF() { not_available("Zref"); }
void DELTA_D() { not_available("Delta-d/d"); }
void PEAK_DEFAULTS_DIALOG(std::int32_t& quit) {
  not_available("Pkvals");
  quit = 1;
}
void DIFFRACTOMETER_DIALOG() { not_available("Diffractometer"); }
void BACKGROUND_DIALOG() { not_available("Backgrounds"); }
void OUTPUT_FORMAT_DIALOG() { not_available("Output format"); }
void WRITE_EXP_FILE() { not_available("Create Exp file"); }
void WRITE_CIF() { not_available("Create Cif"); }
void WRITE_STD_FILE() { not_available("Write Std datafile"); }
void START_LOG() { not_available("Open log file"); }
void END_FIT_SESSION() {}
// Nothing to grey while the menus are the reduced set's.
void SET_REFINE_MENU(std::int32_t, std::int32_t) {}

// The windows that start-up, the data file and the small windows use, with the
// identifiers, labels and codes of the full build.
void BUILD_GUI() {
  Widgets& w = WIDGETS;
  GOPENGINO();
  GGUIWIN();
  gmInitializeMenu();
  gmDefineGuiGrid(32, 24);
  w.MASTER_WINDOW = gmCreateMasterWindow(5, 5, 20, 19, GWINDOW_MASTER, "KALVORO V3.5");
  w.GRAPHICS_FRAME = gmCreateGraphicsFrame(w.MASTER_WINDOW, 1, 4, 18, 12, 0.0f, 0.0f, 300.0f, 200.0f, 200);
  PLOT_WINDOW.MARGIN = 20.0f;
  PLOT_WINDOW.XMAX = 300.0f;
  PLOT_WINDOW.YMAX = 200.0f;
  gmCreateStatusBar(w.MASTER_WINDOW, "Kalvoro V3.5");
  w.WIDGET_ID(1, 1) = gmCreatePushButton(w.MASTER_WINDOW, 16, 0, 2, 1, "Exit", 101);
  gmCreateTextEntry(w.MASTER_WINDOW, 1, 17, 3, 1, "Data from", 9, GENTRY_DISPLAY_ONLY, 0, 7);
  w.WIDGET_ID(1, 40) = gmCreateTextEntry(w.MASTER_WINDOW, 4, 17, 6, 1, "", 30, GENTRY_DISPLAY_ONLY, 0, 2);
  w.WIDGET_ID(1, 41) = gmCreateTextEntry(w.MASTER_WINDOW, 2, 16, 14, 1, "", 60, GENTRY_DISPLAY_ONLY, 0, 2);
  w.WIDGET_ID(1, 42) = gmCreateTextEntry(w.MASTER_WINDOW, 11, 17, 2, 1, "Output:", 7, GENTRY_DISPLAY_ONLY, 0, 7);
  gmSetWidgetStatus(w.WIDGET_ID(1, 42), GSTATUS_OUT_OF_VIEW);
  w.WIDGET_ID(1, 43) = gmCreateTextEntry(w.MASTER_WINDOW, 13, 17, 6, 1, "", 30, GENTRY_DISPLAY_ONLY, 0, 2);
  w.WIDGET_ID(1, 44) = gmCreateTextEntry(w.MASTER_WINDOW, 11, 16, 2, 1, "Format:", 7, GENTRY_DISPLAY_ONLY, 0, 7);
  gmSetWidgetStatus(w.WIDGET_ID(1, 44), GSTATUS_OUT_OF_VIEW);
  w.WIDGET_ID(1, 45) = gmCreateTextEntry(w.MASTER_WINDOW, 13, 16, 6, 1, "", 30, GENTRY_DISPLAY_ONLY, 0, 2);

  struct Entry {
    const char* label;
    int j;
    int32 code;
  };
  struct Menu {
    const char* title;
    int j;
    std::initializer_list<Entry> entries;
  };
  const Menu menus[] = {
      {"File", 1, {{"Open data file", 11, 312}, {"Open parameter file", 12, 313}, {"Open output file", 13, 314},
                   {"Open log file", 14, 315}, {"Create Exp file", 17, 317}, {"Create Cif", 18, 318},
                   {"Write Std datafile", 19, 319}, {"Exit", 16, 316}}},
      {"Integrate", 2, {{"Manual profile fit", 21, 321}, {"Auto profile fit", 22, 322}}},
      {"Utilities", 3, {{"Preprocess", 31, 331}, {"Zref", 35, 335}, {"Calc UB", 32, 332},
                        {"Calc Background", 33, 333}, {"Calc FWHM", 34, 334}, {"Delta-d/d", 36, 336}}},
      {"Parameters", 4, {{"Pkvals", 41, 341}, {"Diffractometer", 42, 342}, {"Backgrounds", 43, 343},
                         {"Output format", 44, 344}}},
  };
  const int32 bar = gmCreateMenuBar(w.MASTER_WINDOW);
  for (const Menu& m : menus) w.WIDGET_ID(3, m.j) = gmCreateMenuEntry(bar, m.title, m.j == 1 ? 'F' : '\0', 0);
  for (const Menu& m : menus) {
    const int32 pulldown = GMCREATEPULLDOWNMENU(w.WIDGET_ID(3, m.j));
    w.WIDGET_ID(3, 10 * m.j) = pulldown;
    for (const Entry& e : m.entries) w.WIDGET_ID(3, e.j) = gmCreateMenuEntry(pulldown, e.label, '\0', e.code);
  }

  const int32 format = gmCreateComplexDialogueBox(w.MASTER_WINDOW, 10, 12, 10, 11, GWINDOW_DIALOGUE,
                                                  "Input Data file Format");
  w.WIDGET_ID(4, 1) = format;
  w.WIDGET_ID(4, 2) = gmCreateRadioBox(format, 1, 2, 7, 3);
  const Entry toggles[] = {{"Xcalibur", 3, 6},   {"Old Tarvel", 4, 5}, {"Enraf CAD4", 5, 4}, {"Xscans", 6, 3},
                           {"Stoe", 8, 2},       {"Phillips Febo", 9, 1}, {"Standard", 10, 0}};
  for (const Entry& t : toggles)
    w.WIDGET_ID(4, t.j) = gmCreateToggleButton(w.WIDGET_ID(4, 2), 1, t.code, 6, 1, t.label, t.j == 3 ? 1 : 0);
  w.WIDGET_ID(4, 7) = gmCreatePushButton(format, 4, 1, 2, 1, "OK", 470);

  const int32 working = gmCreateComplexDialogueBox(w.MASTER_WINDOW, 10, 10, 10, 2, GWINDOW_DIALOGUE, "Kalvoro");
  w.WIDGET_ID(6, 60) = working;
  gmCreateTextEntry(working, 1, 1, 8, 1, "Working; Please wait...", 23, GENTRY_DISPLAY_ONLY, 0, 7);

  const int32 step = gmCreateComplexDialogueBox(w.MASTER_WINDOW, 10, 10, 10, 2, GWINDOW_DIALOGUE, "Kalvoro");
  w.WIDGET_ID(6, 70) = step;
  gmCreateTextEntry(step, 1, 1, 6, 1, "Input omega step size:", 22, GENTRY_DISPLAY_ONLY, 0, 7);
  w.WIDGET_ID(6, 71) = gmCreateValueEntry(step, 7, 1, 2, 1, 0.02f, 6, 4, GENTRY_EDITABLE);
  w.WIDGET_ID(6, 72) = gmCreatePushButton(step, 4, 0, 2, 1, "Ok", 672);

  const int32 missing = gmCreateComplexDialogueBox(w.MASTER_WINDOW, 10, 12, 10, 6, GWINDOW_DIALOGUE, "KALVORO");
  w.WIDGET_ID(8, 10) = missing;
  gmCreateTextEntry(missing, 0, 4, 10, 1, "No parameter file has been opened.", 34, GENTRY_DISPLAY_ONLY, 0, 2, 0);
  gmCreateTextEntry(missing, 0, 3, 10, 1, "Select action!", 14, GENTRY_DISPLAY_ONLY, 0, 2, 0);
  w.WIDGET_ID(8, 11) = gmCreatePushButton(missing, 1, 1, 3, 1, "Open File", 811);
  w.WIDGET_ID(8, 12) = gmCreatePushButton(missing, 7, 1, 2, 1, "Exit", 812);
  PROGRAM_STATE.NBROWSE = 20;
  gmManage();
}

}  // namespace kalvoro
