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

void READ_OLD_TARVEL_HEADER(int32&) { not_available("Old Tarvel"); }
void READ_OLD_TARVEL_REFLECTION(int32&) { not_available("Old Tarvel"); }
void READ_FEBO_HEADER(int32&) { not_available("Phillips Febo"); }
void READ_FEBO_REFLECTION(int32&) { not_available("Phillips Febo"); }
void READ_CAD4_HEADER(int32&) { not_available("Enraf CAD4"); }
void READ_CAD4_REFLECTION(int32&) { not_available("Enraf CAD4"); }

}  // namespace kalvoro
