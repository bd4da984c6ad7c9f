// The two settings dialogues of the instrument: "Peak parameter default
// values" (default widths, eta, Iratio and wavelengths, changeable for the
// rest of the run) and "Diffractometer constants" (shown, never changed).
#pragma once

#include <cstdint>

namespace kalvoro {

// Runs "Peak parameter default values" until "Quit" (QUIT = 1, records
// unchanged) or "Save + Exit" (QUIT = 0, the fields taken back). Every other
// code, the master window's close included, is ignored. "Save + Exit" with a
// first wavelength of 0 or less, or a second one of 0 or less while Iratio
// exceeds 0.01, is refused with a message and the dialogue waits again.
void PEAK_DEFAULTS_DIALOG(std::int32_t& QUIT);
// Fills the peak-defaults window from PKPAR, WAVEL and (with two lines only)
// Iratio, and draws it.
void SHOW_PEAK_DEFAULTS();
// Copies the fields back into PKPAR, IRATIO and WAVEL (the second wavelength
// only when the new Iratio exceeds 0.01). NWAVE and the start values stay.
void READ_PEAK_DEFAULTS();

// Shows "Diffractometer constants" until "OK"; changes nothing.
void DIFFRACTOMETER_DIALOG();
// Fills the diffractometer window from INSTRUMENT and draws it.
void SHOW_DIFFRACTOMETER();

}  // namespace kalvoro
