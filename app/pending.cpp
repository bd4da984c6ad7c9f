// Stand-ins for routines that other work delivers: each says that its command
// is not available yet, and the windows are a reduced set until the full
// build of the user interface arrives. Each goes when its routine lands.
#include <cstdint>
#include <string>

#include "data/records.h"
#include "fitting/background.h"
#include "fitting/calc_fwhm.h"
#include "fitting/manual_fit.h"
#include "fitting/preprocess.h"
#include "fitting/start_values.h"
#include "geometry/calc_ub.h"
#include "geometry/delta_d.h"
#include "geometry/zref.h"
#include "output/cif.h"
#include "output/exp_file.h"
#include "output/integrated_file.h"
#include "output/log_header.h"
#include "output/std_export.h"
#include "platform/kit.h"

namespace kalvoro {

namespace {
void not_available(const char* what) {
  gmDisplayMessageBox("Kalvoro", std::string(what) + " is not available yet", GICON_INFORMATION, GBUTTONS_OK);
}
}  // namespace

void MANUAL_FIT() { not_available("Manual profile fit"); }
void PREPROCESS_DIALOG() { not_available("Preprocess"); }
void CALC_UB() { not_available("Calc UB"); }
void CALC_BACKGROUND() { not_available("Calc Background"); }
void CALC_FWHM() { not_available("Calc FWHM"); }
void ZREF() { not_available("Zref"); }
void DELTA_D() { not_available("Delta-d/d"); }
void BACKGROUND_DIALOG() { not_available("Backgrounds"); }
void OUTPUT_FORMAT_DIALOG() { not_available("Output format"); }
void WRITE_EXP_FILE() { not_available("Create Exp file"); }
void WRITE_CIF() { not_available("Create Cif"); }
void WRITE_STD_FILE() { not_available("Write Std datafile"); }
void START_LOG() { not_available("Open log file"); }
// The fitting dialogue's routines: without them a fit starts from the
// records as they stand and nothing is shown.
void SHOW_FIT_CONTROLS() {}
void READ_FIT_CONTROLS() {}
void START_VALUES() {}
void RESET_PEAK_DEFAULTS() {}
void SHOW_FIT_RESULTS() {}
void WRITE_INTEGRATED_REFLECTION() { not_available("Writing the integrated data file"); }

}  // namespace kalvoro
