// The defaults file "Kalvoro_defaults.dat" beside the program: data directory
// and the two format codes, kept between runs.
#pragma once

namespace kalvoro {

void READ_DEFAULTS();
void WRITE_DEFAULTS();

}  // namespace kalvoro
