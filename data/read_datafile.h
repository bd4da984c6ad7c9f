// Reading a data file: the choice of its layout, its conversion into the
// reflection work file (a Standard file is the work file itself), the
// re-expression of a header's orientation matrix, and the reflections
// counted by type letter.
#pragma once

#include <string_view>

#include "data/line_ledger.h"
#include "records/records.h"
#include "textio/channels.h"

namespace kalvoro {

// Shows "Input Data file Format" preset from the extension of DATA_FILE,
// waits for its "OK" and sets INPUT_FORMAT from the toggle that is on.
void SELECT_INPUT_FORMAT();

// The INPUT_FORMAT code that the extension of a bare file name presets: the
// three characters after its first "." (the name's first three without one),
// in upper case: DCA 3, DAT 7, P4T 4, D00 5, FEB 6, RFL 1; 0 for any other.
int32 FORMAT_FROM_EXTENSION(std::string_view file_name);

// Turns the data file chosen last (DATA_DIR + DATA_FILE, open on channel 1)
// into the work file on WORK_UNIT, with the working window, the closing box
// and the type counts. The reflection list and the fit counters of the data
// set read before are cleared. Every line after the header is read or
// reported (the closing box and the log name the lines that were not taken);
// blank lines are passed over, a reflection that cannot be read or that the
// work file cannot hold as it is (more than 500 steps, a count or time
// factor too wide for its field) is left out, and the reading goes on.
// Returns status 0 after a successful read, and 1 when the file is refused:
// it is empty, its header cannot be read in the chosen layout (the box names
// the layout and the line), or it yields no reflection. Then DATA_OPEN is 0,
// and the work file, its read position and the records of the data set read
// before (if any) are as they were, so the caller lets the user choose
// again. Only a failure to write the scratch work file ends the program.
// "Skip weak reflns" does not change what is counted.
void READ_DATAFILE(int32& status);

// The lines of the data file read last that were reported (for the tests
// and the fuzz targets: no line is left unmarked by its reader).
LedgerReport LAST_DATAFILE_LINES();

// Calls the header reader of INPUT_FORMAT (2 to 7) with status; a failure
// sets DATA_OPEN to 0 (READ_DATAFILE refuses the file in a box that names
// the layout and the line). A matrix that this
// header set (UB_FLAG 1) is re-expressed in Busing-Levy axes with BLAXES and
// gives the cell and the reciprocal cell. UB_FLAG is cleared first, so a
// matrix of an earlier data set is neither adopted nor re-expressed again.
void READ_FILE_HEADER(int32& status);

void CLEAR_TYPE_COUNTS();
// Adds one to TYPE_COUNT of the letter (W, M, R, S, F, I, N); others are not counted.
void COUNT_TYPE(char type);

// The header and reflection readers of one layout (the contract of
// data/layout_readers.h).
struct LayoutReader {
  void (*header)(int32& status) = nullptr;
  void (*reflection)(int32& status) = nullptr;
};
// The readers of INPUT_FORMAT code 2 to 7; none for any other code.
LayoutReader LAYOUT_READER(int32 format);
// Tests put readers of their own in place of a layout's; a reader with no
// functions puts the layout's own back.
void SET_LAYOUT_READER_FOR_TESTS(int32 format, LayoutReader reader);

}  // namespace kalvoro
