// Reading the data file of an Enraf CAD4 kappa diffractometer: the header
// (title, standards, wavelengths, attenuator, speeds) and the reflections of
// ten records each, with their kappa angles turned into Eulerian ones.
//
// Every record carries a two-digit code; the whole file may be shifted right
// by up to four columns, which the first record shows by where its code "21"
// stands. A header, then per reflection: record 1 (indices, scan flags,
// speed), record 2 (theta, phi, omega, kappa, scan width), eight records of
// twelve counts:
//   "21      KALVORO CAD4 EXAMPLE"
//   " 1     2    1    1    1         00 000   6"
//   " 2     2   4.889   26.100   10.500   30.200  0.950"
//   " 3     2   13  15  16    8  12  17   12  12   8   19  17  14"
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/cad4_febo_tarvel.h"
#include "data/layout_readers.h"
#include "data/layout_standards.h"
#include "shell/program_end.h"
#include "textio/channels.h"
#include "textio/fixed_read.h"
#include "textio/text.h"

namespace kalvoro {
namespace {

using textio::Fields;
using textio::ReadResult;

// The CAD4 scan constants of record 22 and the column shift of the file; they
// live for the whole run, so a header without record 22 keeps the speeds of
// the CAD4 file read before (none in the first: the header then fails).
struct Cad4Header {
  int32 STRONG_SPEED = 0;   // a reflection measured at exactly this speed is strong
  int32 WIDTH_DIVISOR = 0;  // sets the minimum speed of the weak-rescanned test
  int32 CAD4_SHIFT = 0;     // columns every field lies to the right of its nominal place
};
Cad4Header CAD4_HEADER;

constexpr int RECORD_WIDTH = 80;
constexpr int STEPS_PER_SCAN = 96;  // eight count records of twelve
constexpr float STEP_INTERVALS = 95.0f;
constexpr float SPEED_UNIT = 16.48f;  // the instrument's speed scale: its speed codes divide it
constexpr float TIME_FACTOR_BASE = 1000.0f;

// The kappa conversion's own constants: degrees to radians, and the sine of
// the angle between the kappa and the omega axis (50 degrees).
constexpr float DTR = 0.017453292f;
constexpr float SIN_KAPPA_ALPHA = 0.76604f;

constexpr const char* FIRST_LINE_ERROR = "ERROR READING FIRST LINE OF DATAFILE";
constexpr const char* HEADER_ERROR = "Error reading file header";

// Column c of the layout table in a file shifted by s.
int col(int c) { return CAD4_HEADER.CAD4_SHIFT + c; }

// The next header record, or the end of the run.
void read_header_record(std::string& line) {
  if (textio::read_record(UNIT::INPUT, line, RECORD_WIDTH) != ReadResult::OK) END_PROGRAM(HEADER_ERROR);
}

int32 header_code(const std::string& line) {
  Fields f(line);
  const int32 code = f.i(col(1), col(2));
  if (!f.ok()) END_PROGRAM(HEADER_ERROR);
  return code;
}

// The standard lines after a record 27, up to the first record with a code.
// That record is stepped back, so that a code 1, 22 or 32 ending the block is
// acted on as anywhere else in the header.
void read_standards_block() {
  Standards& st = STANDARDS;
  st.NSTD = 0;
  std::string line;
  for (;;) {
    read_header_record(line);
    if (header_code(line) != 0) {
      textio::backspace(UNIT::INPUT);
      return;
    }
    if (st.NSTD >= MAX_STANDARDS) END_PROGRAM("More than 10 standards");
    Fields f(line);
    f.T(col(5));
    const int32 h = f.I(3), k = f.I(3), l = f.I(3);
    if (!f.ok()) END_PROGRAM(HEADER_ERROR);
    st.NSTD += 1;
    st.STDHKL(st.NSTD, 1) = h;
    st.STDHKL(st.NSTD, 2) = k;
    st.STDHKL(st.NSTD, 3) = l;
  }
}

// Whether the six scan flags of record 1 have letter at place i (1-based).
bool flag_is(const std::string& flags, int i, char letter) {
  return static_cast<int>(flags.size()) >= i && flags[static_cast<std::size_t>(i - 1)] == letter;
}

}  // namespace

void RESET_CAD4_HEADER() { CAD4_HEADER = Cad4Header{}; }

void READ_CAD4_HEADER(int32& status) {
  status = 0;
  std::string line;
  if (textio::read_record(UNIT::INPUT, line, RECORD_WIDTH) != ReadResult::OK) END_PROGRAM(FIRST_LINE_ERROR);
  const std::size_t at = line.find("21");
  if (at == std::string::npos || at > 4) END_PROGRAM(FIRST_LINE_ERROR);
  CAD4_HEADER.CAD4_SHIFT = static_cast<int32>(at);
  PROGRAM_STATE.TITLE = textio::utf8_prefix(std::string_view(line).substr(static_cast<std::size_t>(col(9) - 1)), 28);

  for (;;) {
    read_header_record(line);
    const int32 code = header_code(line);
    Fields f(line);
    if (code == 27) {
      read_standards_block();
    } else if (code == 32) {
      f.T(col(34));
      const float w1 = f.F(9, 2), w2 = f.F(9, 2), atten = f.F(9, 2);
      if (!f.ok()) END_PROGRAM(HEADER_ERROR);
      INSTRUMENT.WAVEL(1) = w1;
      INSTRUMENT.WAVEL(2) = w2;
      INSTRUMENT.ATTEN = atten;
    } else if (code == 22) {
      f.T(col(49));
      const int32 strong = f.I(2), divisor = f.I(4);
      if (!f.ok()) END_PROGRAM(HEADER_ERROR);
      CAD4_HEADER.STRONG_SPEED = strong;
      CAD4_HEADER.WIDTH_DIVISOR = divisor;
    } else if (code >= 21 && code <= 33) {
      // Instrument settings the reduction does not use.
    } else if (code == 1) {
      textio::backspace(UNIT::INPUT);
      break;
    } else {
      END_PROGRAM(HEADER_ERROR);
    }
  }
  // The minimum speed of every reflection is worked out from this divisor:
  // without a record 22 (in this file or a CAD4 file before it) there is none.
  if (CAD4_HEADER.WIDTH_DIVISOR <= 0) END_PROGRAM(HEADER_ERROR);
  CURRENT_REFLECTION.NSTEPS = STEPS_PER_SCAN;
  for (int i = 1; i <= STANDARDS.NSTD; ++i) STANDARDS.STDSTEPS(i) = STEPS_PER_SCAN;
}

void READ_CAD4_REFLECTION(int32& status) {
  status = READ_STATUS::READ;
  CurrentReflection& r = CURRENT_REFLECTION;
  std::string line;
  std::string flags;
  int32 speed = 0;

  // Record 1 of the next reflection that is not to be passed over.
  for (;;) {
    switch (textio::read_record(UNIT::INPUT, line, RECORD_WIDTH)) {
      case ReadResult::OK: break;
      case ReadResult::END_OF_FILE: status = READ_STATUS::END_OF_DATA; return;
      case ReadResult::ERROR: status = READ_STATUS::READ_ERROR; return;
    }
    if (line.substr(0, 5).find('$') != std::string::npos) {
      status = READ_STATUS::END_OF_DATA;
      return;
    }
    Fields f(line);
    const int32 code = f.i(col(1), col(2));
    if (!f.ok()) {
      status = READ_STATUS::READ_ERROR;
      return;
    }
    // A record 2 here belongs to a reflection whose record 1 was not
    // recognised: that reflection is reported, not passed over unseen (the
    // next call passes over the rest of its records).
    if (code == 2) {
      status = READ_STATUS::SKIPPED;
      return;
    }
    if (code != 1) continue;
    f.T(col(3));
    const int32 iseq = f.I(6);
    const int32 h = f.I(5), k = f.I(5), l = f.I(5);
    f.X(1);
    flags = f.A(6);
    f.T(col(38));
    speed = f.I(4);
    if (!f.ok()) {
      status = READ_STATUS::READ_ERROR;
      return;
    }
    r.ISEQ = iseq;
    r.HKL(1) = h;
    r.HKL(2) = k;
    r.HKL(3) = l;
    if (!flag_is(flags, 2, 'X')) break;
    // Passed over: its record 2 is dropped here, its count records by the
    // search for the next code 1.
    switch (textio::read_record(UNIT::INPUT, line, RECORD_WIDTH)) {
      case ReadResult::OK: break;
      case ReadResult::END_OF_FILE: status = READ_STATUS::END_OF_DATA; return;
      case ReadResult::ERROR: status = READ_STATUS::READ_ERROR; return;
    }
  }

  // Record 2: the kappa setting angles and the scan width.
  if (textio::read_record(UNIT::INPUT, line, RECORD_WIDTH) != ReadResult::OK) {
    status = READ_STATUS::READ_ERROR;
    return;
  }
  Vec<float, 4> KAPPA_ANGLES;
  {
    Fields f(line);
    f.T(col(1));
    const int32 code = f.I(2), iseq = f.I(6);
    KAPPA_ANGLES(1) = f.F(8, 3);  // theta
    KAPPA_ANGLES(2) = f.F(9, 3);  // phi
    KAPPA_ANGLES(3) = f.F(9, 3);  // omega
    KAPPA_ANGLES(4) = f.F(9, 3);  // kappa
    const float width = f.F(7, 3);
    if (!f.ok() || iseq != r.ISEQ || code != 2) {
      status = READ_STATUS::READ_ERROR;
      return;
    }
    r.SCAN_WIDTH = width;
    r.STEP = r.SCAN_WIDTH / STEP_INTERVALS;
  }

  // Records 3 to 10: twelve counts each. A record whose counts cannot be read
  // spoils the reflection, but the rest are read so that the next call starts
  // at the next reflection.
  for (int k = 3; k <= 10; ++k) {
    switch (textio::read_record(UNIT::INPUT, line, RECORD_WIDTH)) {
      case ReadResult::OK: break;
      case ReadResult::END_OF_FILE: status = READ_STATUS::READ_ERROR; return;
      case ReadResult::ERROR: status = READ_STATUS::SKIPPED; continue;
    }
    Fields f(line);
    f.T(col(1));
    const int32 code = f.I(2), iseq = f.I(6);
    int32 counts[12];
    for (int g = 0; g < 4; ++g) {
      f.X(1);
      for (int j = 0; j < 3; ++j) counts[3 * g + j] = f.I(4);
    }
    if (!f.ok()) {
      status = READ_STATUS::SKIPPED;
      continue;
    }
    for (int j = 0; j < 12; ++j) r.COUNTS(12 * (k - 3) + j + 1) = static_cast<float>(counts[j]);
    if (iseq != r.ISEQ || code != k) {
      status = READ_STATUS::READ_ERROR;
      return;
    }
  }
  if (status == READ_STATUS::SKIPPED) return;
  r.NSTEPS = STEPS_PER_SCAN;

  // A speed of 0 gives no counting time to scale by.
  if (speed == 0) {
    status = READ_STATUS::SKIPPED;
    return;
  }
  ANGLE_CONVERT(KAPPA_ANGLES, r.ANGLES, status);
  r.STEP_TIME = static_cast<float>(speed) * (r.SCAN_WIDTH / STEP_INTERVALS) / SPEED_UNIT / 60.0f;
  r.TIME_FACTOR = TIME_FACTOR_BASE / static_cast<float>(std::abs(speed));

  if (flag_is(flags, 1, 'I')) {
    r.STD_INDEX = FIND_HEADER_STANDARD();  // ends the run when the header did not list it
    r.TYPE = REFLECTION_TYPE::STANDARD;
    return;
  }
  r.STD_INDEX = 0;
  if (flag_is(flags, 4, 'W')) {
    r.TYPE = REFLECTION_TYPE::WEAK;
  } else if (speed < 0) {
    // Measured with the attenuator in: without a factor for it the
    // intensity cannot be put on the common scale.
    if (!(INSTRUMENT.ATTEN > 0.0f)) {
      status = READ_STATUS::SKIPPED;
      return;
    }
    r.TIME_FACTOR = r.TIME_FACTOR / INSTRUMENT.ATTEN;
    r.TYPE = REFLECTION_TYPE::FILTERED;
  } else if (speed == CAD4_HEADER.STRONG_SPEED) {
    r.TYPE = REFLECTION_TYPE::STRONG;
  } else {
    // The slowest speed the instrument rescans a weak reflection at.
    const int32 widths =
        static_cast<int32>(r.SCAN_WIDTH / static_cast<float>(CAD4_HEADER.WIDTH_DIVISOR) / 60.0f) + 1;
    if (widths == 0) {  // only a scan width below -60 x the divisor
      status = READ_STATUS::SKIPPED;
      return;
    }
    const int32 m = static_cast<int32>(SPEED_UNIT / static_cast<float>(widths));
    r.TYPE = std::abs(speed - m) < 2 ? REFLECTION_TYPE::WEAK_RESCANNED : REFLECTION_TYPE::RESCANNED;
  }
}

// The kappa axis is inclined by alpha to the omega axis. Setting the crystal
// with kappa tilts the phi axis by chi = 2 asin(sin(alpha) sin(kappa/2)) and
// turns omega and phi both by delta, where tan(delta) = cos(alpha)
// tan(kappa/2). Written with atan2, delta is exact for every kappa; the
// usual acos(cos(kappa/2) / cos(chi/2)) loses it near kappa = 0, where the
// ratio rounds to 1 and delta jumps by up to 0.08 degrees.
void ANGLE_CONVERT(const Vec<float, 4>& KAPPA_ANGLES, Vec<float, 4>& ANGLES, int32& /*status*/) {
  static const float COS_KAPPA_ALPHA = std::sqrt(1.0f - SIN_KAPPA_ALPHA * SIN_KAPPA_ALPHA);
  const float theta = KAPPA_ANGLES(1), phi = KAPPA_ANGLES(2), omega = KAPPA_ANGLES(3), kappa = KAPPA_ANGLES(4);
  const float S = std::sin(DTR * kappa / 2.0f);
  const float C = std::cos(DTR * kappa / 2.0f);
  const float chi = 2.0f * std::asin(SIN_KAPPA_ALPHA * S) / DTR;
  const float delta = std::atan2(COS_KAPPA_ALPHA * S, C) / DTR;
  ANGLES(1) = 2.0f * theta;
  ANGLES(2) = omega + delta - theta;
  ANGLES(3) = chi;
  ANGLES(4) = phi + delta;
}

}  // namespace kalvoro
