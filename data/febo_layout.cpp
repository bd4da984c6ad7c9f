// Reading the data file of a Phillips Febo diffractometer: a fixed-column
// header with title, cell and orientation matrix, then free-format
// reflections that carry no setting angles (they come from the matrix) and no
// step width (the user gives it).
//
//   0 2 0 0 0 0 0 25 100        code, h k l, three unused, steps, speed
//   12 15 11 14 16 ...          the counts, ten to a line
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/cad4_febo_tarvel.h"
#include "data/layout_readers.h"
#include "geometry/angles.h"
#include "platform/kit.h"
#include "shell/small_windows.h"
#include "textio/channels.h"
#include "textio/fixed_read.h"
#include "textio/format.h"
#include "textio/list_read.h"
#include "textio/text.h"

namespace kalvoro {
namespace {

using textio::Fields;
using textio::ListRead;
using textio::ListStatus;
using textio::ReadResult;

constexpr int RECORD_WIDTH = 80;
constexpr int COUNTS_PER_GROUP = 10;
constexpr int32 FULL_SPEED = 100;  // the speed every other one is scaled to
constexpr int32 CODE_NORMAL = 0;
constexpr int32 CODE_STANDARD_A = 6;
constexpr int32 CODE_STANDARD_B = 7;

// Messages are written as the 80-character line of their layout.
void error_box(const std::string& text) { GUIERR("Kalvoro", textio::format_A(text, 80)); }

bool read_header_record(std::string& line) {
  return textio::read_record(UNIT::INPUT, line, RECORD_WIDTH) == ReadResult::OK;
}

bool is_standard_code(int32 icode) { return icode == CODE_STANDARD_A || icode == CODE_STANDARD_B; }

// Reads the count groups of one reflection into COUNTS(1..NSTEPS): ten to a
// group, each group starting on a new record. Returns 11 when the file ends
// inside them, 13 when a group could not be read (all are read all the same),
// else 0. Counts beyond MAX_STEPS are read and dropped.
int32 read_counts(int32 nsteps) {
  Vec<int32, MAX_STEPS> work;
  int32 result = READ_STATUS::READ;
  const int32 full_groups = nsteps > 0 ? nsteps / COUNTS_PER_GROUP : 0;
  const int32 rest = nsteps > 0 ? nsteps % COUNTS_PER_GROUP : 0;
  for (int32 g = 0; g <= full_groups; ++g) {
    const int32 n = g < full_groups ? COUNTS_PER_GROUP : rest;
    if (n == 0) break;
    int32 values[COUNTS_PER_GROUP] = {};
    ListRead in(UNIT::INPUT);
    for (int32 j = 0; j < n; ++j) in >> values[j];
    if (in.status() == ListStatus::END_OF_FILE) return READ_STATUS::READ_ERROR;
    if (!in.ok()) {
      result = READ_STATUS::SKIPPED;
      continue;
    }
    if (g * COUNTS_PER_GROUP >= MAX_STEPS) continue;  // read and dropped
    for (int32 j = 0; j < n; ++j) {
      const int32 i = g * COUNTS_PER_GROUP + j + 1;
      if (i <= MAX_STEPS) work(i) = values[j];
    }
  }
  const int32 stored = nsteps < MAX_STEPS ? nsteps : MAX_STEPS;
  for (int32 i = 1; i <= stored; ++i) CURRENT_REFLECTION.COUNTS(i) = static_cast<float>(work(i));
  return result;
}

}  // namespace

void READ_FEBO_HEADER(int32& status) {
  ASK_STEP_SIZE(CURRENT_REFLECTION.STEP);
  std::string line;
  if (!read_header_record(line)) {
    status = READ_STATUS::READ_ERROR;
    return;
  }
  const std::string title(textio::utf8_prefix(std::string_view(line).substr(2), 60));
  Vec<float, 6> cell;
  Mat<float, 3, 3> ub;
  bool ok = read_header_record(line);  // record 2, not used
  if (ok) ok = read_header_record(line);
  if (ok) {
    Fields f(line);
    f.X(4);
    for (int i = 1; i <= 6; ++i) cell(i) = f.F(8, 0);
    ok = f.ok();
  }
  if (ok) ok = read_header_record(line);  // record 4, not used
  for (int i = 1; ok && i <= 3; ++i) {
    ok = read_header_record(line);
    if (!ok) break;
    Fields f(line);
    f.X(3);
    for (int j = 1; j <= 3; ++j) ub(i, j) = f.F(10, 0);
    ok = f.ok();
  }
  // The file's matrix is free of the wavelength: divided by the instrument's
  // first wavelength it gives diffraction vectors in 1/Angstrom, so there
  // must be one.
  const float wavelength = INSTRUMENT.WAVEL(1);
  if (!ok || !(wavelength > 0.0f)) {
    status = READ_STATUS::READ_ERROR;
    return;
  }
  PROGRAM_STATE.TITLE = title;
  for (int i = 1; i <= 6; ++i) ORIENTATION.CELL(i) = cell(i);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) ORIENTATION.UB(i, j) = ub(i, j) / wavelength;
  // The matrix gives this layout its setting angles; it is no refined
  // orientation matrix, and one left flagged by an earlier data set must not
  // be taken for it.
  ORIENTATION.UB_FLAG = 0;

