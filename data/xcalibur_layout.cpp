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
#include <string>
#include <string_view>

#include "data/layout_readers.h"
#include "data/layout_standards.h"
#include "shell/program_end.h"
#include "textio/channels.h"
#include "textio/fixed_read.h"
#include "textio/format.h"
#include "textio/list_read.h"

namespace kalvoro {
namespace {

using textio::ReadResult;

constexpr int RECORD_WIDTH = 80;
constexpr int COUNTS_PER_RECORD = 8;
// Degrees to radians as this layout's readers hold it.
constexpr float DTR_XCAL = 0.017453292f;

constexpr const char* MSG_EOF = "UNEXPECTED EOF IN DATAFILE HEADER";
constexpr const char* MSG_VALUE = "ERROR READING DATAFILE HEADER";

int32 XCAL_VERSION = 0;  // 1: the newer layout (a "C" record holding "Version")
int32 LINE_COUNT = 0;    // records read from the current file, for the messages

[[noreturn]] void value_error() { END_PROGRAM(MSG_VALUE); }

// Steps back over the record just read; it is counted again when read again,
// so the numbers in the messages stay those of the file's lines.
void step_back() {
  textio::backspace(UNIT::INPUT);
  --LINE_COUNT;
}

// Reads a record that must follow the one before (a "U" row, a standard):
// the end of the file there ends the run.
void read_following(std::string& record, char expected) {
  int32 flag = 0;
  READ_XCALIBUR_LINE(record, expected, flag);
  if (flag != 0) END_PROGRAM(MSG_EOF);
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
  if (r.status() == textio::ListStatus::END_OF_FILE) END_PROGRAM(MSG_EOF);
  if (!r.ok() || n < 0 || n > MAX_STANDARDS) value_error();
  Standards& s = STANDARDS;
  s.NSTD = n;
  s.STD_INTERVAL = interval;
  std::string line;
  for (int32 i = 1; i <= n; ++i) {
    read_following(line, 'P');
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
    if (!f.ok()) value_error();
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
    if (d == 0) value_error();  // a speed without its widths is of no use
    sh.SCAN_WIDTH_AB(1) = f.f(d + 5, d + 11, 0);
    sh.SCAN_WIDTH_AB(2) = f.f(d + 12, d + 18, 0);
    sh.SCAN_WIDTH_AB(3) = f.f(d + 19, d + 27, 0);
    seen.speed = true;
  } else if (int c2 = key_column(record, "mo s")) {
    sh.NORMAL_STEPS = f.i(c2 + 8, c2 + 12);
    seen.steps = true;
  } else if (int c3 = key_column(record, "wl")) {
    textio::ListRead r(std::string_view(record).substr(static_cast<std::size_t>(c3 + 1)));
    r >> INSTRUMENT.WAVEL(1) >> INSTRUMENT.WAVEL(2);
    if (r.status() == textio::ListStatus::END_OF_FILE) END_PROGRAM(MSG_EOF);
    // The matrix is divided by the first and the alpha2 shift is the ratio
    // of the two: neither works with a wavelength of 0 or less.
    if (!r.ok() || !(INSTRUMENT.WAVEL(1) > 0.0f) || !(INSTRUMENT.WAVEL(2) > 0.0f)) value_error();
    INSTRUMENT.IRATIO = 0.5f;
    INSTRUMENT.NWAVE = 2;
  } else if (int c4 = key_column(record, "rr")) {
    read_standards(record, c4);
  }
  if (!f.ok()) value_error();
}

// Three "U" rows; the first is the record in hand.
void read_matrix(std::string record) {
  Orientation& o = ORIENTATION;
  for (int i = 1; i <= 3; ++i) {
    if (i > 1) read_following(record, 'U');
    textio::Fields f(record);
    f.X(1);
    for (int j = 1; j <= 3; ++j) o.UB(i, j) = f.F(12, 0);
    if (!f.ok()) value_error();
  }
  o.UB_FLAG = 1;
  // The file's matrix is in reciprocal Angstrom units times the wavelength
  // known when it is read.
  const float w = INSTRUMENT.WAVEL(1);
  if (!(w > 0.0f)) value_error();
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) o.UB(i, j) = o.UB(i, j) / w;
}

bool steps_fit(int32 n) { return n >= 1 && n <= MAX_STEPS; }

// What the reflections need from the header: the scan speed and widths, the
// steps of a normal reflection and of each standard. A file lacking them
// would otherwise be read with another file's constants, or none.
bool header_complete(const HeaderSeen& seen) {
  if (!seen.speed || !seen.steps) return false;
  if (!steps_fit(SCAN_HEADER.NORMAL_STEPS)) return false;
  if (SCAN_HEADER.SCAN_SPEED == 0.0f || !std::isfinite(SCAN_HEADER.SCAN_SPEED)) return false;
  for (int32 i = 1; i <= STANDARDS.NSTD; ++i)
    if (!steps_fit(STANDARDS.STDSTEPS(i))) return false;
  return true;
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

}  // namespace

int32 XCALIBUR_LINE_COUNT() { return LINE_COUNT; }

void READ_XCALIBUR_LINE(std::string& record, char expected, int32& flag) {
  ++LINE_COUNT;
  flag = 0;
  const ReadResult got = textio::read_record(UNIT::INPUT, record, RECORD_WIDTH);
  if (got == ReadResult::END_OF_FILE) {
    flag = 1;
    return;
  }
  if (got == ReadResult::ERROR) END_PROGRAM(textio::fmt("ERROR READING FILE AT LINE ", textio::I{LINE_COUNT, 6}));
  if (expected == ' ' || expected == record[0]) return;
  END_PROGRAM(textio::fmt("ERROR READING FILE: EXPECTED ", textio::A{std::string_view(&expected, 1), 1}, ", GOT ",
                          textio::A{std::string_view(record).substr(0, 1), 1}, " AT LINE ",
                          textio::I{LINE_COUNT, 6}));
}

void READ_XCALIBUR_HEADER(int32& status) {
  status = 0;
  PROGRAM_STATE.TITLE = "";
  XCAL_VERSION = 0;
  LINE_COUNT = 0;
  HeaderSeen seen;
  std::string record;
  for (;;) {
    int32 flag = 0;
    READ_XCALIBUR_LINE(record, ' ', flag);
    if (flag != 0) END_PROGRAM(MSG_EOF);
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
        step_back();
        if (!header_complete(seen)) status = 1;
        return;
      default:
        break;  // "G" and anything else
    }
  }
}

