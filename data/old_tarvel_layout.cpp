// Reading the step-scan file of the older diffractometer-control program
// ("Old Tarvel"): no header, and per reflection a run of count records and a
// descriptor with the indices, setting angles and counting time per step.
//
//   "* 43 0    16    12    16 ..."                        steps, time override, 21 counts
//   "         780   773   703 ..."                         21 counts more
//   "    11  0  2  0   6.598   3.299   0.000  90.000 ..."  descriptor
//
// The file carries no step width (the user gives it) and no title (the file
// name serves). A record's kind shows in its look: a descriptor alone has
// decimal points (its angles), a reflection's first count record alone is
// marked "*" in column 1 without them (a descriptor marked "*" is followed
// by another that replaces it). A reflection that cannot be read is passed
// over up to the next first count record, so that the ones after it are read.
#include <functional>
#include <string>

#include "data/cad4_febo_tarvel.h"
#include "data/data_records.h"
#include "data/layout_readers.h"
#include "data/line_ledger.h"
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
constexpr int COUNT_FIELD = 6;
constexpr int FIRST_COUNT_COLUMN = 7;  // count 1 of a record in columns 7-12
constexpr int ANGLES_END = 47;         // phi, F8.3 in columns 40-47
constexpr std::size_t TITLE_NAME_LENGTH = 50;

enum class Kind { FIRST_COUNTS, MORE_COUNTS, DESCRIPTOR };

Kind kind_of(const DataRecord& record) {
  if (record.text.find('.') != std::string::npos) return Kind::DESCRIPTOR;
  return record.text[0] == '*' ? Kind::FIRST_COUNTS : Kind::MORE_COUNTS;
}

std::string record_name(int32 c) { return c == 0 ? "the first count record" : "count record " + std::to_string(c + 1); }

// The 21 counts of count record c (0 the first) from column 7 into
// COUNTS(21c+1..), never beyond the work file's MAX_STEPS. Those of the
// scan's nsteps must be in the record; the rest may be left off. Empty, or
// why they cannot be taken.
std::string take_counts(const DataRecord& record, int32 c, int32 nsteps) {
  const int32 first = COUNTS_PER_RECORD * c + 1;
  int32 used = nsteps - first + 1;
  if (used > COUNTS_PER_RECORD) used = COUNTS_PER_RECORD;
  if (used < 0) used = 0;
  Fields f(record.text);
  f.T(FIRST_COUNT_COLUMN);
  int32 counts[COUNTS_PER_RECORD];
  for (int32& n : counts) n = f.I(COUNT_FIELD);
  if (!record.reaches(FIRST_COUNT_COLUMN - 1 + COUNT_FIELD * used)) return record_name(c) + " cut short";
  if (!f.ok()) return record_name(c) + " cannot be read";
  if (record.text_past(COUNT_RECORD_WIDTH)) return record_name(c) + ": text past column 132";
  for (int j = 0; j < COUNTS_PER_RECORD && first + j <= MAX_STEPS; ++j)
    CURRENT_REFLECTION.COUNTS(first + j) = static_cast<float>(counts[j]);
  return {};
}

// The reflection starting at line first is left out; with rest, the records
// of it still to come (up to the next reflection's first count record) are
// passed over with it.
void lose(std::int64_t first, const std::string& why, bool rest, int32& status) {
  const auto part = [](const DataRecord& record) { return kind_of(record) != Kind::FIRST_COUNTS; };
  leave_out_reflection(first, why, COUNT_RECORD_WIDTH, rest ? part : std::function<bool(const DataRecord&)>{}, status);
}

// A first count record: "*" in column 1 and its steps and override readable.
bool first_count_record(const DataRecord& record) {
  if (record.blank() || kind_of(record) != Kind::FIRST_COUNTS) return false;
  Fields f(record.text);
  f.X(1);
  f.I(3);
  f.I(2);
  return f.ok();
}

}  // namespace

void RESET_OLD_TARVEL_REFERENCE() { OLD_TARVEL = OldTarvelReference{}; }

void READ_OLD_TARVEL_HEADER(int32& status) {
  status = 0;
  PROGRAM_STATE.TITLE = "Data from " + std::string(textio::utf8_prefix(PROGRAM_STATE.DATA_FILE.view(), TITLE_NAME_LENGTH));
  ASK_STEP_SIZE(CURRENT_REFLECTION.STEP);
  // No header to read: a file of the layout is known by its reflections. One
  // without a single first count record (empty, or of another layout) is
  // refused; the file is read again from its start for the reflections.
  DataRecord record;
  bool any_record = false;
  for (;;) {
    if (read_data_record(record, COUNT_RECORD_WIDTH) != ReadResult::OK) {
      LEDGER_HEADER_PROBLEM(UNIT::INPUT, any_record ? "no count record marked \"*\" in column 1" : "the file is empty");
      status = 1;
      break;
    }
    any_record = true;
    if (first_count_record(record)) break;
  }
  textio::rewind(UNIT::INPUT);
}

