// The peak-parameter defaults and diffractometer-constants dialogues.
#pragma once

#include <cstdint>

namespace kalvoro {

// quit: 1 when left with "Quit", 0 after "Save + Exit".
void PEAK_DEFAULTS_DIALOG(std::int32_t& quit);
void DIFFRACTOMETER_DIALOG();

}  // namespace kalvoro
