// Stand-ins for routines that other work delivers: each says that its command
// is not available yet. Each goes when its routine lands.
#include <string>

#include "fitting/preprocess.h"
#include "platform/kit.h"

namespace kalvoro {

namespace {
void not_available(const char* what) {
  gmDisplayMessageBox("Kalvoro", std::string(what) + " is not available yet", GICON_INFORMATION, GBUTTONS_OK);
}
}  // namespace

void PREPROCESS_DIALOG() { not_available("Preprocess"); }

}  // namespace kalvoro
