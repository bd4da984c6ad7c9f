// The reflection work file and the Standard layout: the header and reflection
// writers, the header reader, the rewind to the "DATA" line and the loader of
// the current reflection (next, previous, by sequence number, by indices).
//
// The layout, one text line per record:
//   H                                  header filler
//   T <title, 60 columns>
//   H <a, b, c, alpha, beta, gamma as 6F10.4>
//   H
//   H
//   U <row i of UB as 3F12.7>          three records, i = 1, 2, 3
//   A <attenuator factor as F10.6>
//   DATA
//   R<ISEQ I6><HKL 3I4><spare F10.4><2theta omega chi phi 4F10.4><NSTEPS I4>
//    <STEP F10.5><TIME_FACTOR F10.5><STD_INDEX I4><TYPE A1>   (98 columns)
//   S<up to ten counts as I8>          NSTEPS/10 full records, then the rest
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "records/records.h"

namespace kalvoro {

// Writes the ten header records from TITLE, CELL, UB and ATTEN. Returns false
// when a record could not be written (callers that only need the layout may
// ignore it; the first reflection write then fails as well).
bool WRITE_STD_HEADER(int unit);

// Writes one reflection record and its count records; status 0 written, 1 a
// write failed (or nsteps outside 0..MAX_STEPS). A largest count above
// 99,999,999 divides every count by the smallest whole k that brings it below
// 100,000,000 and multiplies time_factor by k, in the caller's variables.
void WRITE_STD_REFLECTION(int unit, int32& status, int32 iseq, const Vec<int32, 3>& hkl, float spare,
                          const Vec<float, 4>& angles, int32 nsteps, float step, float& time_factor,
                          int32 std_index, char type, Vec<int32, MAX_STEPS>& counts);

// Rewinds unit and reads up to and including the "DATA" line (any case).
// Found: status is left as given. 11 read error, 12 no "DATA" line.
void FIND_DATA_LINE(int unit, int32& status);

// Reads a Standard header from the current position up to its "DATA" line:
// TITLE from the "T" record, UB and UB_FLAG from the three "U" rows. status
// 0 the "DATA" line was reached, 1 end of file or read error first.
void READ_STD_HEADER(int unit, int32& status);

// Loads a reflection of the work file into CURRENT_REFLECTION with its derived
// values. While an account of the lines of the data file is kept on unit (the
// counting pass of a Standard data file), every line it reads is marked there:
// a reflection that cannot be read is reported with all its lines. mode (ACCESS_MODE): -1 previous, 0 next, 1 ISEQ = key (key < 0 counts
// as 1), 2 indices = hkl. status on entry: -1 suppresses the "End of File"
// box. Returned: 0 loaded (or nothing to do), 11 read error, 12 end of the
// data (modes 0, -1), 13 not found (modes 1, 2). Only a reflection read whole,
// record and counts, becomes current; a read error leaves none current
// (NSTEPS 0), a search that finds nothing the one current before.
void READ_STD_REFLECTION(int unit, int32 mode, int32 key, const Vec<int32, 3>& hkl, int32& status);

// Rewinds the work file and loads its first reflection as the current one,
// as after reading a data set; a pass that has run through the file calls it
// so that the next command starts at the beginning, not past the end. status
// as for READ_STD_REFLECTION (-1 on entry: no "End of File" box); anything
// but 0 returned leaves no scan current (NSTEPS 0), so nothing stale is fitted.
void LOAD_FIRST_REFLECTION(int unit, int32& status);

// The reflections a pass over the whole work file could not read, for the
// message at its end ("Calc Background", "Preprocess").
struct UnreadReflections {
  int32 count = 0;
  int32 first = 0;   // the first one's sequence number, 0 when its record gave none
  int32 before = 0;  // the sequence number of the reflection read whole before it, 0 for none
  // After a read error: counts it, and keeps where the first one was.
  void note();
  // "Work file damaged: 383 reflections used, 2 could not be read (the first:
  // reflection 58)"; the place is "after reflection 57" when the damaged
  // record gave no number, "before the first reflection read" when none was.
  std::string message(int32 used) const;
};

// Makes sure a reflection read whole is current, for a fitting command about
// to start: when none is (a read failed, or none was loaded), the next one
// from the read position, or the first at the end of the data, is loaded
// without a box. False when the work file gives none.
bool ENSURE_CURRENT_REFLECTION(int unit);

// Where the record of the current reflection starts in the work file (its
// byte offset); -1 while none read from it is current. With the data set it
// tells one measurement from every other, whatever its sequence number: a
// data file of two runs joined, each numbered from 1, holds each number twice.
std::int64_t CURRENT_REFLECTION_PLACE();

// The values of a reflection's "R" record (the spare field aside).
struct StoredRecord {
  int32 ISEQ = 0;
  Vec<int32, 3> HKL;
  Vec<float, 4> ANGLES;  // 2theta, omega, chi, phi as written, degrees
  int32 NSTEPS = 0;
  float STEP = 0;
  float TIME_FACTOR = 0;
  int32 STD_INDEX = 0;
  char TYPE = ' ';
};

// A reflection as the work file holds it: its record, its counts, and where
// the record starts.
struct StoredReflection : StoredRecord {
  std::int64_t PLACE = -1;       // byte offset of the "R" record
  Vec<float, MAX_STEPS> COUNTS;  // 1..NSTEPS, as READ_STD_REFLECTION loads them
};

// Hands TAKE, in file order, every reflection of the work file on unit that
// READ_STD_REFLECTION could load whole, whose record starts at byte FROM or
// later (FROM -1: the first line after the "DATA" line), until TAKE returns
// false. A record that cannot be read whole is passed over, and a record
// line that a damaged reflection's counts ran into still gets its turn, as a
// search by indices finds it. The read position is left where it was.
// Returns where a later scan goes on (after the last reflection handed
// over, or the end of the file); -1 after a read error or when FROM is -1
// and the file has no "DATA" line.
std::int64_t SCAN_WORK_FILE(int unit, std::int64_t FROM, const std::function<bool(const StoredReflection&)>& TAKE);

// What the loader remembers of the work file in use besides its read
// position: where the current reflection's record starts, the size of a step
// back, the reflection that failed last. Kept aside while another data file
// is read and put back when that file is refused, so that the data set in
// use goes on where it stood (its measurements are known by their places).
struct WorkFileReader {
  std::int64_t place = -1;
  std::int64_t last_bytes = 0;
  int32 unreadable_iseq = 0;
  bool in_lost_reflection = false;
};
WorkFileReader SAVE_WORK_FILE_READER();
void RESTORE_WORK_FILE_READER(const WorkFileReader& saved);

// Whether a reflection can be written into the work file as it is: every
// value within its field (after the writer's rescaling of counts above
// 99,999,999), the reals finite, the type letter a printable character.
// Empty when it can; else what does not fit, e.g. "count -12345678 below
// -9999999" or "time factor 12000.00000 wider than its field".
std::string STD_REFLECTION_UNFIT(int32 iseq, const Vec<int32, 3>& hkl, const Vec<float, 4>& angles, int32 nsteps,
                                 float step, float time_factor, int32 std_index, char type,
                                 const Vec<int32, MAX_STEPS>& counts);

}  // namespace kalvoro
