// Reading the Xcalibur Ascii layout (*.dca): record-typed lines, the first
// column telling what each holds.
//
//   C Version 2
//   P sc s   0.500 sc w   0.80   0.35    1.000
//   P mo s  20
//   P wl 0.70930 0.71359
//   U   0.0931      0.0131      -0.0452
//   #    1      1    0    0  1234.5      NL                        1.0000
//   Z ...
//   Z ...
//   E     3.370     6.741    10.000    20.000
//   S      101      102 ...
//
// Two generations exist: the newer one carries a comment with "Version"; the
// older one lists a counting time with each standard, has a 2theta scale
// (the third scan-width value) and gives omega at the scan's start.
#include "data/xcalibur_layout.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "data/data_records.h"
#include "data/layout_readers.h"
#include "data/layout_standards.h"
#include "data/line_ledger.h"
#include "textio/channels.h"
#include "textio/fixed_read.h"
#include "textio/list_read.h"

namespace kalvoro {
namespace {

using textio::ReadResult;

constexpr int RECORD_WIDTH = 80;
constexpr int COUNTS_PER_RECORD = 8;
constexpr int COUNT_FIELD = 9;      // (1X,8I9)
constexpr int TIME_FACTOR_END = 69;  // F6.4 in columns 64-69 of a reflection record
constexpr int INDICES_END = 24;      // L, I5 in columns 20-24
constexpr int ANGLES_END = 41;       // (1X,4F10.0)
// Degrees to radians as this layout's readers hold it.
constexpr float DTR_XCAL = 0.017453292f;

int32 XCAL_VERSION = 0;  // 1: the newer layout (a "C" record holding "Version")

// Why the header cannot be read; thrown to READ_XCALIBUR_HEADER, which says
// so with the line read last and refuses the header.
struct HeaderProblem {
  std::string why;
};

[[noreturn]] void value_error(const std::string& what) { throw HeaderProblem{what + " cannot be read"}; }

// Reads a record that must follow the one before (a "U" row, a standard);
// blank lines before it hold nothing.
void read_following(std::string& record, char expected, const char* where) {
  int32 flag = 0;
  do {
    READ_XCALIBUR_LINE(record, ' ', flag);
  } while (flag == 0 && record.find_first_not_of(" \t") == std::string::npos);
  if (flag != 0) throw HeaderProblem{std::string("the file ends in ") + where};
  if (record[0] != expected)
    throw HeaderProblem{std::string("a ") + expected + " record expected in " + where + ", " + record[0] + " found"};
}

// 1-based column at which key first begins in the record, 0 when absent.
int key_column(const std::string& record, const char* key) {
  const std::size_t at = record.find(key);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

void read_standards(const std::string& record, int c) {
  textio::ListRead r(std::string_view(record).substr(static_cast<std::size_t>(c + 1)));
  int32 n = 0, interval = 0, steps = SCAN_HEADER.NORMAL_STEPS;
  r >> n >> interval;
  if (XCAL_VERSION == 0) r >> steps;
  if (r.status() == textio::ListStatus::END_OF_FILE) throw HeaderProblem{"too few values after \"rr\""};
  if (!r.ok() || n < 0 || n > MAX_STANDARDS) value_error("the standards of the \"rr\" record");
  Standards& s = STANDARDS;
  s.NSTD = n;
  s.STD_INTERVAL = interval;
  std::string line;
  for (int32 i = 1; i <= n; ++i) {
    read_following(line, 'P', "the standards");
    textio::Fields f(line);
    if (XCAL_VERSION == 0) {
      f.T(33);
      s.STDHKL(i, 1) = f.I(4);
      s.STDHKL(i, 2) = f.I(4);
      s.STDHKL(i, 3) = f.I(4);
      f.X(5);
      s.STDTIME(i) = f.F(6, 2);
    } else {
      f.T(28);
      s.STDHKL(i, 1) = f.I(4);
      s.STDHKL(i, 2) = f.I(4);
      s.STDHKL(i, 3) = f.I(4);
    }
    if (!f.ok()) value_error("a standard");
    s.STDSTEPS(i) = steps;
  }
}

struct HeaderSeen {
  bool speed = false;
  bool steps = false;
};

// A "P" record: the first of its keys found decides.
void read_parameter(const std::string& record, HeaderSeen& seen) {
  textio::Fields f(record);
  ScanHeader& sh = SCAN_HEADER;
  if (int c = key_column(record, "sc s")) {
    sh.SCAN_SPEED = f.f(c + 4, c + 12, 0);
    const int d = key_column(record, "sc w");
    if (d == 0) throw HeaderProblem{"a scan speed (\"sc s\") without the scan widths (\"sc w\")"};
    sh.SCAN_WIDTH_AB(1) = f.f(d + 5, d + 11, 0);
    sh.SCAN_WIDTH_AB(2) = f.f(d + 12, d + 18, 0);
    sh.SCAN_WIDTH_AB(3) = f.f(d + 19, d + 27, 0);
    if (!f.ok()) value_error("the scan speed or widths");
    seen.speed = true;
  } else if (int c2 = key_column(record, "mo s")) {
    sh.NORMAL_STEPS = f.i(c2 + 8, c2 + 12);
    if (!f.ok()) value_error("the steps (\"mo s\")");
    seen.steps = true;
  } else if (int c3 = key_column(record, "wl")) {
    textio::ListRead r(std::string_view(record).substr(static_cast<std::size_t>(c3 + 1)));
    r >> INSTRUMENT.WAVEL(1) >> INSTRUMENT.WAVEL(2);
    if (r.status() == textio::ListStatus::END_OF_FILE) throw HeaderProblem{"too few values after \"wl\""};
    // The matrix is divided by the first and the alpha2 shift is the ratio
    // of the two: neither works with a wavelength of 0 or less.
    if (!r.ok() || !(INSTRUMENT.WAVEL(1) > 0.0f) || !(INSTRUMENT.WAVEL(2) > 0.0f)) value_error("the wavelengths");
    INSTRUMENT.IRATIO = 0.5f;
    INSTRUMENT.NWAVE = 2;
  } else if (int c4 = key_column(record, "rr")) {
    read_standards(record, c4);
  }
}

// Three "U" rows; the first is the record in hand.
void read_matrix(std::string record) {
  Orientation& o = ORIENTATION;
  for (int i = 1; i <= 3; ++i) {
    if (i > 1) read_following(record, 'U', "the orientation matrix");
    textio::Fields f(record);
    f.X(1);
    for (int j = 1; j <= 3; ++j) o.UB(i, j) = f.F(12, 0);
    if (!f.ok()) value_error("row " + std::to_string(i) + " of the orientation matrix");
  }
  o.UB_FLAG = 1;
  // The file's matrix is in reciprocal Angstrom units times the wavelength
  // known when it is read.
  const float w = INSTRUMENT.WAVEL(1);
  if (!(w > 0.0f)) throw HeaderProblem{"no wavelength to scale the orientation matrix by"};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) o.UB(i, j) = o.UB(i, j) / w;
}

bool steps_fit(int32 n) { return n >= 1 && n <= MAX_STEPS; }

// What the reflections need from the header: the scan speed and widths, the
// steps of a normal reflection and of each standard. A file lacking them
// would otherwise be read with another file's constants, or none.
void check_complete(const HeaderSeen& seen) {
  if (!seen.speed) throw HeaderProblem{"no scan speed (\"sc s\") before the first reflection"};
  if (!seen.steps) throw HeaderProblem{"no steps of a reflection (\"mo s\") before the first reflection"};
  if (!steps_fit(SCAN_HEADER.NORMAL_STEPS)) throw HeaderProblem{"the steps of a reflection are not 1 to 500"};
  if (SCAN_HEADER.SCAN_SPEED == 0.0f || !std::isfinite(SCAN_HEADER.SCAN_SPEED)) throw HeaderProblem{"scan speed 0"};
  for (int32 i = 1; i <= STANDARDS.NSTD; ++i)
    if (!steps_fit(STANDARDS.STDSTEPS(i))) throw HeaderProblem{"the steps of the standards are not 1 to 500"};
}

char reflection_type(const std::string& cls) {
  if (cls == "LT") return REFLECTION_TYPE::WEAK;
  if (cls == "WK") return REFLECTION_TYPE::WEAK_RESCANNED;
  if (cls == "NL") return REFLECTION_TYPE::RESCANNED;
  if (cls == "ST") return REFLECTION_TYPE::STRONG;
  if (cls == "FT") return REFLECTION_TYPE::FILTERED;
  // A class the layout does not name is taken as an ordinary reflection.
  return REFLECTION_TYPE::NORMAL;
}

bool starts_reflection(char c) { return c == '#' || c == 'R'; }
bool reflection_row(char c) { return c == 'Z' || c == 'E' || c == 'S'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string row_name(char letter) { return std::string("the ") + letter + " record"; }

// The reflection starting at line first is left out; with rest, its "Z",
// "E" and "S" rows still to come are passed over with it.
void lose(std::int64_t first, const std::string& why, bool rest, int32& status) {
  const auto part = [](const DataRecord& record) { return reflection_row(record.text[0]); };
  leave_out_reflection(first, why, RECORD_WIDTH, rest ? part : std::function<bool(const DataRecord&)>{}, status);
}

// Reads the next row of the reflection, which must be of type letter. Empty,
// or why the reflection cannot be read; a reflection record in its place is
// left to be read next.
std::string read_row(DataRecord& record, char letter) {
  if (next_data_record(record, RECORD_WIDTH) != ReadResult::OK) return "the file ends inside the reflection";
  if (starts_reflection(record.text[0])) {
    textio::backspace(UNIT::INPUT);
    return row_name(letter) + " missing";
  }
  take_line();
  if (record.text[0] != letter) return row_name(letter) + " missing";
  if (record.text_past(RECORD_WIDTH)) return row_name(letter) + ": text past column 80";
  return {};
}

}  // namespace

int32 XCALIBUR_LINE_COUNT() { return static_cast<int32>(textio::record_number(UNIT::INPUT)); }

void READ_XCALIBUR_LINE(std::string& record, char expected, int32& flag) {
  DataRecord r;
  switch (read_data_record(r, RECORD_WIDTH)) {
    case ReadResult::OK: break;
    case ReadResult::END_OF_FILE: flag = 1; return;
    case ReadResult::ERROR: flag = 3; return;
  }
  record = std::move(r.text);
  flag = expected == ' ' || expected == record[0] ? 0 : 2;
}

void READ_XCALIBUR_HEADER(int32& status) {
  status = 0;
  PROGRAM_STATE.TITLE = "";
  XCAL_VERSION = 0;
  HeaderSeen seen;
  std::string record;
  try {
    for (;;) {
      int32 flag = 0;
      READ_XCALIBUR_LINE(record, ' ', flag);
      if (flag != 0) {
        throw HeaderProblem{textio::record_number(UNIT::INPUT) == 0 ? "the file is empty"
                                                                    : "the file ends before the first reflection"};
      }
      switch (record[0]) {
        case 'C':
          if (record.find("Version") != std::string::npos) XCAL_VERSION = 1;
          break;
        case 'P':
          read_parameter(record, seen);
          break;
        case 'U':
          read_matrix(record);
          break;
        case 'R':
        case '#':
        case 'Z':  // the rows of a first reflection whose record was not recognised: the data begin
          check_complete(seen);
          textio::backspace(UNIT::INPUT);
          return;
        default:
          break;  // "G", blank lines and anything else
      }
    }
  } catch (const HeaderProblem& p) {
    LEDGER_HEADER_PROBLEM(UNIT::INPUT, p.why);
    status = 1;
  }
}

void READ_XCALIBUR_REFLECTION(int32& status) {
  status = READ_STATUS::READ;
  CurrentReflection& r = CURRENT_REFLECTION;
  DataRecord record;
  // The next reflection record. Rows of a reflection before it belong to
  // one whose record is lost; records of other types hold no reflection.
  for (;;) {
    switch (next_data_record(record, RECORD_WIDTH)) {
      case ReadResult::OK: break;
      case ReadResult::END_OF_FILE: status = READ_STATUS::END_OF_DATA; return;
      case ReadResult::ERROR: status = READ_STATUS::READ_ERROR; return;
    }
    const char c = record.text[0];
    if (starts_reflection(c)) break;
    if (reflection_row(c)) {
      LEDGER_MARK(UNIT::INPUT, LINE_USE::LOST, "a Z, E or S record without its reflection record");
    } else if (is_letter(c)) {
      LEDGER_MARK(UNIT::INPUT, LINE_USE::PASSED, std::string("a ") + c + " record between reflections");
    } else {
      LEDGER_MARK(UNIT::INPUT, LINE_USE::LOST, "no record type in column 1");
    }
  }
  const std::int64_t first = input_line();
  take_line();
  const bool standard = record.text[0] == 'R';
  const bool older = XCAL_VERSION == 0;

  // (1X,I5,3X,3I5,F10.0,3X,A2,24X,F6.4); the older layout's standards carry
  // no time factor.
  textio::Fields f(record.text);
  f.X(1);
  const int32 iseq = f.I(5);
  f.X(3);
  Vec<int32, 3> hkl;
  for (int i = 1; i <= 3; ++i) hkl(i) = f.I(5);
  f.F(10, 0);  // not used
  f.X(3);
  const std::string cls = f.A(2);
  f.X(24);
  const bool has_time_factor = !(standard && older);
  const float time_factor = has_time_factor ? f.F(6, 4) : 0.0f;
  if (!record.reaches(has_time_factor ? TIME_FACTOR_END : INDICES_END))
    return lose(first, "the reflection record cut short", true, status);
  if (!f.ok()) return lose(first, "the reflection record cannot be read", true, status);
  if (record.text_past(RECORD_WIDTH)) return lose(first, "the reflection record: text past column 80", true, status);
  r.ISEQ = standard ? std::abs(iseq) : iseq;
  r.HKL = hkl;
  if (has_time_factor) r.TIME_FACTOR = time_factor;

  for (char letter : {'Z', 'Z', 'E'}) {
    const std::string why = read_row(record, letter);
    if (!why.empty()) return lose(first, why, true, status);
  }
  textio::Fields e(record.text);
  e.X(1);
  r.ANGLES(2) = e.F(10, 0);
  r.ANGLES(1) = e.F(10, 0);
  r.ANGLES(3) = e.F(10, 0);
  r.ANGLES(4) = e.F(10, 0);
  if (!record.reaches(ANGLES_END)) return lose(first, "the E record cut short", true, status);
  if (!e.ok()) return lose(first, "the angles of the E record cannot be read", true, status);
  // One more record, passed over unless it is the first of the counts.
  if (next_data_record(record, RECORD_WIDTH) != ReadResult::OK)
    return lose(first, "the file ends inside the reflection", false, status);
  if (starts_reflection(record.text[0])) {
    textio::backspace(UNIT::INPUT);
    return lose(first, "no S records", false, status);
  }
  if (record.text[0] == 'S') {
    textio::backspace(UNIT::INPUT);
  } else {
    take_line();
  }

  if (standard) {
    r.STD_INDEX = LISTED_STANDARD();
    if (r.STD_INDEX == 0) return lose(first, "a standard the header does not list", true, status);
    r.NSTEPS = STANDARDS.STDSTEPS(r.STD_INDEX);
  } else {
    r.STD_INDEX = 0;
    r.NSTEPS = SCAN_HEADER.NORMAL_STEPS;
  }
  // The header reader refuses step counts outside the arrays; should one
  // get here all the same, the counts are not read.
  if (!steps_fit(r.NSTEPS)) return lose(first, "steps outside 1 to 500", true, status);

  // A count record that cannot be read spoils the reflection; the rest are
  // read all the same, so that the next call starts at the next reflection.
  std::string why;
  const int full = r.NSTEPS / COUNTS_PER_RECORD;
  const int rest = r.NSTEPS % COUNTS_PER_RECORD;
  for (int rec = 0; rec < full + (rest != 0 ? 1 : 0); ++rec) {
    const std::string missing = read_row(record, 'S');
    if (!missing.empty()) return lose(first, why.empty() ? missing : why, true, status);
    const int used = rec < full ? COUNTS_PER_RECORD : rest;
    const std::string name = "S record " + std::to_string(rec + 1);
    textio::Fields s(record.text);
    s.X(1);
    int32 counts[COUNTS_PER_RECORD];
    for (int32& c : counts) c = s.I(COUNT_FIELD);
    if (!record.reaches(1 + COUNT_FIELD * used)) {
      if (why.empty()) why = name + " cut short";
    } else if (!s.ok()) {
      if (why.empty()) why = name + " cannot be read";
    }
    for (int j = 0; j < used; ++j) r.COUNTS(rec * COUNTS_PER_RECORD + j + 1) = static_cast<float>(counts[j]);
  }

  const ScanHeader& sh = SCAN_HEADER;
  if (standard) {
    r.TYPE = REFLECTION_TYPE::STANDARD;
  } else {
    r.TYPE = reflection_type(cls);
    if (cls == "FT") r.TIME_FACTOR = r.TIME_FACTOR * INSTRUMENT.ATTEN;
  }

  float& twotheta = r.ANGLES(1);
  if (older && std::fabs(sh.SCAN_WIDTH_AB(3) - 1.0f) > 1.0E-5f)
    twotheta = 2.0f * std::asin(std::sin(DTR_XCAL * twotheta / 2.0f) / sh.SCAN_WIDTH_AB(3)) / DTR_XCAL;
  // The width a + b tan(theta) grows with |theta| on either side of the
  // direct beam.
  r.SCAN_WIDTH = sh.SCAN_WIDTH_AB(1) + sh.SCAN_WIDTH_AB(2) * std::tan(DTR_XCAL * std::fabs(twotheta) / 2.0f);
  const auto n = static_cast<float>(r.NSTEPS);
  r.STEP = r.SCAN_WIDTH / n;
  if (standard && older) {
    const float t = STANDARDS.STDTIME(r.STD_INDEX);
    r.STEP_TIME = t;
    r.TIME_FACTOR = r.SCAN_WIDTH / sh.SCAN_SPEED / (n * t);
  } else {
    r.STEP_TIME = r.SCAN_WIDTH / sh.SCAN_SPEED / r.TIME_FACTOR / n;
  }
  r.ANGLES(2) = older ? r.ANGLES(2) - twotheta * 0.5f - r.SCAN_WIDTH * 0.5f : r.ANGLES(2) - twotheta * 0.5f;

  if (!why.empty()) return lose(first, why, false, status);
  // A scan speed or time factor of 0, a 2theta beyond the scale's reach or
  // a scan of no width gives no usable scan: the reflection is left out
  // rather than written with infinite or meaningless times and steps.
  if (!std::isfinite(twotheta) || !std::isfinite(r.ANGLES(2)))
    return lose(first, "2theta beyond the reach of the 2theta scale", false, status);
  const bool usable = sh.SCAN_SPEED != 0.0f && r.TIME_FACTOR != 0.0f && std::isfinite(r.SCAN_WIDTH) &&
                      r.SCAN_WIDTH > 0.0f && std::isfinite(r.STEP) && std::isfinite(r.STEP_TIME) &&
                      std::isfinite(r.TIME_FACTOR);
  if (!usable) lose(first, "no usable scan width or counting time", false, status);
}

}  // namespace kalvoro
