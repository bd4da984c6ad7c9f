// Stand-ins for routines that other work delivers: each says that its command
// is not available yet, and the windows are a reduced set until the full
// build of the user interface arrives. Each goes when its routine lands.
#include <cstdint>
#include <string>

#include "app/scan_plot.h"
#include "data/records.h"
#include "data/settings_dialogs.h"
#include "fitting/autofit.h"
#include "fitting/background.h"
#include "fitting/manual_fit.h"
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
void PEAK_DEFAULTS_DIALOG(std::int32_t& quit) {
  not_available("Pkvals");
  quit = 1;
}
void DIFFRACTOMETER_DIALOG() { not_available("Diffractometer"); }
void WRITE_EXP_FILE() { not_available("Create Exp file"); }
void WRITE_STD_FILE() { not_available("Write Std datafile"); }
void START_LOG() { not_available("Open log file"); }

// What the scan plot's routine does, so that plots drawn after it land in the frame.
void CLEAR_PLOT() {
  FRAACT(WIDGETS.GRAPHICS_FRAME);
  FRACLE(WIDGETS.GRAPHICS_FRAME);
  FRAENQ(WIDGETS.GRAPHICS_FRAME, PLOT_WINDOW.XMIN, PLOT_WINDOW.YMIN, PLOT_WINDOW.XMAX, PLOT_WINDOW.YMAX);
}

// Until the scan plot lands, a fit is shown in the fitting dialogue only.
void PLOT_SCAN() {}

}  // namespace kalvoro