void READ_OLD_TARVEL_REFLECTION(int32& status) {
  status = READ_STATUS::READ;
  CurrentReflection& r = CURRENT_REFLECTION;
  DataRecord record;
  // The first count record of the next reflection: records before it belong
  // to a reflection whose first count record is lost.
  for (;;) {
    switch (next_data_record(record, COUNT_RECORD_WIDTH)) {
      case ReadResult::OK: break;
      case ReadResult::END_OF_FILE:
        status = READ_STATUS::END_OF_DATA;
        textio::rewind(UNIT::INPUT);
        return;
      case ReadResult::ERROR: status = READ_STATUS::READ_ERROR; return;
    }
    const Kind kind = kind_of(record);
    if (kind == Kind::FIRST_COUNTS) break;
    LEDGER_MARK(UNIT::INPUT, LINE_USE::LOST,
                kind == Kind::DESCRIPTOR ? "a descriptor without its count records"
                                         : "a count record without the first of its reflection");
  }
  const std::int64_t first = input_line();
  take_line();
  Fields head(record.text);
  head.X(1);
  const int32 nsteps = head.I(3);
  const int32 time_override = head.I(2);
  if (!head.ok()) return lose(first, "the steps of the first count record cannot be read", true, status);
  r.NSTEPS = nsteps;
  std::string why = take_counts(record, 0, nsteps);
  if (!why.empty()) return lose(first, why, true, status);

  // The first record holds 21 counts whatever the number of steps; the
  // continuation records the rest, 21 each.
  const int32 continuations = (nsteps - 1) / COUNTS_PER_RECORD;
  for (int32 c = 1; c <= continuations; ++c) {
    if (next_data_record(record, COUNT_RECORD_WIDTH) != ReadResult::OK)
      return lose(first, "the file ends inside the reflection", false, status);
    const Kind kind = kind_of(record);
    if (kind == Kind::FIRST_COUNTS) {
      textio::backspace(UNIT::INPUT);
      return lose(first, record_name(c) + " missing", false, status);
    }
    take_line();
    if (kind == Kind::DESCRIPTOR) return lose(first, record_name(c) + " missing", true, status);
    why = take_counts(record, c, nsteps);
    if (!why.empty()) return lose(first, why, true, status);
  }

  // Descriptors: one marked "*" is replaced by the next. The reference time
  // of the run may come from a descriptor so replaced.
  float first_step_time = 0.0f;
  for (bool first_descriptor = true;; first_descriptor = false) {
    if (next_data_record(record, COUNT_RECORD_WIDTH) != ReadResult::OK)
      return lose(first, "the file ends before the descriptor", false, status);
    const Kind kind = kind_of(record);
    if (kind == Kind::FIRST_COUNTS) {
      textio::backspace(UNIT::INPUT);
      return lose(first, "the descriptor missing", false, status);
    }
    take_line();
    if (kind == Kind::MORE_COUNTS) return lose(first, "no descriptor after the count records", true, status);
    Fields f(record.text);
    const std::string more = f.A(1);
    const int32 iseq = f.I(4), std_index = f.I(1);
    const int32 h = f.I(3), k = f.I(3), l = f.I(3);
    Vec<float, 4> angles;
    for (int i = 1; i <= 4; ++i) angles(i) = f.F(8, 3);
    f.X(36);
    const float step_time = f.F(10, 3);
    // The counting time is not needed where the first count record overrides it.
    if (!record.reaches(time_override != 0 ? ANGLES_END : DESCRIPTOR_WIDTH))
      return lose(first, "the descriptor cut short", true, status);
    if (!f.ok()) return lose(first, "the descriptor cannot be read", true, status);
    if (record.text_past(DESCRIPTOR_WIDTH)) return lose(first, "the descriptor: text past column 93", true, status);
    r.ISEQ = iseq;
    r.STD_INDEX = std_index;
    r.HKL(1) = h;
    r.HKL(2) = k;
    r.HKL(3) = l;
    r.ANGLES = angles;
    r.STEP_TIME = time_override != 0 ? static_cast<float>(time_override) : step_time;
    // A counting time of 0 would give every reflection of the run a time
    // factor of 0 or infinity (and a negative one a negative intensity).
    if (!(r.STEP_TIME > 0.0f)) return lose(first, "no counting time", true, status);
    if (first_descriptor) first_step_time = r.STEP_TIME;
    if (more != "*") break;
  }
  // The work file holds at most MAX_STEPS counts.
  if (nsteps < 1) return lose(first, "no steps", false, status);
  if (nsteps > MAX_STEPS) return lose(first, std::to_string(nsteps) + " steps, more than a scan holds", false, status);
  if (!OLD_TARVEL.set) {
    OLD_TARVEL.REFERENCE_STEP_TIME = first_step_time;
    OLD_TARVEL.set = true;
  }
  r.TIME_FACTOR = OLD_TARVEL.REFERENCE_STEP_TIME / r.STEP_TIME;
  r.SCAN_WIDTH = static_cast<float>(r.NSTEPS) * r.STEP;
  r.TYPE = REFLECTION_TYPE::NORMAL;
}

}  // namespace kalvoro
