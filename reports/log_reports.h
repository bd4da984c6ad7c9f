// The two reports shared by the log and the experiment file: the reflections
// of the data file counted by type, and the integration report (settings of
// the profile fit, cell and UB, accepted and rejected reflections).
//
// Both write fixed-column records to whichever channel they are given; the
// caller opens it and decides whether to write. On the log (carriage control)
// each record loses its first character, on the experiment file it is kept.
#pragma once

#include <cstdint>
#include <string>

namespace kalvoro {

// The input-type summary from TYPE_COUNTS and DATA_FILE: the short form (N and
// I counts) when the data file has reflections of type N, else the long form
// with the six other counts. The total counts all seven types either way.
void WRITE_TYPE_SUMMARY(std::int32_t channel);

// The integration report from PROFILE_BLOCK's switches and defaults,
// BG_OPTION, IRATIO, CELL and UB (while UB_FLAG is 1), FIT_COUNTERS,
// SKIP_WEAK and the output file (while OUTPUT_OPEN is 1 and the counted run
// wrote to it: its name, the reflections left out of a Shelx file, and those
// no field could hold).
void WRITE_FIT_SUMMARY(std::int32_t channel);

// The 50-character setting text of profile parameter k (1 BACKGROUND to
// 6 IRATIO) as the integration report shows it, e.g.
// "FIXED AT 1.50EXP(-0.02*TTH) + 3.00".
std::string FIT_SETTING_TEXT(int k);

}  // namespace kalvoro
