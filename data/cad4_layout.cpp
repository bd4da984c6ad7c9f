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
#include <functional>
#include <string>
#include <string_view>

#include "data/cad4_febo_tarvel.h"
#include "data/data_records.h"
#include "data/layout_readers.h"
#include "data/layout_standards.h"
#include "data/line_ledger.h"
#include "textio/channels.h"
#include "textio/fixed_read.h"
#include "textio/text.h"

namespace kalvoro {
namespace {

constexpr const char* WHY_FLAGGED_X = "reflection flagged X in the file";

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
constexpr int FIRST_COUNT_RECORD = 3;
constexpr int LAST_COUNT_RECORD = 10;
constexpr float STEP_INTERVALS = 95.0f;
constexpr float SPEED_UNIT = 16.48f;  // the instrument's speed scale: its speed codes divide it
constexpr float TIME_FACTOR_BASE = 1000.0f;

// The last column (unshifted) of the last field of each record: a record
// that ends before it is cut short, its last number missing.
constexpr int RECORD1_END = 41;   // the speed, I4 in columns 38-41
constexpr int RECORD2_END = 50;   // the scan width, F7.3 in columns 44-50
constexpr int COUNTS_END = 60;    // the twelfth count, I4 in columns 57-60
constexpr int RECORD22_END = 54;  // the width divisor, I4 in columns 51-54
constexpr int RECORD32_END = 60;  // the attenuator factor, F9.2 in columns 52-60
constexpr int STANDARD_END = 13;  // L, I3 in columns 11-13

// The kappa conversion's own constants: degrees to radians, and the sine of
// the angle between the kappa and the omega axis (50 degrees).
constexpr float DTR = 0.017453292f;
constexpr float SIN_KAPPA_ALPHA = 0.76604f;

// Column c of the layout table in a file shifted by s.
int col(int c) { return CAD4_HEADER.CAD4_SHIFT + c; }

// The record code in columns s+1 to s+2 (0 when blank); false when it is no number.
bool record_code(const DataRecord& record, int32& code) {
  Fields f(record.text);
  code = f.i(col(1), col(2));
  return f.ok();
}

// "$" anywhere in columns 1 to 5 ends the data.
bool ends_data(const DataRecord& record) { return record.text.substr(0, 5).find('$') != std::string::npos; }

// A record of a reflection after its record 1.
bool later_record(int32 code) { return code >= 2 && code <= LAST_COUNT_RECORD; }

std::string code_text(int32 code) { return "record " + std::to_string(code); }

// Says why the header cannot be read, with the line read last; the status
// that refuses it.
int32 header_problem(const std::string& why) {
  LEDGER_HEADER_PROBLEM(UNIT::INPUT, why);
  return 1;
}

// The code of a header record; false, with the header refused, when it has none.
bool header_code(const DataRecord& record, int32& code, int32& status) {
  if (record_code(record, code)) return true;
  status = header_problem("no record code in columns " + std::to_string(col(1)) + "-" + std::to_string(col(2)));
  return false;
}

// The standard lines after a record 27, up to the first record with a code.
// That record is stepped back, so that a code 1, 22 or 32 ending the block is
// acted on as anywhere else in the header. status 1 when the block cannot be read.
void read_standards_block(int32& status) {
  Standards& st = STANDARDS;
  st.NSTD = 0;
  DataRecord record;
  for (;;) {
    if (next_data_record(record, RECORD_WIDTH) != ReadResult::OK) {
      status = header_problem("the file ends in the standards");
      return;
    }
    int32 code = 0;
    if (!header_code(record, code, status)) return;
    if (code != 0) {
      textio::backspace(UNIT::INPUT);
      return;
    }
    if (st.NSTD >= MAX_STANDARDS) {
      status = header_problem("more than 10 standards");
      return;
    }
    Fields f(record.text);
    f.T(col(5));
    const int32 h = f.I(3), k = f.I(3), l = f.I(3);
    if (!record.reaches(col(STANDARD_END)) || !f.ok()) {
      status = header_problem("the indices of a standard cannot be read");
      return;
    }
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

// The reflection being read: the line of its record 1, its sequence number
// (when record 1 shows one) and the code of its record taken last.
struct Cad4Reading {
  std::int64_t first = 0;
  int32 iseq = 0;
  bool iseq_known = false;
  int32 last_code = 1;
};

// The sequence number in columns s+3 to s+8; false when it is no number.
bool sequence_number(const DataRecord& record, int32& iseq) {
  Fields f(record.text);
  f.T(col(3));
  iseq = f.I(6);
  return f.ok();
}

// Whether a record is part of the reflection at, after the records of it
// read so far: its sequence number, codes not falling, up to 10. Notes the
// code of each record it takes for the next.
std::function<bool(const DataRecord&)> rest_of(const Cad4Reading& at) {
  return [at, last_code = at.last_code](const DataRecord& record) mutable {
    int32 code = 0, iseq = 0;
    if (!at.iseq_known || ends_data(record) || !record_code(record, code) || !later_record(code) ||
        code < last_code || !sequence_number(record, iseq) || iseq != at.iseq)
      return false;
    last_code = code;
    return true;
  };
}

// The reflection is left out; with rest, the records of it still to come
// are passed over with it.
void lose(const Cad4Reading& at, const std::string& why, bool rest, int32& status) {
  leave_out_reflection(at.first, why, RECORD_WIDTH, rest ? rest_of(at) : std::function<bool(const DataRecord&)>{},
                       status);
}

// Reads record k of the reflection into record. Empty when it is there, else
// why the reflection cannot be read: a record 1 or the end of the data in its
// place is left to be read next.
std::string read_record_k(DataRecord& record, int k, Cad4Reading& at) {
  if (next_data_record(record, RECORD_WIDTH) != ReadResult::OK) return "the file ends inside the reflection";
  int32 code = 0;
  const bool has_code = record_code(record, code);
  if (ends_data(record) || (has_code && code == 1)) {
    textio::backspace(UNIT::INPUT);
    return code_text(k) + " missing";
  }
  take_line();
  if (has_code && code > at.last_code) at.last_code = code;
  if (!has_code || code != k) return code_text(k) + " missing";
  int32 iseq = 0;
  if (!sequence_number(record, iseq) || iseq != at.iseq) return code_text(k) + " of another reflection";
  if (record.text_past(RECORD_WIDTH)) return code_text(k) + ": text past column 80";
  return {};
}

// What record 1 holds.
struct Record1 {
  std::string flags;
  int32 speed = 0;
};

// Reads the fields of record 1; empty, or why they cannot be read.
std::string read_record1(const DataRecord& record, Record1& one) {
  CurrentReflection& r = CURRENT_REFLECTION;
  Fields f(record.text);
  f.T(col(3));
  const int32 iseq = f.I(6);
  const int32 h = f.I(5), k = f.I(5), l = f.I(5);
  f.X(1);
  one.flags = f.A(6);
  f.T(col(38));
  one.speed = f.I(4);
  if (!record.reaches(col(RECORD1_END))) return "record 1 cut short";
  if (!f.ok()) return "record 1 cannot be read";
  if (record.text_past(RECORD_WIDTH)) return "record 1: text past column 80";
  r.ISEQ = iseq;
  r.HKL(1) = h;
  r.HKL(2) = k;
  r.HKL(3) = l;
  return {};
}

// Reads record 2: the kappa setting angles and the scan width.
std::string read_record2(const DataRecord& record, Vec<float, 4>& KAPPA_ANGLES) {
  CurrentReflection& r = CURRENT_REFLECTION;
  Fields f(record.text);
  f.T(col(9));
  KAPPA_ANGLES(1) = f.F(8, 3);  // theta
  KAPPA_ANGLES(2) = f.F(9, 3);  // phi
  KAPPA_ANGLES(3) = f.F(9, 3);  // omega
  KAPPA_ANGLES(4) = f.F(9, 3);  // kappa
  const float width = f.F(7, 3);
  if (!record.reaches(col(RECORD2_END))) return "record 2 cut short";
  if (!f.ok()) return "record 2 cannot be read";
  r.SCAN_WIDTH = width;
  r.STEP = r.SCAN_WIDTH / STEP_INTERVALS;
  return {};
}

// Reads the twelve counts of count record k.
std::string read_counts(const DataRecord& record, int k) {
  Fields f(record.text);
  f.T(col(9));
  int32 counts[12];
  for (int g = 0; g < 4; ++g) {
    f.X(1);
    for (int j = 0; j < 3; ++j) counts[3 * g + j] = f.I(4);
  }
  if (!record.reaches(col(COUNTS_END))) return code_text(k) + " cut short";
  if (!f.ok()) return code_text(k) + " cannot be read";
  for (int j = 0; j < 12; ++j)
    CURRENT_REFLECTION.COUNTS(12 * (k - FIRST_COUNT_RECORD) + j + 1) = static_cast<float>(counts[j]);
  return {};
}

// The type letter and time factor from the flags and the speed; empty, or why
// the reflection cannot be put on the common scale.
std::string classify(const Record1& one) {
  CurrentReflection& r = CURRENT_REFLECTION;
  const int32 speed = one.speed;
  r.TIME_FACTOR = TIME_FACTOR_BASE / static_cast<float>(std::abs(speed));
  if (flag_is(one.flags, 1, 'I')) {
    r.STD_INDEX = LISTED_STANDARD();
    r.TYPE = REFLECTION_TYPE::STANDARD;
    if (r.STD_INDEX == 0) return "a standard the header does not list";
    return {};
  }
  r.STD_INDEX = 0;
  if (flag_is(one.flags, 4, 'W')) {
    r.TYPE = REFLECTION_TYPE::WEAK;
  } else if (speed < 0) {
    // Measured with the attenuator in: without a factor for it the
    // intensity cannot be put on the common scale.
    if (!(INSTRUMENT.ATTEN > 0.0f)) return "measured with the attenuator, and no attenuator factor";
    r.TIME_FACTOR = r.TIME_FACTOR / INSTRUMENT.ATTEN;
    r.TYPE = REFLECTION_TYPE::FILTERED;
  } else if (speed == CAD4_HEADER.STRONG_SPEED) {
    r.TYPE = REFLECTION_TYPE::STRONG;
  } else {
    // The slowest speed the instrument rescans a weak reflection at.
    const int32 widths =
        static_cast<int32>(r.SCAN_WIDTH / static_cast<float>(CAD4_HEADER.WIDTH_DIVISOR) / 60.0f) + 1;
    if (widths == 0) return "scan width out of range";  // only a width below -60 x the divisor
    const int32 m = static_cast<int32>(SPEED_UNIT / static_cast<float>(widths));
    r.TYPE = std::abs(speed - m) < 2 ? REFLECTION_TYPE::WEAK_RESCANNED : REFLECTION_TYPE::RESCANNED;
  }
  return {};
}

}  // namespace

void RESET_CAD4_HEADER() { CAD4_HEADER = Cad4Header{}; }

void READ_CAD4_HEADER(int32& status) {
  status = 0;
  // A header refused leaves the speeds of the CAD4 file read before.
  struct KeptUnlessRead {
    const Cad4Header before = CAD4_HEADER;
    const int32& status;
    ~KeptUnlessRead() {
      if (status != 0) CAD4_HEADER = before;
    }
  } kept{CAD4_HEADER, status};
  DataRecord record;
  if (next_data_record(record, RECORD_WIDTH) != ReadResult::OK) {
    status = header_problem("the file is empty");
    return;
  }
  const std::size_t at = record.text.find("21");
  if (at == std::string::npos || at > 4) {
    status = header_problem("no record code 21 in columns 1-5 of the first record");
    return;
  }
  CAD4_HEADER.CAD4_SHIFT = static_cast<int32>(at);
  PROGRAM_STATE.TITLE =
      textio::utf8_prefix(std::string_view(record.text).substr(static_cast<std::size_t>(col(9) - 1)), 28);

  for (;;) {
    if (next_data_record(record, RECORD_WIDTH) != ReadResult::OK) {
      status = header_problem("the file ends before the first reflection");
      return;
    }
    int32 code = 0;
    if (!header_code(record, code, status)) return;
    Fields f(record.text);
    if (code == 27) {
      read_standards_block(status);
      if (status != 0) return;
    } else if (code == 32) {
      f.T(col(34));
      const float w1 = f.F(9, 2), w2 = f.F(9, 2), atten = f.F(9, 2);
      if (!record.reaches(col(RECORD32_END)) || !f.ok()) {
        status = header_problem("the wavelengths and attenuator factor of record 32 cannot be read");
        return;
      }
      INSTRUMENT.WAVEL(1) = w1;
      INSTRUMENT.WAVEL(2) = w2;
      INSTRUMENT.ATTEN = atten;
    } else if (code == 22) {
      f.T(col(49));
      const int32 strong = f.I(2), divisor = f.I(4);
      if (!record.reaches(col(RECORD22_END)) || !f.ok()) {
        status = header_problem("the speeds of record 22 cannot be read");
        return;
      }
      CAD4_HEADER.STRONG_SPEED = strong;
      CAD4_HEADER.WIDTH_DIVISOR = divisor;
    } else if (code >= 21 && code <= 33) {
      // Instrument settings the reduction does not use.
    } else if (code == 1 || later_record(code)) {
      break;  // the first reflection (a later record of it when its record 1 is lost)
    } else {
      status = header_problem(code == 0 ? std::string("a record without a code outside the standards")
                                        : "record code " + std::to_string(code) + " in the header");
      return;
    }
  }
  // The minimum speed of every reflection is worked out from this divisor:
  // without a record 22 (in this file or a CAD4 file before it) there is none.
  if (CAD4_HEADER.WIDTH_DIVISOR <= 0) {
    status = header_problem("no record 22 with the speeds before the first reflection");
    return;
  }
  textio::backspace(UNIT::INPUT);  // the first reflection's, to be read again
  CURRENT_REFLECTION.NSTEPS = STEPS_PER_SCAN;
  for (int i = 1; i <= STANDARDS.NSTD; ++i) STANDARDS.STDSTEPS(i) = STEPS_PER_SCAN;
}

void READ_CAD4_REFLECTION(int32& status) {
  status = READ_STATUS::READ;
  CurrentReflection& r = CURRENT_REFLECTION;
  DataRecord record;
  Record1 one;
  Cad4Reading at;

  // Record 1 of the next reflection that is not to be passed over. Records
  // of other codes before it belong to a reflection whose record 1 is lost,
  // or to none: they are reported.
  for (;;) {
    switch (next_data_record(record, RECORD_WIDTH)) {
      case ReadResult::OK: break;
      case ReadResult::END_OF_FILE: status = READ_STATUS::END_OF_DATA; return;
      case ReadResult::ERROR: status = READ_STATUS::READ_ERROR; return;
    }
    if (ends_data(record)) {
      LEDGER_MARK(UNIT::INPUT, LINE_USE::END);
      status = READ_STATUS::END_OF_DATA;
      return;
    }
    int32 code = 0;
    if (!record_code(record, code)) {
      LEDGER_MARK(UNIT::INPUT, LINE_USE::LOST, "no record code");
      continue;
    }
    if (code != 1) {
      LEDGER_MARK(UNIT::INPUT, LINE_USE::LOST,
                  later_record(code) ? "a record of a reflection without its record 1"
                                     : "record code " + std::to_string(code) + " between reflections");
      continue;
    }
    at = Cad4Reading{};
    at.first = input_line();
    at.iseq_known = sequence_number(record, at.iseq);
    take_line();
    const std::string why = read_record1(record, one);
    if (!why.empty()) return lose(at, why, true, status);
    if (!flag_is(one.flags, 2, 'X')) break;
    // Passed over as the file says, with the rest of its records: nothing is
    // lost, and the box and the log say which lines.
    LEDGER_MARK(UNIT::INPUT, LINE_USE::PASSED, WHY_FLAGGED_X);
    mark_rest(RECORD_WIDTH, rest_of(at), LINE_USE::PASSED, WHY_FLAGGED_X);
  }

  Vec<float, 4> KAPPA_ANGLES;
  std::string why = read_record_k(record, 2, at);
  if (why.empty()) why = read_record2(record, KAPPA_ANGLES);
  if (!why.empty()) return lose(at, why, true, status);

  // Records 3 to 10: twelve counts each. A record whose counts cannot be read
  // spoils the reflection, but the rest are read so that the next call starts
  // at the next reflection.
  for (int k = FIRST_COUNT_RECORD; k <= LAST_COUNT_RECORD; ++k) {
    const std::string missing = read_record_k(record, k, at);
    if (!missing.empty()) return lose(at, why.empty() ? missing : why, true, status);
    const std::string bad = read_counts(record, k);
    if (why.empty()) why = bad;
  }
  r.NSTEPS = STEPS_PER_SCAN;
  // A speed of 0 gives no counting time to scale by.
  if (why.empty() && one.speed == 0) why = "speed 0";
  if (why.empty()) {
    ANGLE_CONVERT(KAPPA_ANGLES, r.ANGLES, status);
    r.STEP_TIME = static_cast<float>(one.speed) * (r.SCAN_WIDTH / STEP_INTERVALS) / SPEED_UNIT / 60.0f;
    why = classify(one);
  }
  if (!why.empty()) lose(at, why, false, status);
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
