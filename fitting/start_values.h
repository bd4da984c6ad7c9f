// Start values of the profile fit and the fitting dialogue "Fitting Controls
// & Results": switches, start values and limits between the dialogue and
// PROFILE_BLOCK, the defaults of the current reflection, and the fit shown.
//
// The dialogue's widgets are WIDGET_ID(4, j): the tens digit of j names the
// column (2 start value, 3 refine, 4 refined value, 5 esd, 6 take default,
// 7 limit switch, 8 lower limit, 9 upper limit) and the units digit the
// parameter k (PARAMETER_INDEX, 7 for the Rwp row).
#pragma once

#include "records/records.h"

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

// FIT_REFLECTION has fitted the current reflection from START. After a
// rejection its results stay in P (the plot, the dialogue and the output
// record show them) and START is kept for CARRY_START_VALUES; an accepted fit
// drops what an earlier rejection kept.
void NOTE_FIT_END(const Vec<float, 6>& START, bool ACCEPTED);

// Run by a fitting command before its first SHOW_FIT_CONTROLS, which copies
// P into the start-value fields. Only an accepted fit hands its results on:
// after a rejected one (a least-squares error leaves a width of 0.004 and an
// eta of 1.7), every P(k) that still holds that fit's result takes back the
// start value the fit began from, which the user's own edits had gone into.
// A value set since (a parameter file read again, new start values) stays.
void CARRY_START_VALUES();

}  // namespace kalvoro
