// The CIF block of the integration and the cell refinement, and the
// value(esd) notation of its cell values.
#include "output/cif.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "file_dialogs/file_dialogs.h"
#include "file_dialogs/written_files.h"
#include "platform/kit.h"
#include "records/records.h"
#include "textio/channels.h"
#include "textio/format.h"
#include "textio/text.h"

namespace kalvoro {

const char* const MSG_CIF_NOT_WRITTEN = "Error writing the Cif file";

using textio::A;
using textio::F;
using textio::I;
using textio::RF;
using textio::RI;
using textio::SLASH;
using textio::X;

namespace {

constexpr const char* CIF_ENDING = "_kalvoro.cif";
constexpr std::size_t MAX_CIF_NAME = 80;
constexpr int ESD_TEXT_LENGTH = 20;
constexpr float EXACT_ESD = 1.0e-7f;  // an esd this small says the value is fixed (by symmetry)
constexpr int EXACT_DECIMALS = 4;
constexpr const char* UNKNOWN = "?";  // CIF's value for "not known"
constexpr std::size_t MAX_BLOCK_CODE = 75;  // the longest data block code CIF 1.1 allows

const char* const CELL_LABEL[7] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                                   "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma",
                                   "_cell_volume"};

// 10^n as a 32-bit real; whole and exact up to 10^10.
float power_of_ten(int32 n) {
  float p = 1.0f;
  for (int32 i = 0; i < n; ++i) p *= 10.0f;
  return p;
}

std::string padded(const std::string& text) {
  return textio::format_A(text, std::max<int>(ESD_TEXT_LENGTH, static_cast<int>(text.size())));
}

// The value to whole units with the esd rounded up to whole units: an esd of
// 1 or more (a large volume's, typically) still gives a value a CIF reader takes.
std::string whole_units(float value, float esd) {
  float shown = value;
  ROUND_DECIMALS(shown, 0);
  int32 d = 0;
  COUNT_DIGITS(shown, d);
  std::string v = textio::format_F(shown, d + 1, 0);
  v.pop_back();  // Fw.0 ends in its decimal point; a whole number in a CIF has none
  char e[48];
  std::snprintf(e, sizeof e, "%.0f", std::ceil(static_cast<double>(esd)));
  return v + "(" + e + ")";
}

}  // namespace

void ROUND_DECIMALS(float& value, int32 n) {
  const float p = power_of_ten(n);
  const float scaled = value * p;
  if (!std::isfinite(scaled)) return;
  // Beyond 2^31 the real has no fraction left to round (32-bit reals are
  // whole from 2^24), and it has no 32-bit integer to pass through.
  constexpr float INT32_LIMIT = 2147483648.0f;
  if (std::fabs(scaled) >= INT32_LIMIT) {
    value = scaled / p;
    return;
  }
  const int32 N = static_cast<int32>(std::lround(scaled));
  value = static_cast<float>(N) / p;
}

void COUNT_DIGITS(float value, int32& count) {
  double whole = std::trunc(std::fabs(static_cast<double>(value)));
  count = 1;
  if (std::isfinite(whole)) {
    while (whole >= 10.0) {
      whole = std::trunc(whole / 10.0);
      ++count;
    }
  }
  if (value < 0.0f) ++count;
}

void ESD_DIGITS(float& esd, int32& n, int32& m, int32& c) {
  n = 0;
  c = 1;
  m = 0;
  if (!(esd < 1.0f)) return;  // 1 or more, or not a number
  float t = esd;
  int32 k = 0;
  do {
    k = k + 1;
    t = t * 10.0f;
  } while (t <= 1.0f && k < 50);  // a positive esd gets there by k = 46 at the latest; 0 never would
  if (t <= 1.9f) {
    t = t * 10.0f;
    k = k + 1;
  }
  m = static_cast<int32>(std::ceil(t));
  c = m > 9 ? 2 : 1;
  esd = static_cast<float>(m) / power_of_ten(k);
  n = k;
}

