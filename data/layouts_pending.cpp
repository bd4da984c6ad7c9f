// Layouts whose readers are not part of this build yet: choosing one ends the
// run with a message that says so, before anything is converted.
#include "app/program_end.h"
#include "data/layout_readers.h"

namespace kalvoro {

namespace {
[[noreturn]] void not_available(const char* layout) {
  END_PROGRAM(std::string(layout) + " layout is not available yet");
}
}  // namespace

void READ_XCALIBUR_HEADER(int32&) { not_available("Xcalibur"); }
void READ_XCALIBUR_REFLECTION(int32&) { not_available("Xcalibur"); }
void READ_XSCANS_HEADER(int32&) { not_available("Xscans"); }
void READ_XSCANS_REFLECTION(int32&) { not_available("Xscans"); }
void READ_STOE_HEADER(int32&) { not_available("Stoe"); }
void READ_STOE_REFLECTION(int32&) { not_available("Stoe"); }

}  // namespace kalvoro
