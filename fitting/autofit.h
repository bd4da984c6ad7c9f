// "Auto profile fit": every reflection of the work file from the current one
// on, fitted, classified and written, one per timer tick.
#pragma once

#include "records/records.h"

namespace kalvoro {

// Runs the command (menu code 322) and returns to the main event loop: the
// output question, the peak defaults, the fitting dialogue, then "Start",
// "Stop", the HKL and ISEQ look-ups and "Exit" until "Exit" or the end of the
// work file (with the summary in the log). Refuses with a message when no
// reflection can be made current. A read error ends the run with a message;
// the look-ups are ignored while the timer runs. The output file holds each
// measurement once (a new result replaces its record) and the summary counts
// each measurement the run wrote once, by its latest result. Reflections left
// out as too wide for their fields are named in one box when the command
// ends (at the end of the work file, or "Exit" after "Stop") and counted in
// the summary.
void AUTOFIT();

// Before a fitting command: true when a reflection read whole is current or
// can be loaded (ENSURE_CURRENT_REFLECTION); otherwise the box "No reflection
// is loaded: there is nothing to fit" and false.
bool READY_TO_FIT();

// Fits the current reflection (first pass, then, for a rejection with the
// position refined, its "D" switch on and an orientation matrix, a second
// pass with the position fixed at the matrix's omega) and counts the
// first-pass result in FIT_COUNTERS. Writes nothing.
void AUTOFIT_REFLECTION();

// The browse panel's look-ups, shared by the automatic and the manual fit:
// CODE 106 loads the reflection whose indices the HKL field holds (three
// integers, free format; unreadable text loads nothing), 108 the one whose
// sequence number the ISEQ field holds. One not found brings back the
// reflection shown before. What was loaded gets its start values and is
// fitted (AUTOFIT_REFLECTION), not written. Returns READ_STATUS: READ (also
// when nothing was loaded), END_OF_DATA or READ_ERROR, which end the command.
int32 LOOK_UP_REFLECTION(int32 CODE);

}  // namespace kalvoro
