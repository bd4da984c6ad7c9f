// Background models and the "Calc Background" command.
#pragma once

namespace kalvoro {

void CALC_BACKGROUND();
// "Fixed Background Options".
void BACKGROUND_DIALOG();

}  // namespace kalvoro
