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
//
// Every line after the header is accounted for in the line ledger: taken
// with a scan, blank, passed over (a note between scans) or lost with the
// reason.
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
#include "data/line_ledger.h"
#include "textio/channels.h"
#include "textio/fixed_read.h"
#include "textio/text.h"

namespace kalvoro {
namespace {

using textio::ReadResult;

constexpr std::size_t HEADER_COLUMNS = 120;

// The terminal symbols in the order of their values 0 to 41.
constexpr std::string_view TERMINALS = "0123456789`~!@#$%^&*()-_=+|\\[{]};:'\",<.>/?";
static_assert(TERMINALS.size() == 42);

constexpr int32 LETTER_BASE = 52;
constexpr int32 TERMINAL_BASE = 42;

// Steps of every scan of the file, from the "CHECKR" record.
int32 XSCANS_STEPS = 0;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Blank columns between counts; a tab or a stray carriage return counts as one.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

constexpr std::array<int32, 128> symbol_table() {
  std::array<int32, 128> v{};
  for (std::size_t k = 0; k < TERMINALS.size(); ++k)
    v[static_cast<unsigned char>(TERMINALS[k])] = static_cast<int32>(k);
  return v;
}

bool is_terminal(char c) { return c == '0' || XSCANS_SYMBOL_VALUE(c) != 0; }

// A field that must hold a number and begins past the end of its line is
// missing, not 0: a record cut short.
std::string cut_short(std::string_view key, std::size_t length, int first_column, std::string_view what) {
  if (length >= static_cast<std::size_t>(first_column)) return {};
  return "the " + std::string(key) + " record ends before its " + std::string(what);
}

std::string unreadable(std::string_view key, const textio::Fields& f) {
  return "the " + std::string(key) + " record, " + f.error();
}

// Each header record reader: empty when its values were taken, else why not.
std::string read_checkr(const std::string& record, std::size_t length) {
  std::string why = cut_short("CHECKR", length, 39, "number of steps (columns 39-41)");
  if (!why.empty()) return why;
  textio::Fields f(record);
  f.X(6);
  const int32 n = f.I(4);
  const int32 interval = f.I(6);
  f.X(22);
  const int32 steps = f.I(3);
  if (!f.ok()) return unreadable("CHECKR", f);
  // The standards and the steps must fit the records' arrays.
  if (n < 0 || n > MAX_STANDARDS)
    return "the CHECKR record gives " + std::to_string(n) + " standards, not 0 to 10";
  if (steps < 1 || steps > MAX_STEPS)
    return "the CHECKR record gives " + std::to_string(steps) + " steps a scan, not 1 to 500";
  STANDARDS.NSTD = n;
  STANDARDS.STD_INTERVAL = interval;
  for (int32 i = 1; i <= n; ++i) STANDARDS.STDSTEPS(i) = steps;
  XSCANS_STEPS = steps;
  CURRENT_REFLECTION.NSTEPS = steps;
  return {};
}

std::string read_source(const std::string& record, std::size_t length) {
  std::string why = cut_short("SOURCE", length, 35, "second wavelength (columns 35-41)");
  if (!why.empty()) return why;
  textio::Fields f(record);
  const float w1 = f.f(25, 31, 5);
  const float w2 = f.f(35, 41, 5);
  if (!f.ok()) return unreadable("SOURCE", f);
  // A blank or negative wavelength would make every alpha2 shift meaningless.
  if (!(w1 > 0.0f) || !(w2 > 0.0f)) return "a wavelength of the SOURCE record is not above 0";
  INSTRUMENT.WAVEL(1) = w1;
  INSTRUMENT.WAVEL(2) = w2;
  INSTRUMENT.IRATIO = 0.5f;
  INSTRUMENT.NWAVE = 2;
  return {};
}

std::string read_checkn(const std::string& record, std::size_t length) {
  std::string why = cut_short("CHECKN", length, 21, "third index (columns 21-24)");
  if (!why.empty()) return why;
  textio::Fields f(record);
  f.X(6);
  const int32 j = f.I(6);
  int32 hkl[3];
  for (int32& x : hkl) x = f.I(4);
  if (!f.ok()) return unreadable("CHECKN", f);
  if (j < 1 || j > MAX_STANDARDS)
    return "the CHECKN record numbers its standard " + std::to_string(j) + ", not 1 to 10";
  for (int i = 1; i <= 3; ++i) STANDARDS.STDHKL(j, i) = hkl[i - 1];
  return {};
}

std::string read_detect(const std::string& record, std::size_t length) {
  std::string why = cut_short("DETECT", length, 47, "attenuator factor (columns 47-52)");
  if (!why.empty()) return why;
  textio::Fields f(record);
  const float atten = f.f(47, 52, 3);
  if (!f.ok()) return unreadable("DETECT", f);
  INSTRUMENT.ATTEN = atten;
  return {};
}

bool starts_with(const std::string& record, std::string_view key) {
  return record.compare(0, key.size(), key) == 0;
}

// The fields of a scan record, (1X,I6,3I4,4F8.2,F5.2,F8.2): sequence number,
// H K L, 2theta, omega, phi, chi, scan width, scan speed.
struct ScanRecord {
  std::int64_t whole[4] = {};  // sequence number, H, K, L
  float reals[6] = {};         // 2theta, omega, phi, chi (the file's order), width, speed
};
constexpr int SCAN_VALUES = 10;
constexpr int SCAN_WIDTHS[SCAN_VALUES] = {6, 4, 4, 4, 8, 8, 8, 8, 5, 8};
constexpr std::size_t SCAN_FIELDS_END = 64;  // the last column of the scan speed

// One value of a scan record as the layout writes it: a number without
// blanks inside, an integer, or a real with its decimal point. Count records
// are made of the same characters ("3 5 7" of counts below 10, runs of
// digits), but never of numbers in these places.
bool scan_value(std::string_view text, bool real, std::int64_t& whole, float& value) {
  const std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string_view::npos) return false;
  text = text.substr(b, text.find_last_not_of(" \t") - b + 1);
  if (text.find_first_of(" \t") != std::string_view::npos) return false;
  if (!real) return textio::parse_int_field(text, whole) && whole > INT32_MIN && whole <= INT32_MAX;
  return text.find('.') != std::string_view::npos && textio::parse_real_field(text, 2, value);
}

bool has_tab(std::string_view record) {
  return record.substr(0, SCAN_FIELDS_END).find('\t') != std::string_view::npos;
}

// A scan record: a blank (or a tab) in column 1, then its ten values in their
// columns. A sequence number of six digits or a standard's of five
// (" 100000", " -10001") fills column 2. A record with a tab among its
// fields (an editor's doing: every column after it moves) is read by its
// values, blank- or tab-separated, in the same order.
bool scan_record(std::string_view record, ScanRecord& s) {
  if (record.empty() || (record[0] != ' ' && record[0] != '\t')) return false;
  std::vector<std::string_view> values;
  if (has_tab(record)) {
    std::string_view rest = record;
    while (static_cast<int>(values.size()) < SCAN_VALUES) {
      const std::size_t start = rest.find_first_not_of(" \t");
      if (start == std::string_view::npos) return false;
      rest.remove_prefix(start);
      const std::size_t end = std::min(rest.find_first_of(" \t"), rest.size());
      values.push_back(rest.substr(0, end));
      rest.remove_prefix(end);
    }
  } else {
    std::size_t column = 1;  // 0-based: after the blank of column 1
    for (int w : SCAN_WIDTHS) {
      // A field that begins past the end of the record is missing.
      if (column >= record.size()) return false;
      values.push_back(record.substr(column, static_cast<std::size_t>(w)));
      column += static_cast<std::size_t>(w);
    }
  }
  float unused = 0;
  std::int64_t unused_whole = 0;
  for (int i = 0; i < 4; ++i)
    if (!scan_value(values[static_cast<std::size_t>(i)], false, s.whole[i], unused)) return false;
  for (int i = 0; i < 6; ++i)
    if (!scan_value(values[static_cast<std::size_t>(4 + i)], true, unused_whole, s.reals[i])) return false;
  return true;
}

// A record that begins as a scan record does (a blank or tab in column 1,
// then a number) but is none: a scan record that cannot be read.
bool looks_like_a_scan_record(std::string_view record) {
  if (record.empty() || (record[0] != ' ' && record[0] != '\t')) return false;
  const std::size_t k = record.find_first_not_of(" \t");
  if (k == std::string_view::npos) return false;
  const bool sign = record[k] == '-' || record[k] == '+';
  return is_digit(record[k]) || (sign && k + 1 < record.size() && is_digit(record[k + 1]));
}

// Records between scans that are no scan records. They are a note (passed
// over), or what is left of a reflection: a scan record that cannot be read
// and its counts, or the counts of a scan whose record is missing (lost).
struct Stray {
  std::int64_t first = 0;  // 0: none held
  std::int64_t last = 0;
  bool scan_like = false;
  std::size_t terminals = 0;  // the counts its characters would make

