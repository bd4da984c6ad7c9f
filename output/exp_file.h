// The experiment file ("Create Exp file").
#pragma once

namespace kalvoro {

// Asks for the experiment file (proposed from the data file's name with EXP)
// and writes a summary of the data set into it: the date, the file names and
// the title, the input-type summary and the integration report, the cell and
// the orientation matrix while there is one, and the wavelengths and the
// monochromator as lines of the instrument parameter file ("WAVEL", "MONO",
// "PARITY", "BLAXES"). A cancelled choice writes nothing.
void WRITE_EXP_FILE();

}  // namespace kalvoro
