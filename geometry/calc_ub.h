// The orientation refinement command ("Calc UB").
#pragma once

namespace kalvoro {

void CALC_UB();

}  // namespace kalvoro