  void add(std::string_view record) {
    const std::int64_t line = textio::record_number(UNIT::INPUT);
    if (first == 0) {
      first = line;
      scan_like = looks_like_a_scan_record(record);
    }
    last = line;
    terminals += static_cast<std::size_t>(std::count_if(record.begin(), record.end(), is_terminal));
  }

  // Marks the records held (their blank lines are marked already); true
  // when a reflection was lost in them.
  bool settle() {
    if (first == 0) return false;
    const bool counts = XSCANS_STEPS > 0 && terminals >= static_cast<std::size_t>(XSCANS_STEPS);
    const bool lost = scan_like || counts;
    if (lost) {
      LEDGER_FILL(first, last, LINE_USE::LOST,
                  scan_like ? "a scan record that cannot be read" : "counts without their scan record");
    } else {
      LEDGER_FILL(first, last, LINE_USE::PASSED, "text between scans");
    }
    *this = Stray{};
    return lost;
  }
};

// Decodes the counts of one scan; empty when all NSTEPS were read, else why
// the scan cannot be taken.
std::string read_counts() {
  CurrentReflection& r = CURRENT_REFLECTION;
  if (r.NSTEPS < 1 || r.NSTEPS > MAX_STEPS) return std::to_string(r.NSTEPS) + " steps, not 1 to 500";
  int32 k = 0;
  std::string letters;  // the run held so far; it may go on in the next record
  bool bad = false, too_large = false;
  std::string record;
  const auto cut = [&](const char* where) {
    return "scan cut short " + std::string(where) + ": " + std::to_string(k) + " of its " +
           std::to_string(r.NSTEPS) + " counts";
  };
  while (k < r.NSTEPS) {
    if (textio::read_record(UNIT::INPUT, record, -1) != ReadResult::OK) return cut("by the end of the file");
    if (LEDGER_BLANK(UNIT::INPUT, record)) continue;
    // The next scan record before the last count: this scan was cut short.
    // It is not taken, and the next reflection is read from that record.
    ScanRecord next;
    if (scan_record(record, next)) {
      textio::backspace(UNIT::INPUT);
      return cut("by the next scan record");
    }
    LEDGER_MARK(UNIT::INPUT, LINE_USE::TAKEN);
    for (char c : record) {
      if (is_blank(c)) continue;
      const int32 v = XSCANS_SYMBOL_VALUE(c);
      if (v == 0 && c != '0') {
        // Part of the letter run; a character that is neither letter nor
        // terminal spoils the count it stands in.
        if (is_letter(c))
          letters += c;
        else
          bad = true;
        continue;
      }
      const int32 value = XSCANS_LETTER_VALUE(letters);
      letters.clear();
      const std::int64_t count = static_cast<std::int64_t>(value) + v;
      if (value < 0 || count > INT32_MAX) too_large = true;
      ++k;
      r.COUNTS(k) = static_cast<float>(count);
      // The rest of the record after the last count is not used.
      if (k == r.NSTEPS) break;
    }
  }
  if (bad) return "a character of the counts that is no count code";
  if (too_large) return "a count beyond 32 bits";
  return {};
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
  status = read_counts().empty() ? READ_STATUS::READ : READ_STATUS::SKIPPED;
}

void READ_XSCANS_HEADER(int32& status) {
  status = 0;
  XSCANS_STEPS = 0;
  bool steps_given = false;
  std::string record;
  for (;;) {
    const ReadResult got = textio::read_record(UNIT::INPUT, record, -1);
    if (got != ReadResult::OK) {
      status = HEADER_RECORD_MISSING(got, "DATA");
      return;
    }
    // The fields are read from the whole record; a shorter one as if padded,
    // except a field that begins past its end.
    const std::size_t length = record.size();
    if (length < HEADER_COLUMNS) record.resize(HEADER_COLUMNS, ' ');
    std::string why;
    if (starts_with(record, "CHECKR")) {
      why = read_checkr(record, length);
      steps_given = why.empty();
    } else if (starts_with(record, "SOURCE")) {
      why = read_source(record, length);
    } else if (starts_with(record, "CHECKN")) {
      why = read_checkn(record, length);
    } else if (starts_with(record, "DETECT")) {
      why = read_detect(record, length);
    } else if (starts_with(record, "DATA")) {
      // Without "CHECKR" the scans would have no step count (or another
      // file's) and the standards none.
      if (!steps_given) status = HEADER_PROBLEM("no CHECKR record (the steps of the scans) before DATA");
      return;
    } else if (starts_with(record, "TITLE")) {
      PROGRAM_STATE.TITLE = textio::utf8_prefix(std::string_view(record).substr(6), 60);
    }
    if (!why.empty()) {
      status = HEADER_PROBLEM(why);
      return;
    }
  }
}

void READ_XSCANS_REFLECTION(int32& status) {
  status = READ_STATUS::READ;
  CurrentReflection& r = CURRENT_REFLECTION;
  std::string record;
  ScanRecord s;
  Stray stray;
  for (;;) {
    const ReadResult got = textio::read_record(UNIT::INPUT, record, -1);
    if (got == ReadResult::ERROR) {
      stray.settle();
      status = READ_STATUS::READ_ERROR;
      return;
    }
    if (got == ReadResult::END_OF_FILE) {
      status = stray.settle() ? READ_STATUS::SKIPPED : READ_STATUS::END_OF_DATA;
      return;
    }
    if (LEDGER_BLANK(UNIT::INPUT, record)) continue;
    if (!scan_record(record, s)) {
      stray.add(record);
      continue;
    }
    if (stray.settle()) {
      // A reflection was lost before this scan: this call reports it, the
      // next one reads the scan.
      textio::backspace(UNIT::INPUT);
      status = READ_STATUS::SKIPPED;
      return;
    }
    break;
  }

  LEDGER_MARK(UNIT::INPUT, LINE_USE::TAKEN);
  const std::int64_t first = textio::record_number(UNIT::INPUT);
  for (int i = 1; i <= 3; ++i) r.HKL(i) = static_cast<int32>(s.whole[i]);
  r.ANGLES(1) = s.reals[0];
  r.ANGLES(2) = s.reals[1];
  r.ANGLES(4) = s.reals[2];
  r.ANGLES(3) = s.reals[3];
  const float width = s.reals[4];
  const float speed = s.reals[5];
  const bool standard = s.whole[0] < 0;
  r.ISEQ = static_cast<int32>(std::abs(s.whole[0]));
  r.STD_INDEX = standard ? LISTED_STANDARD() : 0;

  r.NSTEPS = XSCANS_STEPS;
  std::string why = read_counts();
  // One step spans no width, and a speed of 0 no time: nothing to write.
  if (why.empty() && r.NSTEPS < 2) why = "scans of one step";
  if (why.empty() && speed == 0.0f) why = "a scan speed of 0";
  if (why.empty() && standard && r.STD_INDEX == 0) why = "a standard that no CHECKN record lists";
  if (!why.empty()) {
    LEDGER_LEAVE_OUT(first, textio::record_number(UNIT::INPUT), why);
    status = READ_STATUS::SKIPPED;
    return;
  }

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
