// Reading the Stoe step-scan layout (*.d00): a keyword header ended by
// "DATA", then per reflection one free-format record and its "P" count records.
//
//   TITL  L-alanine, 293 K
//   WAVE   2  0.70930  0.71359
//   SCAN   1.20  0.35  0.02
//   STDS   2  0.0   2  0  0   0  4  0
//   DATA
//     1  0  0  0 0.0 0.0 0 0  20  0  0.0 0  6.741  3.370  0.000  0.000
//   P23 101 102 140 103 100
//      0  0  0 ...
//
// The first number of a count block is not a count: the reflection above has
// the five counts 101 to 100. Many files write the scan's number of steps
// there ("P71 49 47 ..." before 71 counts); where the file's blocks agree
// with it (see the header reader) it also tells a scan cut short, and where
// one block ends and the next, whose reflection record is missing, begins.
//
// Every line after the header is accounted for in the line ledger: taken
// with a reflection, blank, the end record, passed over (a note) or lost
// with the reason.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/layout_readers.h"
#include "data/layout_standards.h"
#include "data/line_ledger.h"
#include "textio/channels.h"
#include "textio/fixed_read.h"
#include "textio/list_read.h"
#include "textio/text.h"

namespace kalvoro {
namespace {

using textio::ReadResult;

constexpr std::size_t HEADER_COLUMNS = 80;
constexpr int32 STANDARD_TYPE_CODE = 40;
constexpr std::size_t REFLECTION_VALUES = 16;

constexpr const char* WHY_ORPHAN = "count record without its reflection record";
constexpr const char* WHY_NOTE = "text between reflections";
constexpr const char* WHY_SHORT_RECORD = "reflection record of fewer than 16 values";
constexpr const char* WHY_BAD_RECORD = "a value of the reflection record cannot be read";

// Whether the first number of each count block is its scan's number of steps:
// decided once per file, when its header has been read.
bool first_number_is_steps = false;

bool separator(char c) { return c == ' ' || c == ',' || c == '\t'; }

bool blank_line(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// The values of a free-format record: runs of characters between blanks,
// commas and tabs. Each value is taken whole and the scan goes on after it.
std::vector<std::string_view> split_values(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t k = 0;
  while (k < text.size()) {
    while (k < text.size() && separator(text[k])) ++k;
    const std::size_t start = k;
    while (k < text.size() && !separator(text[k])) ++k;
    if (k > start) out.push_back(text.substr(start, k - start));
  }
  return out;
}

bool int_value(std::string_view text, int32& value) {
  std::int64_t v = 0;
  if (!textio::parse_int_field(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32>(v);
  return true;
}

bool real_value(std::string_view text, float& value) { return textio::parse_real_field(text, 0, value); }

// A whole number of steps a scan can have.
bool step_count(float v) { return v >= 1.0f && v <= static_cast<float>(MAX_STEPS) && v == std::floor(v); }

bool starts_like_a_number(std::string_view value) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t k = 0;
  if (k < value.size() && (value[k] == '-' || value[k] == '+')) ++k;
  if (k < value.size() && value[k] == '.') ++k;
  return k < value.size() && digit(value[k]);
}

// A count record: "P" in column 1, then numbers (or nothing). A note that
// begins with a "P" ("Paused ...") is none.
bool count_record(std::string_view line) {
  if (line.empty() || line[0] != 'P') return false;
  const std::size_t k = line.find_first_not_of(" ,\t", 1);
  return k == std::string_view::npos || starts_like_a_number(line.substr(k));
}

// The values of a reflection record that the reflection is made of.
struct ReflectionRecord {
  int32 hkl[3] = {};
  int32 type_code = 0;
  int32 counting_time = 0;
  int32 attenuator = 0;
  float angles[4] = {};  // 2theta, omega, chi, phi
};

enum class RecordKind {
  BLANK,       // empty, or blanks and tabs only
  COUNTS,      // "P" in column 1
  END,         // indices 0 0 0
  REFLECTION,  // sixteen values that can be read
  DAMAGED,     // begins with a number but is no reflection record that can be read
  NOTE,        // anything else: text between reflections
};

// What a record after the header is. The layout's reflection records have a
// blank column 1; one whose first index fills it ("-10   2   1 ...") is a
// reflection record as well.
RecordKind classify(std::string_view line, ReflectionRecord& rec, const char*& why) {
  if (blank_line(line)) return RecordKind::BLANK;
  if (count_record(line)) return RecordKind::COUNTS;
  const std::vector<std::string_view> v = split_values(line);
  int32 h = 0, k = 0, l = 0;
  if (v.size() >= 3 && int_value(v[0], h) && int_value(v[1], k) && int_value(v[2], l) && h == 0 && k == 0 &&
      l == 0)
    return RecordKind::END;
  if (!starts_like_a_number(v[0])) return RecordKind::NOTE;
  if (v.size() < REFLECTION_VALUES) {
    why = WHY_SHORT_RECORD;
    return RecordKind::DAMAGED;
  }
  // H K L, type code, 2 reals, 2 integers, counting time, attenuator flag,
  // a real, an integer, 2theta, omega, chi, phi.
  int32 unused_i = 0;
  float unused_f = 0;
  bool ok = int_value(v[0], rec.hkl[0]) && int_value(v[1], rec.hkl[1]) && int_value(v[2], rec.hkl[2]) &&
            int_value(v[3], rec.type_code) && real_value(v[4], unused_f) && real_value(v[5], unused_f) &&
            int_value(v[6], unused_i) && int_value(v[7], unused_i) && int_value(v[8], rec.counting_time) &&
            int_value(v[9], rec.attenuator) && real_value(v[10], unused_f) && int_value(v[11], unused_i);
  for (std::size_t i = 0; ok && i < 4; ++i) ok = real_value(v[12 + i], rec.angles[i]);
  if (!ok) {
    why = WHY_BAD_RECORD;
    return RecordKind::DAMAGED;
  }
  return RecordKind::REFLECTION;
}

// The "P" records of one reflection: the first number and the counts after it.
struct CountBlock {
  bool has_first = false;
  float first = 0;            // the first number of the block, not a count
  std::vector<float> counts;  // at most MAX_STEPS are kept
  std::size_t values = 0;     // every value after the "P"s, the first included
  bool bad_value = false;     // a value that is no number
  bool read_failed = false;   // the system could not read the file

  // The block holds as many counts as its first number says.
  bool complete() const {
    return has_first && step_count(first) && values - 1 == static_cast<std::size_t>(first);
  }
};

void add_values(CountBlock& block, std::string_view text) {
  for (std::string_view value : split_values(text)) {
    float v = 0;
    const bool ok = real_value(value, v);
    if (block.values++ == 0) {
      block.has_first = ok;
      block.first = v;
    } else if (!ok) {
      block.bad_value = true;
    } else if (block.counts.size() < static_cast<std::size_t>(MAX_STEPS)) {
      block.counts.push_back(v);
    }
  }
  if (!block.has_first && block.values > 0) block.bad_value = true;
}

// Reads the count records of the reflection just read, marking each taken.
// Blank lines among them are passed over. The first other record is left
// for the next call; so is, in a file whose first numbers are step counts, a
// "P" record after a block that already holds its counts (the block of a
// reflection whose record is missing).
void read_count_block(CountBlock& block) {
  std::string line;
  for (;;) {
    const ReadResult got = textio::read_record(UNIT::INPUT, line, -1);
    if (got == ReadResult::END_OF_FILE) return;
    if (got == ReadResult::ERROR) {
      block.read_failed = true;
      return;
    }
    if (LEDGER_BLANK(UNIT::INPUT, line)) continue;
    if (!count_record(line) || (first_number_is_steps && block.complete())) {
      textio::backspace(UNIT::INPUT);
      return;
    }
    LEDGER_MARK(UNIT::INPUT, LINE_USE::TAKEN);
    add_values(block, std::string_view(line).substr(1));
  }
}

// Whether the file writes each scan's number of steps as the first number of
// its count block: read ahead from the first record after "DATA" to the end
// record, the file's blocks must mostly hold as many counts as that number
// says. A block that holds them at the end of a record and goes on is taken
// as two (the second lost its reflection record). The file is left where it
// was.
bool file_writes_step_counts() {
  const std::int64_t start = textio::tell(UNIT::INPUT);
  int agree = 0, other = 0;
  CountBlock block;
  bool open = false;
  const auto close = [&] {
    if (open) ++(block.complete() ? agree : other);
    open = false;
  };
  std::string line;
  while (textio::read_record(UNIT::INPUT, line, -1) == ReadResult::OK) {
    if (blank_line(line)) continue;
    if (count_record(line)) {
      if (open && block.complete()) close();
      if (!open) block = CountBlock{};
      open = true;
      add_values(block, std::string_view(line).substr(1));
      continue;
    }
    close();
    ReflectionRecord rec;
    const char* why = nullptr;
    if (classify(line, rec, why) == RecordKind::END) break;
  }
  close();
  textio::seek(UNIT::INPUT, start);
  return agree > other;
}

// Applies the values of one keyword record (columns 5 on); empty when they
// could be taken, else why not.
std::string read_keyword(std::string_view keyword, const std::string& line, bool& step_given) {
  textio::ListRead r(std::string_view(line).substr(4));
  if (keyword == "WAVE") {
    std::string unused;
    float w1 = 0, w2 = 0;
    r >> unused >> w1 >> w2;
    // A wavelength of 0 or less would make every alpha2 shift meaningless.
    if (!r.ok()) return "the WAVE record holds no two wavelengths after its first value";
    if (!(w1 > 0.0f) || !(w2 > 0.0f)) return "a wavelength of the WAVE record is not above 0";
    INSTRUMENT.WAVEL(1) = w1;
    INSTRUMENT.WAVEL(2) = w2;
  } else if (keyword == "SCAN") {
    float a = 0, b = 0, step = 0;
    r >> a >> b >> step;
    if (!r.ok()) return "the SCAN record holds no three numbers";
    // The step of every scan comes from here: 0 would give scans no width.
    if (step == 0.0f || !std::isfinite(step)) return "the step of the SCAN record is 0";
    SCAN_HEADER.SCAN_WIDTH_AB(1) = a;
    SCAN_HEADER.SCAN_WIDTH_AB(2) = b;
    CURRENT_REFLECTION.STEP = step;
    step_given = true;
  } else if (keyword == "STDS") {
    int32 n = 0;
    float unused = 0;
    r >> n >> unused;
    if (!r.ok()) return "the STDS record holds no number of standards";
    if (n < 0 || n > MAX_STANDARDS)
      return "the STDS record lists " + std::to_string(n) + " standards, not 0 to 10";
    Mat<int32, MAX_STANDARDS, 3> hkl;
    for (int32 i = 1; i <= n; ++i) r >> hkl(i, 1) >> hkl(i, 2) >> hkl(i, 3);
    if (!r.ok()) return "the STDS record holds fewer indices than its " + std::to_string(n) + " standards";
    STANDARDS.NSTD = n;
    for (int32 i = 1; i <= n; ++i)
      for (int j = 1; j <= 3; ++j) STANDARDS.STDHKL(i, j) = hkl(i, j);
  }
  return {};
}

// Drops the reflection whose lines run from first to the line read last.
void leave_out(std::int64_t first, const std::string& why, int32& status) {
  LEDGER_LEAVE_OUT(first, textio::record_number(UNIT::INPUT), why);
  status = READ_STATUS::SKIPPED;
}

// Why the counts of a block cannot make a scan; empty when they can.
std::string count_problem(const CountBlock& block) {
  if (block.bad_value) return "a count that cannot be read";
  const std::size_t n = block.values == 0 ? 0 : block.values - 1;
  if (n == 0) return "no count records";
  if (n > static_cast<std::size_t>(MAX_STEPS)) return std::to_string(n) + " counts, more than 500";
  if (first_number_is_steps && block.has_first && step_count(block.first)) {
    const auto steps = static_cast<std::size_t>(block.first);
    if (n < steps)
      return "scan cut short: " + std::to_string(n) + " of its " + std::to_string(steps) + " counts";
    if (n > steps) return std::to_string(n) + " counts where its block begins with " + std::to_string(steps);
  }
  return {};
}

}  // namespace

void READ_STOE_HEADER(int32& status) {
  status = 0;
  first_number_is_steps = false;
  bool step_given = false;
  std::string line;
  for (;;) {
    const ReadResult got = textio::read_record(UNIT::INPUT, line, -1);
    if (got != ReadResult::OK) {
      status = HEADER_RECORD_MISSING(got, "DATA");
      return;
    }
    // Values are read from the whole record (a STDS record of ten standards
    // is longer than the 80 columns the keywords are looked for in).
    if (line.size() < HEADER_COLUMNS) line.resize(HEADER_COLUMNS, ' ');
    // Lower-case keywords are found; the bytes of a UTF-8 character (a title
    // begun right after "TITL") are left as they are.
    for (std::size_t c = 0; c < 6; ++c)
      if (static_cast<unsigned char>(line[c]) < 128) line[c] = textio::to_upper(line[c]);
    if (line.compare(0, 4, "    ") == 0) continue;
    // The keywords are looked for anywhere in the 80 columns, in this order;
    // the first found decides ("TITL SCAN OF ..." is a title).
    const std::string_view columns = std::string_view(line).substr(0, HEADER_COLUMNS);
    for (const std::string_view keyword : {"TITL", "WAVE", "SCAN", "DATA", "STDS"}) {
      if (columns.find(keyword) == std::string_view::npos) continue;
      if (keyword == "TITL") {
        PROGRAM_STATE.TITLE = textio::utf8_prefix(std::string_view(line).substr(4), 60);
      } else if (keyword == "DATA") {
        CURRENT_REFLECTION.ISEQ = 0;
        // The step of every scan comes from the "SCAN" record alone: without
        // one the scans would be written with the step of whatever
        // reflection was loaded last, or none.
        if (!step_given) {
          status = HEADER_PROBLEM("no SCAN record (the step of the scans) before DATA");
          return;
        }
        first_number_is_steps = file_writes_step_counts();
        return;
      } else {
        const std::string why = read_keyword(keyword, line, step_given);
        if (!why.empty()) {
          status = HEADER_PROBLEM(why);
          return;
        }
      }
      break;
    }
  }
}

void READ_STOE_REFLECTION(int32& status) {
  status = READ_STATUS::READ;
  CurrentReflection& r = CURRENT_REFLECTION;
  std::string line;
  ReflectionRecord rec;
  // Lines lost before the next reflection: the call reports them as a
  // reflection skipped and leaves that reflection for the next call.
  bool lost = false;
  const char* lost_why = WHY_ORPHAN;
  // Text read since the last record of a reflection: a note between
  // reflections, unless count records follow it (a count record that lost
  // its "P", a note in place of a reflection record).
  std::int64_t text_first = 0;
  // Marks that text up to the line before the one read last (or up to the
  // last line of the file).
  const auto settle_text = [&](LINE_USE use, const char* text_why, bool at_end = false) {
    const std::int64_t last = textio::record_number(UNIT::INPUT) - (at_end ? 0 : 1);
    if (text_first > 0) LEDGER_FILL(text_first, last, use, text_why);
    text_first = 0;
  };
  for (;;) {
    const ReadResult got = textio::read_record(UNIT::INPUT, line, -1);
    if (got != ReadResult::OK) {
      settle_text(LINE_USE::PASSED, WHY_NOTE, true);
      status = got == ReadResult::ERROR ? READ_STATUS::READ_ERROR
               : lost                   ? READ_STATUS::SKIPPED
                                        : READ_STATUS::END_OF_DATA;
      return;
    }
    const char* why = nullptr;
    const RecordKind kind = classify(line, rec, why);
    if (kind == RecordKind::BLANK) {
      LEDGER_MARK(UNIT::INPUT, LINE_USE::BLANK);
      continue;
    }
    if (kind == RecordKind::NOTE) {
      if (text_first == 0) text_first = textio::record_number(UNIT::INPUT);
      continue;
    }
    if (kind == RecordKind::COUNTS || kind == RecordKind::DAMAGED) {
      // Counts of a reflection whose record is missing or could not be
      // read, or that record itself; its count records go with it.
      if (kind == RecordKind::DAMAGED) lost_why = why;
      settle_text(LINE_USE::LOST, lost_why);
      LEDGER_MARK(UNIT::INPUT, LINE_USE::LOST, lost_why);
      lost = true;
      continue;
    }
    // A reflection record or the end record.
    settle_text(LINE_USE::PASSED, WHY_NOTE);
    if (lost) {
      textio::backspace(UNIT::INPUT);
      status = READ_STATUS::SKIPPED;
      return;
    }
    if (kind == RecordKind::END) {
      LEDGER_MARK(UNIT::INPUT, LINE_USE::END);
      status = READ_STATUS::END_OF_DATA;
      return;
    }
    break;
  }

  LEDGER_MARK(UNIT::INPUT, LINE_USE::TAKEN);
  const std::int64_t first = textio::record_number(UNIT::INPUT);
  for (int i = 1; i <= 3; ++i) r.HKL(i) = rec.hkl[i - 1];
  for (int i = 1; i <= 4; ++i) r.ANGLES(i) = rec.angles[i - 1];
  r.ISEQ = r.ISEQ + 1;
  const bool standard = rec.type_code == STANDARD_TYPE_CODE;
  r.STD_INDEX = standard ? LISTED_STANDARD() : 0;

  CountBlock block;
  read_count_block(block);
  if (block.read_failed) {
    LEDGER_LEAVE_OUT(first, textio::record_number(UNIT::INPUT), "the file cannot be read on");
    status = READ_STATUS::READ_ERROR;
    return;
  }
  std::string why = count_problem(block);
  if (why.empty() && rec.counting_time <= 0)
    why = "a counting time of " + std::to_string(rec.counting_time) + " s";
  if (why.empty() && standard && r.STD_INDEX == 0) why = "a standard that the STDS record does not list";
  if (!why.empty()) {
    leave_out(first, why, status);
    return;
  }
  r.NSTEPS = static_cast<int32>(block.counts.size());
  for (int32 i = 1; i <= r.NSTEPS; ++i) r.COUNTS(i) = block.counts[static_cast<std::size_t>(i - 1)];

  r.STEP_TIME = static_cast<float>(rec.counting_time) / static_cast<float>(r.NSTEPS);
  const float scale = rec.attenuator == 0 ? 1.0f : INSTRUMENT.ATTEN;
  r.TIME_FACTOR = scale / r.STEP_TIME;
  r.TYPE = standard              ? REFLECTION_TYPE::STANDARD
           : rec.attenuator == 0 ? REFLECTION_TYPE::NORMAL
                                 : REFLECTION_TYPE::FILTERED;
  r.ANGLES(2) = r.ANGLES(2) - r.ANGLES(1) * 0.5f;
}

}  // namespace kalvoro