void FORMAT_ESD(float& value, float esd, std::string& text) {
  text.assign(ESD_TEXT_LENGTH, ' ');
  if (!std::isfinite(value) || std::isnan(esd)) {
    text = padded(UNKNOWN);
    return;
  }
  if (esd <= EXACT_ESD) {
    ROUND_DECIMALS(value, EXACT_DECIMALS);
    // F8.4 and four blanks; a value of 1000 or more needs a wider field than
    // eight, and gets it rather than asterisks.
    int32 d = 0;
    COUNT_DIGITS(value, d);
    const int w = std::max(8, d + 1 + EXACT_DECIMALS);
    text = padded(textio::fmt(F{value, w, EXACT_DECIMALS}, X{4}));
    return;
  }
  float e = esd;
  int32 n = 0, m = 0, c = 0;
  ESD_DIGITS(e, n, m, c);
  if (n == 0) {
    textio::write(UNIT::CONSOLE, SLASH, " ***SUBROUTINE REPORTED SIG > 1.0");
    text = padded(std::isfinite(esd) ? whole_units(value, esd) : UNKNOWN);
    return;
  }
  ROUND_DECIMALS(value, n);
  int32 d = 0;
  COUNT_DIGITS(value, d);
  const int w = d + n + 1;
  text = padded(textio::fmt(F{value, w, n}, "(", I{m, c}, ")"));
}

std::string CIF_FILE_NAME() {
  const std::string name = PROGRAM_STATE.DATA_FILE.trimmed();
  const std::size_t slash = name.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string stem = base.substr(0, base.find('.'));
  const std::size_t ending = std::string(CIF_ENDING).size();
  // Shortened between whole UTF-8 characters: a name never ends in half a one.
  if (stem.size() + ending > MAX_CIF_NAME)
    stem = std::string(textio::utf8_prefix(stem, MAX_CIF_NAME - ending));
  return folder + stem + CIF_ENDING;
}

std::string CIF_DATA_BLOCK(const std::string& cif_file_name) {
  const std::size_t slash = cif_file_name.find_last_of("/\\");
  std::string stem = slash == std::string::npos ? cif_file_name : cif_file_name.substr(slash + 1);
  const std::size_t dot = stem.find_last_of('.');
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  for (char& c : stem) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '.';
    if (!kept) c = '_';
  }
  if (stem.empty()) stem = "kalvoro";
  if (stem.size() > MAX_BLOCK_CODE) stem.resize(MAX_BLOCK_CODE);
  return "data_" + stem;
}

