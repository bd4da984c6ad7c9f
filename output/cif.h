// The CIF file ("Create Cif").
#pragma once

namespace kalvoro {

void WRITE_CIF();

}  // namespace kalvoro