  // Records starting "P" or "V" (the instrument's settings) up to the first
  // reflection line, which starts with a digit.
  for (;;) {
    if (!read_header_record(line)) {
      status = READ_STATUS::READ_ERROR;
      return;
    }
    const char c = line[0];
    if (c == 'P' || c == 'V') continue;
    if (c >= '0' && c <= '9') {
      textio::backspace(UNIT::INPUT);
      CURRENT_REFLECTION.ISEQ = 0;
      return;
    }
    status = READ_STATUS::READ_ERROR;
    return;
  }
}

void READ_FEBO_REFLECTION(int32& status) {
  status = READ_STATUS::READ;
  CurrentReflection& r = CURRENT_REFLECTION;
  int32 icode = 0, h = 0, k = 0, l = 0, unused = 0, nsteps = 0, speed = 0;
  {
    ListRead in(UNIT::INPUT);
    in >> icode >> h >> k >> l >> unused >> unused >> unused >> nsteps >> speed;
    if (in.status() == ListStatus::END_OF_FILE) {
      status = READ_STATUS::END_OF_DATA;
      return;
    }
    if (!in.ok()) {
      status = READ_STATUS::READ_ERROR;
      return;
    }
  }
  r.HKL(1) = h;
  r.HKL(2) = k;
  r.HKL(3) = l;
  r.NSTEPS = nsteps;
  if (h == 0 && k == 0 && l == 0) {
    status = READ_STATUS::END_OF_DATA;
    return;
  }
  r.ISEQ += 1;

  if (is_standard_code(icode)) {
    IDENTIFY_STANDARD(status);
    if (status != 0) {
      r.STD_INDEX = 0;
      error_box(textio::fmt("Error converting datafile: hkl = ", textio::I{h, 3}, textio::I{k, 3},
                            textio::I{l, 3}, " not a standard"));
      status = READ_STATUS::READ;
    }
  } else if (icode == CODE_NORMAL) {
    r.STD_INDEX = 0;
  } else {
    error_box(textio::fmt("Error converting datafile: ICODE=", textio::I{icode, 1}, " iseq =",
                          textio::I{r.ISEQ, 5}, " hkl=", textio::I{h, 4}, textio::I{k, 4}, textio::I{l, 4}));
    status = READ_STATUS::READ_ERROR;
    return;
  }

  // Every negative speed was measured with the attenuator in, as -100 is:
  // scaled by the factor and by the speed, never made negative.
  bool usable = true;
  if (speed == FULL_SPEED) {
    r.TIME_FACTOR = 1.0f;
    r.TYPE = REFLECTION_TYPE::NORMAL;
  } else if (speed < 0) {
    r.TIME_FACTOR = INSTRUMENT.ATTEN * (100.0f / std::fabs(static_cast<float>(speed)));
    r.TYPE = REFLECTION_TYPE::FILTERED;
  } else if (speed > 0) {
    r.TIME_FACTOR = 100.0f / static_cast<float>(speed);
    r.TYPE = REFLECTION_TYPE::NORMAL;
  } else {
    usable = false;  // speed 0: no counting time to scale by
  }
  if (r.STD_INDEX != 0) r.TYPE = REFLECTION_TYPE::STANDARD;

  // The angles at the instrument's wavelength: UB / WAVEL(1) is the matrix
  // of the header scaled for it.
  ANGLES_FROM_UB(r.HKL, r.ANGLES, INSTRUMENT.WAVEL(1));

  const int32 counts_status = read_counts(nsteps);
  if (counts_status != READ_STATUS::READ) {
    status = counts_status;
    return;
  }
  // A scan of no steps, or of more than the work file holds, is dropped once
  // its counts have been passed over.
  if (!usable || nsteps < 1 || nsteps > MAX_STEPS) status = READ_STATUS::SKIPPED;
}

void IDENTIFY_STANDARD(int32& status) {
  status = 0;
  Standards& st = STANDARDS;
  CurrentReflection& r = CURRENT_REFLECTION;
  for (int i = 1; i <= st.NSTD; ++i) {
    if (st.STDHKL(i, 1) == r.HKL(1) && st.STDHKL(i, 2) == r.HKL(2) && st.STDHKL(i, 3) == r.HKL(3)) {
      r.STD_INDEX = i;
      return;
    }
  }
  if (st.NSTD >= MAX_STANDARDS) {
    GUIERR("Kalvoro", "Too many standards");
    status = 1;
    return;
  }
  st.NSTD += 1;
  for (int j = 1; j <= 3; ++j) st.STDHKL(st.NSTD, j) = r.HKL(j);
  r.STD_INDEX = st.NSTD;
}

}  // namespace kalvoro
