// The defaults file (being built).
#include "data/defaults_file.h"

namespace kalvoro {

void READ_DEFAULTS() {}
void WRITE_DEFAULTS() {}

}  // namespace kalvoro
