// The instrument parameter file (*.par): keyword lines that describe the
// diffractometer and the fitting controls, read into PROFILE_BLOCK,
// INSTRUMENT, BACKGROUND_SETTINGS and ORIENTATION.
//
// A typical file (keyword in the first columns, any case; free-format values
// from column 7, or from column 5 after MONO and RCRS; other lines are comments):
//   PKPAR  0.05 0.01 0.5
//   FITLIM 0 1e6  0.02 0.5  0 1e8  -0.3 0.3  0 1  0 1  15.0
//   ATTEN  1.0
//   WAVEL  2 0.70930 0.71359 0.5
//   RFLAGS 1 1 1 1 1 0
//   TFLAGS 1 1 1 1 1 0 1
//   PARITY 1,1,1,1
//   MONO 1 26.6 0.0 1
#pragma once

#include <cstdint>

namespace kalvoro {

// Reads the whole parameter file open on channel 3 (rewinding it first) and
// fills the records; echoes every line to the log while LOG_OPEN is 1. A line
// that cannot be read, a bad or missing value, a non-positive wavelength in
// use or a missing mandatory keyword ends the program through END_PROGRAM.
// With no parameter file open (a cancelled "Open parameter file" closed it)
// nothing is read and the records keep the values of the last read.
void READ_PAR_FILE();

// The monochromator correction, degrees: the shift of the alpha2 peak that the
// monochromator's different Bragg angle for the alpha2 wavelength adds. 0 when
// MONO_PARALLEL is 0 and when there is no second wavelength (WAVEL2 0 or
// less); the sense is + for MONO_PARALLEL 1 (parallel) and - for any other
// non-zero value (anti-parallel); the magnitude of MONO_2THETA is used
// whatever its sign. READ_PAR_FILE sets MONO_CORR to 0 with NWAVE 1.
float MONO_CORR(float WAVEL1, float WAVEL2, float MONO_2THETA, std::int32_t MONO_PARALLEL);

}  // namespace kalvoro