void WRITE_CIF() {
  const int unit = UNIT::CIF;
  const std::string name = CIF_FILE_NAME();
  if (FILE_IN_USE(name)) {
    GUIERR("Kalvoro", MSG_FILE_IN_USE);
    return;
  }
  // Written beside its name, replacing the file of that name only once whole;
  // refused, in a box, where another running program holds it.
  switch (OPEN_FOR_WRITING(unit, name, textio::OpenMode::WHOLE_FILE, false, "Kalvoro", false)) {
    case WRITE_OPEN::OPENED: break;
    case WRITE_OPEN::REFUSED: return;
    case WRITE_OPEN::FAILED: GUIERR("Kalvoro", MSG_CIF_NOT_WRITTEN); return;
  }

  const std::string stars(60, '*');
  textio::write(unit, "#", stars, SLASH, "#", SLASH, "#  Information concerning data integration ", SLASH,
                "#              generated by Kalvoro v3.4", SLASH, "#", SLASH, "#", stars, SLASH);
  // Every CIF reader needs the block header before the first data item.
  textio::write(unit, CIF_DATA_BLOCK(name), SLASH);
  textio::write(unit, A{"_diffrn_standards_number", 33}, RI{STANDARDS.NSTD, 5}, SLASH,
                A{"_diffrn_standards_interval_count", 33}, RI{STANDARDS.STD_INTERVAL, 5}, SLASH,
                "_diffrn_standards_decay_%            ?");

  const bool ub = ORIENTATION.UB_FLAG == 1;
  // Only a "Calc UB" of this program refined a cell, from the reflections it
  // kept with it (not those listed since: a second Preprocess, a failed
  // refinement that gave the cell back). A cell of the data file's own
  // matrix was refined elsewhere, from reflections the program does not
  // know: who refined it, from how many and over which theta range are
  // unknown ("?"), not this program from the list of a Preprocess or from none.
  const bool refined = ORIENTATION.NREF_CELL > 0;
  const int32 nref = ORIENTATION.NREF_CELL;
  const float smallest = ORIENTATION.TWOTHETA_CELL(1), largest = ORIENTATION.TWOTHETA_CELL(2);
  if (ub) {
    if (refined)
      textio::write(unit, A{"_computing_cell_refinement", 35}, "  'Kalvoro' ");
    else
      textio::write(unit, A{"_computing_cell_refinement", 35}, "  ?");
    for (int k = 1; k <= 7; ++k) {
      std::string text;
      float value = ORIENTATION.CELL(k);
      // A cell without esds (a matrix from the data file, an exact fit) is
      // written as CIF writes a value of unknown su: without parentheses.
      const float esd = ORIENTATION.ESD_FLAG == 1 ? ORIENTATION.CELLESD(k) : 0.0f;
      FORMAT_ESD(value, esd, text);
      // The cell keeps the decimals the CIF shows, so that the experiment
      // file and a second CIF agree with this one; not when the esd is 1 or more.
      if (esd < 1.0f) ORIENTATION.CELL(k) = value;
      textio::write(unit, A{CELL_LABEL[k - 1], 22},
                    A{text, std::max<int>(ESD_TEXT_LENGTH, static_cast<int>(text.size()))});
    }
    textio::write(unit, A{"_cell_measurement_wavelength", 31}, RF{INSTRUMENT.WAVEL(1), 8, 6}, SLASH,
                  "_cell_measurement_pressure       ?", SLASH, "_cell_measurement_temperature    ?");
    if (refined) {
      textio::write(unit, A{"_cell_measurement_reflns_used", 31}, RI{nref, 4}, SLASH,
                    A{"_cell_measurement_theta_min", 29}, RF{smallest / 2.0f, 8, 3}, SLASH,
                    A{"_cell_measurement_theta_max", 29}, RF{largest / 2.0f, 8, 3});
    } else {
      textio::write(unit, A{"_cell_measurement_reflns_used", 31}, "   ?", SLASH,
                    A{"_cell_measurement_theta_min", 29}, "       ?", SLASH,
                    A{"_cell_measurement_theta_max", 29}, "       ?");
    }
  }

  textio::write(unit, A{"_computing_data_reduction", 34}, "  'Kalvoro' ", SLASH,
                "_diffrn_measurement_method  ", SLASH,
                "; omega step scans integrated by full profile fitting", SLASH, ";");

  if (ub) {
    textio::write(unit, SLASH, SLASH, "_diffrn_orient_matrix_type ",
                  " 'As defined by Busing & Levy (1967)' ");
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        textio::write(unit, "_diffrn_orient_matrix_UB_", I{i, 1}, I{j, 1}, X{5},
                      RF{ORIENTATION.UB(i, j), 10, 7});
  }

  // Every measured reflection but the standards: the classified types W, M,
  // R, S, F and the unclassified N together. A data set may mix them (a
  // diffractometer run of N reflections with a few marked W or S); counting
  // the N ones only when no classified one exists reported a handful of
  // reflections for a whole data set.
  long long reflections = 0;  // summed in 64 bits: counts near the 32-bit limit must not wrap
  for (int t : {1, 2, 3, 4, 5, 7}) reflections += TYPE_COUNTS.TYPE_COUNT(t);
  textio::write(unit, SLASH, SLASH, A{"_diffrn_reflns_number", 32}, RI{reflections, 5});
  // The channel remembers a failed write: the close then keeps the old file.
  if (!textio::close(unit)) {
    if (!REPORT_REPLACED_WHILE_WRITTEN(unit, name, "Kalvoro")) GUIERR("Kalvoro", MSG_CIF_NOT_WRITTEN);
    return;
  }

  gmDisplayMessageBox("KALVORO", "Cif created successfully", GICON_INFORMATION, GBUTTONS_OK);
}

}  // namespace kalvoro
