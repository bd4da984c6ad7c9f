// The standard data file export ("Write Std datafile").
#pragma once

namespace kalvoro {

void WRITE_STD_FILE();

}  // namespace kalvoro
