// The record groups of the open integrated data file by measurement: each
// measurement (its sequence number and standard index) is held at most once
// in a file the program has open, and a new result for it replaces the group
// written before instead of being appended. Groups that stood in a file
// before it was opened for appending are not known here.
#pragma once

#include <string>
#include <vector>

#include "records/records.h"

namespace kalvoro {

// Puts the record group of the measurement (ISEQ, STD_INDEX) into the file on
// the output channel: in place of the group written for it since the file
// was opened, else at the end. No records remove that group (a measurement
// the file no longer holds). Returns false when the write failed.
bool PUT_OUTPUT_RECORDS(int32 ISEQ, int32 STD_INDEX, const std::vector<std::string>& RECORDS);

// How many record groups (measurements) the open file holds that were written
// since it was opened: 0 for a file just opened, or none open.
int32 OUTPUT_RECORDS_HELD();

}  // namespace kalvoro
