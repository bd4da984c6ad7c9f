// The readers of the six input layouts that are converted into the work file.
//
// Every reader takes the status word of READ_DATAFILE (in/out):
// - The input data file is open on channel UNIT::INPUT, positioned at its
//   first record; nothing rewinds it for the readers.
// - A header reader is called once with status 0 and returns 0 when the header
//   was read, anything else when it cannot be read in its layout, having said
//   why with HEADER_PROBLEM (layout_standards.h): the file is then refused with
//   a box that names the layout and the line. It sets what its layout carries
//   (TITLE, WAVEL, NWAVE, IRATIO, ATTEN, STANDARDS, STEP, the layout's scan
//   constants, UB). A matrix the program is to use as its orientation matrix is
//   left in the instrument's axes with UB_FLAG = 1.
// - A reflection reader is called again and again with the same word: on
//   return 0 (a reflection is in CURRENT_REFLECTION), 11 (the system could
//   not read the file), 12 (end of the data, only after the last reflection
//   came back with 0) or 13 (this reflection is left out). The word holds the
//   previous call's status on entry, so a reader clears it for each new
//   reflection.
// - With status 0, CURRENT_REFLECTION holds ISEQ, HKL, ANGLES (instrument's
//   own circle signs), NSTEPS (1..MAX_STEPS), COUNTS(1..NSTEPS), STEP,
//   TIME_FACTOR, STD_INDEX and TYPE.
// - Every line a reader reads after the header is marked on the account of
//   the file (line_ledger.h): taken into the reflection returned, blank, an
//   end record, or reported with why (a reflection left out, a line that
//   holds none). Blank lines never end the data.
// No reader ends the program: no data file, however damaged, can.
#pragma once

#include "records/records.h"

namespace kalvoro {

void READ_OLD_TARVEL_HEADER(int32& status);
void READ_OLD_TARVEL_REFLECTION(int32& status);
void READ_XCALIBUR_HEADER(int32& status);
void READ_XCALIBUR_REFLECTION(int32& status);
void READ_XSCANS_HEADER(int32& status);
void READ_XSCANS_REFLECTION(int32& status);
void READ_STOE_HEADER(int32& status);
void READ_STOE_REFLECTION(int32& status);
void READ_FEBO_HEADER(int32& status);
void READ_FEBO_REFLECTION(int32& status);
void READ_CAD4_HEADER(int32& status);
void READ_CAD4_REFLECTION(int32& status);

}  // namespace kalvoro
