// The peak-width model of the instrument, FWHM = a + b tan |theta|, from the
// widths that "Preprocess" fitted, and its window "FWHM values from dataset".
#pragma once

#include "records/records.h"

namespace kalvoro {

// The weighted straight line through the rows of REFLECTION_LIST whose FWHM
// esd is above 0.0001 and whose FWHM lies within the FWHM limits (while their
// switch is on): x = tan |theta|, y = FWHM, weight 1 / esd^2.
struct FwhmModel {
  float a = 0, b = 0;  // the model; 0 when it could not be fitted
  float esd_a = 0, esd_b = 0;
  int32 rows = 0;         // rows that entered the fit
  bool singular = false;  // rows there were, but no line through them
};
FwhmModel FIT_FWHM_MODEL();

// "Calc FWHM" (code 334): refuses to run before a completed "Preprocess",
// shows the model in its window and, on "Save values", stores the values
// then in the a and b fields as the FWHM defaults PKPAR(2,1) and PKPAR(2,2).
// Without a line (no list, no row with an esd, or rows at one |2theta| only)
// it shows zeros, says why and greys "Save values": no model is stored.
void CALC_FWHM();

}  // namespace kalvoro
