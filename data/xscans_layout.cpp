// Reading the Xscans layout (*.p4t): keyword header, then per reflection a
// fixed-column scan record and its counts in a compact character code.
//
//   TITLE L-alanine, 293 K
//   CHECKR   2    50                      10
//   SOURCE                  0.70930   0.71359
//   CHECKN     1   2   0   0
//   DATA
//        1   1   0   0    6.74    3.37   20.00   10.00 1.90    4.00
//   B5B6B7B;C0C1 ...
#include "data/xscans_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/layout_readers.h"
#include "data/layout_standards.h"
#include "shell/program_end.h"
#include "textio/channels.h"
#include "textio/fixed_read.h"
#include "textio/text.h"

namespace kalvoro {
namespace {

using textio::ReadResult;

constexpr int RECORD_WIDTH = 120;
constexpr int COUNT_RECORD_WIDTH = 80;

constexpr const char* MSG_EOF = "UNEXPECTED EOF IN DATAFILE HEADER";
constexpr const char* MSG_VALUE = "ERROR READING DATAFILE HEADER";

// The terminal symbols in the order of their values 0 to 41.
constexpr std::string_view TERMINALS = "0123456789`~!@#$%^&*()-_=+|\\[{]};:'\",<.>/?";
static_assert(TERMINALS.size() == 42);

constexpr int32 LETTER_BASE = 52;
constexpr int32 TERMINAL_BASE = 42;

// Steps of every scan of the file, from the "CHECKR" record.
int32 XSCANS_STEPS = 0;

[[noreturn]] void value_error() { END_PROGRAM(MSG_VALUE); }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Blank columns between counts; a tab or a stray carriage return counts as one.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool all_blank(std::string_view s) {
  for (char c : s)
    if (!is_blank(c)) return false;
  return true;
}

constexpr std::array<int32, 128> symbol_table() {
  std::array<int32, 128> v{};
  for (std::size_t k = 0; k < TERMINALS.size(); ++k) v[static_cast<unsigned char>(TERMINALS[k])] = static_cast<int32>(k);
  return v;
}

void read_checkr(const std::string& record) {
  textio::Fields f(record);
  f.X(6);
  const int32 n = f.I(4);
  const int32 interval = f.I(6);
  f.X(22);
  const int32 steps = f.I(3);
  // The standards and the steps must fit the records' arrays.
  if (!f.ok() || n < 0 || n > MAX_STANDARDS || steps < 1 || steps > MAX_STEPS) value_error();
  STANDARDS.NSTD = n;
  STANDARDS.STD_INTERVAL = interval;
  for (int32 i = 1; i <= n; ++i) STANDARDS.STDSTEPS(i) = steps;
  XSCANS_STEPS = steps;
  CURRENT_REFLECTION.NSTEPS = steps;
}

void read_source(const std::string& record) {
  textio::Fields f(record);
  const float w1 = f.f(25, 31, 5);
  const float w2 = f.f(35, 41, 5);
  // A blank or negative wavelength would make every alpha2 shift meaningless.
  if (!f.ok() || !(w1 > 0.0f) || !(w2 > 0.0f)) value_error();
  INSTRUMENT.WAVEL(1) = w1;
  INSTRUMENT.WAVEL(2) = w2;
  INSTRUMENT.IRATIO = 0.5f;
  INSTRUMENT.NWAVE = 2;
}

void read_checkn(const std::string& record) {
  textio::Fields f(record);
  f.X(6);
  const int32 j = f.I(6);
  int32 hkl[3];
  for (int32& x : hkl) x = f.I(4);
  if (!f.ok() || j < 1 || j > MAX_STANDARDS) value_error();
  for (int i = 1; i <= 3; ++i) STANDARDS.STDHKL(j, i) = hkl[i - 1];
}

bool starts_with(const std::string& record, std::string_view key) { return record.compare(0, key.size(), key) == 0; }

// The fields of a scan record, (1X,I6,3I4,4F8.2,F5.2,F8.2): sequence number,
// H K L, 2theta, omega, phi, chi, scan width, scan speed.
struct ScanRecord {
  int32 seq = 0;
  int32 hkl[3] = {};
  float angles[4] = {};  // in the file's order: 2theta, omega, phi, chi
  float width = 0;
  float speed = 0;
};
constexpr std::size_t SCAN_FIELDS_END = 64;  // the last column of the scan speed
constexpr int SCAN_VALUES = 10;

// A record that may be a scan record: blank (or a tab) in column 1, then a
// blank, a tab, a digit or a sign, and not empty. The layout's own have
// columns 1 and 2 blank; a sequence number of six digits or a standard's of
// five (" 100000", " -10001") fills column 2. A letter there is a note.
bool may_be_scan_record(const std::string& record) {
  const char c = record[1];
  const bool number_or_blank = c == ' ' || c == '\t' || c == '-' || c == '+' || (c >= '0' && c <= '9');
  return (record[0] == ' ' || record[0] == '\t') && number_or_blank && !all_blank(record);
}

bool has_tab(const std::string& record) {
  return std::string_view(record).substr(0, SCAN_FIELDS_END).find('\t') != std::string_view::npos;
}

// The fields by their columns; a record with a tab among them (an editor's
// doing: every column after it moves) by its numbers, blank- or
// tab-separated, in the same order.
bool read_scan_fields(const std::string& record, ScanRecord& s) {
  if (!has_tab(record)) {
    textio::Fields f(record);
    f.X(1);
    s.seq = f.I(6);
    for (int32& x : s.hkl) x = f.I(4);
    for (float& a : s.angles) a = f.F(8, 2);
    s.width = f.F(5, 2);
    s.speed = f.F(8, 2);
    return f.ok();
  }
  std::vector<std::string_view> values;
  std::string_view rest(record);
  while (static_cast<int>(values.size()) < SCAN_VALUES) {
    const std::size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.find_first_of(" \t"), rest.size());
    values.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  std::int64_t whole[4];
  for (int i = 0; i < 4; ++i)
    if (!textio::parse_int_field(values[static_cast<std::size_t>(i)], whole[i]) || whole[i] <= INT32_MIN ||
        whole[i] > INT32_MAX)
      return false;
  float reals[6];
  for (int i = 0; i < 6; ++i)
    if (!textio::parse_real_field(values[static_cast<std::size_t>(4 + i)], 0, reals[i])) return false;
  s.seq = static_cast<int32>(whole[0]);
  for (int i = 0; i < 3; ++i) s.hkl[i] = static_cast<int32>(whole[i + 1]);
  for (int i = 0; i < 4; ++i) s.angles[i] = reals[i];
  s.width = reals[4];
  s.speed = reals[5];
  return true;
}

}  // namespace

const std::array<int32, 128> XSCANS_SYMBOLS = symbol_table();

int32 XSCANS_SYMBOL_VALUE(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code < 128 ? XSCANS_SYMBOLS[code] : 0;
}

int32 XSCANS_LETTER_VALUE(std::string_view letters) {
  // Horner's scheme from the first letter: count = 42 x (d1 x 52^(n-1) + ...
  // + dn). No weight is formed beyond what the value needs, so a run of
  // leading "A"s (zeros) cannot overflow, and the sum is held in 64 bits and
  // refused as soon as it leaves the 32-bit range.
  std::int64_t acc = 0;
  for (char c : letters) {
    if (!is_letter(c)) return -1;
    const int32 d = c < 91 ? c - 65 : c - 71;
    acc = acc * LETTER_BASE + d;
    if (acc * TERMINAL_BASE > INT32_MAX) return -1;
  }
  return static_cast<int32>(acc * TERMINAL_BASE);
}

void READ_XSCANS_COUNTS(int32& status) {
  status = READ_STATUS::READ;
  CurrentReflection& r = CURRENT_REFLECTION;
  if (r.NSTEPS < 1 || r.NSTEPS > MAX_STEPS) {
    status = READ_STATUS::SKIPPED;
    return;
  }
  int32 k = 0;
  std::string letters;  // the run held so far; it may go on in the next record
  bool bad = false;
  std::string record;
  while (k < r.NSTEPS) {
    if (textio::read_record(UNIT::INPUT, record, RECORD_WIDTH) != ReadResult::OK) {
      status = READ_STATUS::SKIPPED;
      return;
    }
    // The next scan record before the last count: this scan was cut short.
    // It is not taken, and the next reflection is read from that record.
    ScanRecord next;
    if (may_be_scan_record(record) && read_scan_fields(record, next)) {
      textio::backspace(UNIT::INPUT);
      status = READ_STATUS::SKIPPED;
      return;
    }
    record.resize(COUNT_RECORD_WIDTH);
    for (char c : record) {
      if (is_blank(c)) continue;
      const int32 v = XSCANS_SYMBOL_VALUE(c);
      if (v == 0 && c != '0') {
        // Part of the letter run; a character that is neither letter nor
        // terminal spoils the count it stands in.
        if (is_letter(c)) letters += c;
        else bad = true;
        continue;
      }
      const int32 value = XSCANS_LETTER_VALUE(letters);
      letters.clear();
      const std::int64_t count = static_cast<std::int64_t>(value) + v;
      if (value < 0 || count > INT32_MAX) bad = true;
      ++k;
      r.COUNTS(k) = static_cast<float>(count);
      // The rest of the record after the last count is not used.
      if (k == r.NSTEPS) break;
    }
  }
  if (bad) status = READ_STATUS::SKIPPED;
}

void READ_XSCANS_HEADER(int32& status) {
  status = 0;
  bool steps_given = false;
  std::string record;
  for (;;) {
    const ReadResult got = textio::read_record(UNIT::INPUT, record, RECORD_WIDTH);
    if (got == ReadResult::END_OF_FILE) END_PROGRAM(MSG_EOF);
    if (got == ReadResult::ERROR) value_error();
    if (starts_with(record, "CHECKR")) {
      read_checkr(record);
      steps_given = true;
    } else if (starts_with(record, "SOURCE")) {
      read_source(record);
    } else if (starts_with(record, "CHECKN")) {
      read_checkn(record);
    } else if (starts_with(record, "DETECT")) {
      textio::Fields f(record);
      const float atten = f.f(47, 52, 3);
      if (!f.ok()) value_error();
      INSTRUMENT.ATTEN = atten;
    } else if (starts_with(record, "DATA")) {
      // Without "CHECKR" the scans would have no step count (or another
      // file's) and the standards none.
      if (!steps_given) status = 1;
      return;
    } else if (starts_with(record, "TITLE")) {
      PROGRAM_STATE.TITLE = textio::utf8_prefix(std::string_view(record).substr(6), 60);
    }
  }
}

void READ_XSCANS_REFLECTION(int32& status) {
  status = READ_STATUS::READ;
  CurrentReflection& r = CURRENT_REFLECTION;
  std::string record;
  for (;;) {
    const ReadResult got = textio::read_record(UNIT::INPUT, record, RECORD_WIDTH);
    if (got == ReadResult::END_OF_FILE) { status = READ_STATUS::END_OF_DATA; return; }
    if (got == ReadResult::ERROR) { status = READ_STATUS::READ_ERROR; return; }
    // Anything else lies between scans: a record not blank in column 1, a
    // note led by a blank and a letter, an empty line.
    if (may_be_scan_record(record)) break;
  }

  ScanRecord s;
  if (!read_scan_fields(record, s)) {
    // A scan record of the layout's own form that cannot be read is a read
    // error; any other record that begins blank is reported as a reflection
    // not read, not passed over unseen.
    const bool own_form = record[1] == ' ' && !has_tab(record);
    status = own_form ? READ_STATUS::READ_ERROR : READ_STATUS::SKIPPED;
    return;
  }
  for (int i = 1; i <= 3; ++i) r.HKL(i) = s.hkl[i - 1];
  r.ANGLES(1) = s.angles[0];
  r.ANGLES(2) = s.angles[1];
  r.ANGLES(4) = s.angles[2];
  r.ANGLES(3) = s.angles[3];
  const float width = s.width;
  const float speed = s.speed;
  const bool standard = s.seq < 0;
  r.ISEQ = std::abs(s.seq);
  r.STD_INDEX = standard ? FIND_HEADER_STANDARD() : 0;

  r.NSTEPS = XSCANS_STEPS;
  READ_XSCANS_COUNTS(status);
  if (status == READ_STATUS::SKIPPED) return;
  // One step spans no width, and a speed of 0 no time: nothing to write.
  if (r.NSTEPS < 2 || speed == 0.0f) { status = READ_STATUS::SKIPPED; return; }

  r.SCAN_WIDTH = std::fabs(width);
  r.STEP = r.SCAN_WIDTH / static_cast<float>(r.NSTEPS - 1);
  r.TIME_FACTOR = standard ? 1.0f : speed;
  r.STEP_TIME = (60.0f / speed) / static_cast<float>(r.NSTEPS);
  r.ANGLES(2) = r.ANGLES(2) - 0.5f * r.ANGLES(1);
  if (width < 0.0f) {
    r.TIME_FACTOR = r.TIME_FACTOR * INSTRUMENT.ATTEN;
    r.TYPE = REFLECTION_TYPE::FILTERED;
  } else {
    r.TYPE = REFLECTION_TYPE::NORMAL;
  }
  if (standard) r.TYPE = REFLECTION_TYPE::STANDARD;
}

}  // namespace kalvoro