void READ_XCALIBUR_REFLECTION(int32& status) {
  status = READ_STATUS::READ;
  CurrentReflection& r = CURRENT_REFLECTION;
  std::string record;
  int32 flag = 0;
  bool standard = false;
  // A "Z" row met here belongs to a reflection whose record was not
  // recognised (a blank or a tab before its "#"): that reflection is
  // reported once its rows have been passed over, not lost unseen.
  bool lost = false;
  for (;;) {
    READ_XCALIBUR_LINE(record, ' ', flag);
    if (flag != 0) {
      status = lost ? READ_STATUS::SKIPPED : READ_STATUS::END_OF_DATA;
      return;
    }
    if (record[0] == '#' || record[0] == 'R') {
      if (!lost) break;
      step_back();
      status = READ_STATUS::SKIPPED;
      return;
    }
    if (record[0] == 'Z') lost = true;
  }
  standard = record[0] == 'R';
  const bool older = XCAL_VERSION == 0;

  // (1X,I5,3X,3I5,F10.0,3X,A2,24X,F6.4); the older layout's standards carry
  // no time factor.
  textio::Fields f(record);
  f.X(1);
  r.ISEQ = f.I(5);
  f.X(3);
  for (int i = 1; i <= 3; ++i) r.HKL(i) = f.I(5);
  f.F(10, 0);
  f.X(3);
  const std::string cls = f.A(2);
  f.X(24);
  if (!(standard && older)) r.TIME_FACTOR = f.F(6, 4);
  if (!f.ok()) { status = READ_STATUS::READ_ERROR; return; }
  if (standard) r.ISEQ = std::abs(r.ISEQ);

  // From here on the end of the file cuts the reflection short: it is
  // reported as skipped, and the next call finds the end of the data.
  for (char expected : {'Z', 'Z', 'E'}) {
    READ_XCALIBUR_LINE(record, expected, flag);
    if (flag != 0) { status = READ_STATUS::SKIPPED; return; }
  }
  textio::Fields e(record);
  e.X(1);
  r.ANGLES(2) = e.F(10, 0);
  r.ANGLES(1) = e.F(10, 0);
  r.ANGLES(3) = e.F(10, 0);
  r.ANGLES(4) = e.F(10, 0);
  if (!e.ok()) { status = READ_STATUS::READ_ERROR; return; }
  READ_XCALIBUR_LINE(record, ' ', flag);
  if (flag != 0) { status = READ_STATUS::SKIPPED; return; }
  if (record[0] == 'S') step_back();

  if (standard) {
    r.STD_INDEX = FIND_HEADER_STANDARD();
    r.NSTEPS = STANDARDS.STDSTEPS(r.STD_INDEX);
  } else {
    r.STD_INDEX = 0;
    r.NSTEPS = SCAN_HEADER.NORMAL_STEPS;
  }
  // The header reader refuses step counts outside the arrays; should one
  // get here all the same, the counts are not read (the next call passes
  // over the "S" records).
  if (!steps_fit(r.NSTEPS)) { status = READ_STATUS::SKIPPED; return; }

  bool count_failure = false;
  const int full = r.NSTEPS / COUNTS_PER_RECORD;
  const int rest = r.NSTEPS % COUNTS_PER_RECORD;
  for (int rec = 0; rec < full + (rest != 0 ? 1 : 0); ++rec) {
    READ_XCALIBUR_LINE(record, 'S', flag);
    if (flag != 0) { status = READ_STATUS::SKIPPED; return; }
    textio::Fields s(record);
    s.X(1);
    int32 counts[COUNTS_PER_RECORD];
    for (int32& c : counts) c = s.I(9);
    if (!s.ok()) count_failure = true;
    const int used = rec < full ? COUNTS_PER_RECORD : rest;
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

  if (count_failure) { status = READ_STATUS::SKIPPED; return; }
  // A scan speed or time factor of 0, a 2theta beyond the scale's reach or
  // a scan of no width gives no usable scan: the reflection is skipped
  // rather than written with infinite or meaningless times and steps.
  const bool usable = sh.SCAN_SPEED != 0.0f && r.TIME_FACTOR != 0.0f &&
                      std::isfinite(twotheta) && std::isfinite(r.ANGLES(2)) && std::isfinite(r.SCAN_WIDTH) &&
                      r.SCAN_WIDTH > 0.0f && std::isfinite(r.STEP) && std::isfinite(r.STEP_TIME) &&
                      std::isfinite(r.TIME_FACTOR);
  if (!usable) status = READ_STATUS::SKIPPED;
}

}  // namespace kalvoro
