// The CIF block of the integration and the cell refinement ("Create Cif"),
// and the crystallographic value(esd) notation of its cell values.
#pragma once

#include <cstdint>
#include <string>

namespace kalvoro {

// Writes <stem of the data file>_kalvoro.cif (replacing it) with the
// standards, and while an orientation matrix exists the cell with its esds,
// wavelength, theta range and UB, then the reflection count; says so in a
// box. Each cell value with an esd below 1 is left in CELL reduced to the
// decimals written. A file in use by the program (the log, say), or held by
// another running program, is refused with a box and left as it is; one that
// cannot be opened gets MSG_CIF_NOT_WRITTEN (or, in a folder that takes no
// new file, a box naming the folder's permission). The file is written
// beside its name and replaces the old one only whole (written over in place
// where the folder takes no new file): a failed write leaves that file as it
// was, with MSG_CIF_NOT_WRITTEN.
void WRITE_CIF();
extern const char* const MSG_CIF_NOT_WRITTEN;

// The CIF's file name: the data file's folder (when its name has one), the
// characters of its base name before the first ".", and "_kalvoro.cif"; at
// most 80 characters, a long stem being shortened and never the ending.
std::string CIF_FILE_NAME();

// The CIF's data block header, "data_" and the block code: the stem of the
// CIF file's name (the name without folder and without its last extension),
// every character other than a letter, digit, "_", "-" or "." replaced by
// "_", at most 75 characters.
std::string CIF_DATA_BLOCK(const std::string& cif_file_name);

// text = value(esd) as 12.3456(12), left-aligned in at least 20 characters;
// value is reduced to the decimals written. An esd of 1e-7 or less gives the
// value with four decimals and no esd ("90.0000" as F8.4 and four blanks). An
// esd of 1 or more gives the value to whole units with the esd rounded up
// ("1235(3)") and a line on the console; the value itself is kept. A value or
// esd that is not a number gives "?", CIF's unknown value.
void FORMAT_ESD(float& value, float esd, std::string& text);

// For an esd below 1: n decimals, the esd in units of the n-th decimal m (two
// digits when its leading digit is 1, rounded up) and its digit count c; the
// esd becomes m / 10^n. For an esd of 1 or more: n = 0, c = 1, m = 0, esd kept.
void ESD_DIGITS(float& esd, std::int32_t& n, std::int32_t& m, std::int32_t& c);

// value = N / 10^n with N the whole number nearest value x 10^n, halves away
// from zero. A scaled value too large for 32-bit integers is already whole.
void ROUND_DECIMALS(float& value, std::int32_t n);

// The characters of the integer part of value: its digits (at least 1) and
// one more for a minus sign.
void COUNT_DIGITS(float value, std::int32_t& count);

}  // namespace kalvoro
