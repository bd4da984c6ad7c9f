// The integrated data file: one record group per integrated reflection in the
// "Rfine", "Rfine extended" or "Shelx hkl" format, the reciprocal
// Lorentz-polarisation factor, the decimals of the intensity fields, the beam
// direction cosines of the Shelx records, and the "Output Format" dialogue.
//
// A "Rfine" record (79 columns) and a "Shelx hkl" record with cosines (80):
//   "  1  2  3  20.000  -0.012-170.000 -30.000 43.59206390 1.81634    21.  NF1     0"
//   "   1   2   3 43.5921 1.81634   1-0.10320-0.24262-0.84562 0.93237-0.13767 0.17776"
#pragma once

#include "records/records.h"

namespace kalvoro {

// What WRITE_INTEGRATED_REFLECTION did with the current reflection.
enum class OUTPUT_WRITE {
  NO_FILE,   // no integrated data file is open (or it was given up now: LOSE_OUTPUT_FILE)
  WRITTEN,   // its record group stands in the file
  LEFT_OUT,  // "Shelx hkl": a rejected fit, or the indices 0 0 0, is not written
  TOO_WIDE,  // a value too wide for its field: not written (the caller reports it)
};

// Writes the current reflection, with the results of its last fit, to the
// integrated data file on channel 2 in the format of OUTPUT_FORMAT; nothing
// while OUTPUT_OPEN is 0. A measurement written before since the file was
// opened (known by its own values, from whatever file it was read) has its
// record group replaced, so the file holds each measurement once with its
// latest result. "Rfine" and
// "Rfine extended" hold every reflection with its flags; "Shelx hkl" holds
// accepted fits only and never the indices 0 0 0 (HKLF 4's end record): a
// measurement left out loses the record it had. Chi and phi of
// CURRENT_REFLECTION are brought into (-180, 180] in place. The Rfine key
// 10 x ISEQ + STD_INDEX fills its F7.0 field up to seven digits (the seventh
// in the place of the point). The values of the "Rfine extended" records
// stand in their F9.4 fields with 4 decimals, or with fewer when a value
// needs them (an F9.4 read takes the point as written). Every other field
// keeps its columns, which other programs read: a value too wide for its
// field, or no number (an intensity, a Rfine esd, an index beyond -99 to 999
// in "Rfine" or -999 to 9999 in HKLF 4, an angle beyond F8.3, a key of eight
// digits, an "Rfine extended" value that fits its field with no decimals)
// leaves the reflection out, and any record written for it before: TOO_WIDE,
// for the caller to report once for all it left out (REPORT_NOT_WRITTEN).
// No record holds an asterisk, so the program can append to any file it
// wrote. A failed write ends the program.
OUTPUT_WRITE WRITE_INTEGRATED_REFLECTION();

// One error box for the reflections left out of the integrated data file as
// too wide (nothing when COUNT is 0): "Output format exceeded, reflection"
// and the whole FIRST_ISEQ, " not written" for one; "Output format
// exceeded: " and the count, " reflections not written, the first " and
// FIRST_ISEQ for several.
void REPORT_NOT_WRITTEN(int32 COUNT, int32 FIRST_ISEQ);

// Runs the "Output Format" dialogue: "Save + Exit" sets OUTPUT_FORMAT from
// the toggles, "Quit" keeps it. An open integrated data file that holds no
// record yet takes the new format (and the "Format:" line shows it); once it
// holds records it keeps their format: OUTPUT_FORMAT stays, the dialogue
// keeps the new choice for the next file opened, and a box says so.
void OUTPUT_FORMAT_DIALOG();

// Asks for the integrated data file (new, replaced or appended) and its output
// format; OUTPUT_OPEN 1 when one is open on channel 2. A cancelled dialogue
// leaves none open and the "Output:" and "Format:" lines out of view.
void OPEN_OUTPUT_FILE();

// Gives up the integrated data file once its name no longer leads to it
// (replaced, renamed or deleted while open): a box and the log say so and
// how many results (NOT_WRITTEN) were not written; the file is closed,
// OUTPUT_OPEN is 0 and the "Output:" and "Format:" lines are out of view, so
// that no record goes where the user cannot find it.
void LOSE_OUTPUT_FILE(int32 NOT_WRITTEN);

// Shows the open file's format, "Rfine" or "Shelx", on the master window's
// "Format:" line.
void SHOW_OUTPUT_FORMAT();

// True while an integrated data file is open and holds at least one record
// (written in this run or, for a file appended to, before it).
bool INTEGRATED_FILE_HOLDS_RECORDS();

// DECIMALS = the number of decimals with which VALUE fills an Fw.d field of
// width W (W from 2 to 11), chosen from the value's count of whole digits and
// then lowered until the value, rounded, fits the field with its leading
// zero. IERR = 1 when no number of decimals fits (DECIMALS is then left as
// given), and for a value that is not a finite number; else 0.
void FIT_DECIMALS(int32 W, float VALUE, int32& DECIMALS, int32& IERR);

// The reciprocal Lorentz-polarisation factor at TWOTHETA (degrees), with the
// monochromator's polarisation term while MONO_PRESENT is 1.
float LP_FACTOR(float TWOTHETA);

// ANGLE (degrees) brought into (-180, 180] by whole turns. An angle that is
// not a finite number is left as it is.
void NORMALIZE_ANGLE(float& ANGLE);

// The two beam unit vectors in the Busing-Levy phi-axis frame for the setting
// angles (2theta, omega, chi, phi): V(1..3) the reversed incident beam,
// V(4..6) the diffracted beam, as an HKLF 4 record with cosines wants them.
void BEAM_VECTORS(const Vec<float, 4>& ANG, Vec<float, 6>& V);

// The cosines of the two beam vectors V with the reciprocal axes a*, b*, c*,
// taken from the columns of the current UB: (first, second) with a*, then
// with b*, then with c*. Returns false, leaving COSINES untouched, when a
// reciprocal axis has no length (no usable orientation matrix) or a cosine
// would not be a finite number.
bool DIRECTION_COSINES(const Vec<float, 6>& V, Vec<float, 6>& COSINES);

}  // namespace kalvoro
