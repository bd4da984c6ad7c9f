// The integrated data file and the output-format dialogue.
#pragma once

namespace kalvoro {

void WRITE_INTEGRATED_REFLECTION();

}  // namespace kalvoro
