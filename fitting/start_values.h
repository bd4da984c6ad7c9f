// Start values and the fitting dialogue "Fitting Controls & Results".
#pragma once

namespace kalvoro {

void SHOW_FIT_CONTROLS();
void READ_FIT_CONTROLS();
void START_VALUES();
void RESET_PEAK_DEFAULTS();
void SHOW_FIT_RESULTS();

}  // namespace kalvoro
