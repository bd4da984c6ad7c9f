// Temporary stand-ins for routines other branches build; each goes when its
// own lands.
#include <string>

#include "app/file_dialogs.h"
#include "fitting/start_values.h"
#include "output/integrated_file.h"
#include "platform/kit.h"

namespace kalvoro {

namespace {
void not_yet(const char* what) {
  gmDisplayMessageBox("Kalvoro", std::string(what) + " is not available yet", 3, 0);
}
}  // namespace

void SHOW_FIT_CONTROLS() {}
void READ_FIT_CONTROLS() {}
void START_VALUES() {}
void RESET_PEAK_DEFAULTS() {}
void SHOW_FIT_RESULTS() {}
void WRITE_INTEGRATED_REFLECTION() { not_yet("Writing the integrated data file"); }
void OPEN_OUTPUT_FILE() { not_yet("Opening an output file"); }

}  // namespace kalvoro
