// The experiment file ("Create Exp file").
#pragma once

namespace kalvoro {

void WRITE_EXP_FILE();

}  // namespace kalvoro
