// Stand-ins for routines that other work delivers: each says that its command
// is not available yet. Each goes when its routine lands.
#include <string>

#include "fitting/manual_fit.h"
#include "fitting/preprocess.h"
#include "output/exp_file.h"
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
void WRITE_EXP_FILE() { not_available("Create Exp file"); }
void WRITE_STD_FILE() { not_available("Write Std datafile"); }
void START_LOG() { not_available("Open log file"); }

}  // namespace kalvoro
