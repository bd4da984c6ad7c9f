// Start values of the profile fit and the fitting dialogue "Fitting Controls
// & Results": switches, start values and limits between the dialogue and
// PROFILE_BLOCK, the defaults of the current reflection, and the fit shown.
//
// The dialogue's widgets are WIDGET_ID(4, j): the tens digit of j names the
// column (2 start value, 3 refine, 4 refined value, 5 esd, 6 take default,
// 7 limit switch, 8 lower limit, 9 upper limit) and the units digit the
// parameter k (PARAMETER_INDEX, 7 for the Rwp row).
#pragma once

namespace kalvoro {

// Start values P, refine and default switches and the limits into the
// dialogue; limit fields whose switch is off are put out of view.
void SHOW_FIT_CONTROLS();

// Switches, "Skip weak reflns", start values, limit switches and the limits
// whose switch is on back into PROFILE_BLOCK and SKIP_WEAK.
void READ_FIT_CONTROLS();

// Start values of the current reflection: background from BACKGROUND_AT (D
// on) or the end steps, FWHM from PKPAR (D on) or the dialogue, intensity
// from the highest count, position at the highest count or (fixed, D on,
// with an orientation matrix) predicted from UB, eta and Iratio from the
// defaults (D on) or the dialogue. Shown with SHOW_FIT_CONTROLS.
void START_VALUES();

// "Reset to Defaults": reads the parameter file again and sets the start
// values from its defaults alone. With no parameter file open it says so and
// changes nothing.
void RESET_PEAK_DEFAULTS();

// The fitted values, esds, Rwp and flags of the last fit into the dialogue.
void SHOW_FIT_RESULTS();

}  // namespace kalvoro
