// The manual profile fit ("Manual profile fit").
#pragma once

namespace kalvoro {

// Runs the command (menu code 321) and returns to the main event loop: the
// current reflection is fitted at once; then "Previous", "Next", "Refit", the
// HKL and ISEQ look-ups, "Accept" (written to the integrated data file as
// accepted with the fit's own intensity, whatever the fit said; a fit that
// refined nothing is refused with a box), "Reject" (passed over) and "Export" (the
// profile appended to a file chosen then) until "Exit" or the end of the work
// file. "Accept" and "Reject" are offered only while an integrated data file
// is open. Each fit adds to FIT_COUNTERS; nothing goes to the log. Refuses
// with a message while no reflection is loaded; a read error of the work file
// ends the command with a message.
void MANUAL_FIT();

}  // namespace kalvoro
