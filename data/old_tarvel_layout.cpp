// Reading the step-scan file of the older diffractometer-control program
// ("Old Tarvel"): no header, and per reflection a run of count records and a
// descriptor with the indices, setting angles and counting time per step.
//
//   "* 25 0    12    15    11 ..."                    steps, time override, 21 counts
//   "   12    1 0  2  0  0  13.502   6.751   0.000 ..."  descriptor
//
// The file carries no step width (the user gives it) and no title (the file
// name serves).
#include <string>

#include "data/cad4_febo_tarvel.h"
#include "data/layout_readers.h"
#include "shell/program_end.h"
#include "shell/small_windows.h"
#include "textio/channels.h"
#include "textio/fixed_read.h"
#include "textio/text.h"

namespace kalvoro {
namespace {

using textio::Fields;
using textio::ReadResult;

// The counting time per step of the first reflection read in the run: the
// time factors of every Old Tarvel file of the run are relative to it.
struct OldTarvelReference {
  float REFERENCE_STEP_TIME = 0;
  bool set = false;
};
OldTarvelReference OLD_TARVEL;

constexpr int COUNT_RECORD_WIDTH = 132;  // (A1, I3, I2, 21I6) and (6X, 21I6)
constexpr int DESCRIPTOR_WIDTH = 93;     // (A1, I4, I1, 3I3, 4F8.3, 36X, F10.3)
constexpr int COUNTS_PER_RECORD = 21;
constexpr std::size_t TITLE_NAME_LENGTH = 50;

[[noreturn]] void fail(int32& status) {
  status = READ_STATUS::READ_ERROR;
  END_PROGRAM("Error reading datafile");
}

// The next record of a reflection: the file must not end inside one.
void read_within(std::string& line, int width, int32& status) {
  if (textio::read_record(UNIT::INPUT, line, width) != ReadResult::OK) fail(status);
}

// Counts of one count record, from the cursor, into COUNTS(first..), never
// beyond the work file's MAX_STEPS.
void take_counts(Fields& f, int first, int32& status) {
  int32 counts[COUNTS_PER_RECORD];
  for (int32& c : counts) c = f.I(6);
  if (!f.ok()) fail(status);
  for (int j = 0; j < COUNTS_PER_RECORD && first + j <= MAX_STEPS; ++j)
    CURRENT_REFLECTION.COUNTS(first + j) = static_cast<float>(counts[j]);
}

}  // namespace

void RESET_OLD_TARVEL_REFERENCE() { OLD_TARVEL = OldTarvelReference{}; }

void READ_OLD_TARVEL_HEADER(int32& status) {
  status = 0;
  PROGRAM_STATE.TITLE = "Data from " + std::string(textio::utf8_prefix(PROGRAM_STATE.DATA_FILE.view(), TITLE_NAME_LENGTH));
  ASK_STEP_SIZE(CURRENT_REFLECTION.STEP);
}

void READ_OLD_TARVEL_REFLECTION(int32& status) {
  status = READ_STATUS::READ;
  CurrentReflection& r = CURRENT_REFLECTION;
  std::string line;
  switch (textio::read_record(UNIT::INPUT, line, COUNT_RECORD_WIDTH)) {
    case ReadResult::OK: break;
    case ReadResult::END_OF_FILE:
      status = READ_STATUS::END_OF_DATA;
      textio::rewind(UNIT::INPUT);
      return;
    case ReadResult::ERROR: fail(status);
  }
  Fields first(line);
  const std::string mark = first.A(1);
  const int32 nsteps = first.I(3);
  const int32 time_override = first.I(2);
  if (!first.ok()) fail(status);
  r.NSTEPS = nsteps;
  take_counts(first, 1, status);
  if (mark != "*") fail(status);

  // The first record holds 21 counts whatever the number of steps; the
  // continuation records the rest, 21 each.
  const int32 continuations = (nsteps - 1) / COUNTS_PER_RECORD;
  for (int32 c = 1; c <= continuations; ++c) {
    read_within(line, COUNT_RECORD_WIDTH, status);
    Fields f(line);
    f.X(6);
    take_counts(f, COUNTS_PER_RECORD * c + 1, status);
  }

  // Descriptors: one marked "*" is replaced by the next.
  for (;;) {
    read_within(line, DESCRIPTOR_WIDTH, status);
    Fields f(line);
    const std::string more = f.A(1);
    const int32 iseq = f.I(4), std_index = f.I(1);
    const int32 h = f.I(3), k = f.I(3), l = f.I(3);
    Vec<float, 4> angles;
    for (int i = 1; i <= 4; ++i) angles(i) = f.F(8, 3);
    f.X(36);
    const float step_time = f.F(10, 3);
    if (!f.ok()) fail(status);
    r.ISEQ = iseq;
    r.STD_INDEX = std_index;
    r.HKL(1) = h;
    r.HKL(2) = k;
    r.HKL(3) = l;
    r.ANGLES = angles;
    r.STEP_TIME = time_override != 0 ? static_cast<float>(time_override) : step_time;
    // A counting time of 0 would give every reflection of the run a time
    // factor of 0 or infinity (and a negative one a negative intensity).
    if (!(r.STEP_TIME > 0.0f)) fail(status);
    if (!OLD_TARVEL.set) {
      OLD_TARVEL.REFERENCE_STEP_TIME = r.STEP_TIME;
      OLD_TARVEL.set = true;
    }
    r.TIME_FACTOR = OLD_TARVEL.REFERENCE_STEP_TIME / r.STEP_TIME;
    r.SCAN_WIDTH = static_cast<float>(r.NSTEPS) * r.STEP;
    r.TYPE = REFLECTION_TYPE::NORMAL;
    if (more != "*") break;
  }
  // The work file holds at most MAX_STEPS counts; a scan longer than that, or
  // of no steps, cannot be converted.
  if (nsteps < 1 || nsteps > MAX_STEPS) fail(status);
}

}  // namespace kalvoro
