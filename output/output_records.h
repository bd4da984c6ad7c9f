// The record groups of the open integrated data file by measurement: each
// measurement (known by its own values and its rank among equal ones, see
// data/measurements.h, whatever file it was read from) is held at most once
// in a file the program has open, and a new result for it replaces the group
// written before instead of being appended. Groups that stood in a file
// before it was opened for appending are not known here and are never
// replaced.
//
// No byte of the file is moved in place: a new group is appended whole (or
// written in one write with the tail it goes before, which stays last), and
// replacements are held until a commit writes the changed file beside the
// old one and renames it over it. A failure or a crash at any moment leaves
// each group as it was or as it was replaced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/records.h"

namespace kalvoro {

// Puts the record group of the current reflection's measurement (ISEQ and
// STD_INDEX tell it only while no data set is open) into the file on the
// output channel: a group written for it since
// the file was opened is replaced (at the next commit), else the group is
// appended at once. No records remove that group (a measurement the file no
// longer holds). Returns false when a write failed, after a box and a log
// line that say which file, why, how many records it holds and how many
// results are lost; the file then holds every group whole, as it was before
// the failed write.
bool PUT_OUTPUT_RECORDS(int32 ISEQ, int32 STD_INDEX, const std::vector<std::string>& RECORDS);

// Writes the replacements held for the open file into it (when a run stops or
// ends, after a manual "Accept", before the file is closed). A failure is
// reported as for PUT_OUTPUT_RECORDS and ends the program with "ERROR WRITING
// INTEGRATED DATA FILE", the file as it was; a file no longer under its name
// is given up as PUT_OUTPUT_RECORDS gives it up.
void COMMIT_OUTPUT_RECORDS();

// How the file opened for appending on the output channel ends its lines
// ("\n" or "\r\n"): new records take them; owes_line_end when its last line
// has none, which the first new group then brings first. tail_start >= 0:
// the bytes tail, from there to the file's end (an HKLF 4 end record, blank
// lines), stay last: each new group is written in front of them, with them,
// in one write, and a failed write leaves the file as it was.
void APPEND_OUTPUT_RECORDS(const std::string& line_end, bool owes_line_end, std::int64_t tail_start = -1,
                           const std::string& tail = std::string());

// How many record groups (measurements) the open file holds that were written
// since it was opened: 0 for a file just opened, or none open.
int32 OUTPUT_RECORDS_HELD();

}  // namespace kalvoro
