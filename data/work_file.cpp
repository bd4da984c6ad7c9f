// Reading reflection files in the Standard layout, and loading the current
// reflection from the work file (the writers: data/work_file_writer.cpp).
#include "data/work_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "data/line_ledger.h"
#include "platform/kit.h"
#include "shell/program_end.h"
#include "textio/channels.h"
#include "textio/fixed_read.h"
#include "textio/format.h"
#include "textio/list_read.h"
#include "textio/text.h"

namespace kalvoro {
namespace {

using textio::ReadResult;

// The loader's degrees per radian for the alpha1/alpha2 separation.
constexpr float DEG_PER_RAD_LOADER = 57.29578f;


// The last column of a reflection record: its type letter. The sequence
// number of the standard, in columns 94 to 97, is the last number it holds.
constexpr std::size_t REFLECTION_WIDTH = 98;
constexpr std::size_t LAST_NUMBER_COLUMN = 97;

// "DATA" in the first four columns, any case ("data", "Data" are found too).
bool is_data_line(std::string_view line) {
  if (line.size() < 4) return false;
  return textio::to_upper(line.substr(0, 4)) == WORK_FILE_RECORDS::DATA;
}

// Column c (1-based) of a record, blank beyond its end.
char column(std::string_view line, std::size_t c) { return c <= line.size() ? line[c - 1] : ' '; }

// Reads the next record whole: the readers take their fields by columns, and
// a reflection's records are checked for text past the layout's width.
ReadResult read_line(int unit, std::string& line) { return textio::read_record(unit, line, -1); }

bool blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// True when the record holds text past column c (blanks and tabs aside).
bool text_past(std::string_view line, std::size_t c) { return line.size() > c && !blank(line.substr(c)); }

// Takes the fields of a reflection record by their columns. A record that
// ends before its last number (a field past the end of the line is missing,
// not zero: "R" cut at column 69 would be a scan of 0 steps), text past its
// type letter (a record shifted by a column reads other numbers), a field
// that is not a number, or a step count the 500-entry arrays cannot hold make
// the record unreadable (it is then not taken at all); why says which.
bool parse_reflection(std::string_view line, StoredRecord& r, std::string& why) {
  if (line.size() < LAST_NUMBER_COLUMN) {
    why = "reflection record cut short at column " + std::to_string(line.size());
    return false;
  }
  if (text_past(line, REFLECTION_WIDTH)) {
    why = "text past column " + std::to_string(REFLECTION_WIDTH) + " of the reflection record";
    return false;
  }
  textio::Fields f(line);
  r.ISEQ = f.i(2, 7);
  r.HKL(1) = f.i(8, 11);
  r.HKL(2) = f.i(12, 15);
  r.HKL(3) = f.i(16, 19);
  (void)f.f(20, 29, 4);  // spare real, written as 0.0 and not used
  r.ANGLES(1) = f.f(30, 39, 4);
  r.ANGLES(2) = f.f(40, 49, 4);
  r.ANGLES(3) = f.f(50, 59, 4);
  r.ANGLES(4) = f.f(60, 69, 4);
  r.NSTEPS = f.i(70, 73);
  r.STEP = f.f(74, 83, 5);
  r.TIME_FACTOR = f.f(84, 93, 5);
  r.STD_INDEX = f.i(94, 97);
  r.TYPE = column(line, REFLECTION_WIDTH);
  if (!f.ok()) {
    why = "no number in " + f.error();
    return false;
  }
  if (r.NSTEPS < 0 || r.NSTEPS > MAX_STEPS) {
    why = std::to_string(r.NSTEPS) + " steps: a scan holds 0 to " + std::to_string(MAX_STEPS);
    return false;
  }
  return true;
}

void take_reflection(const StoredRecord& r) {
  CurrentReflection& c = CURRENT_REFLECTION;
  c.ISEQ = r.ISEQ;
  c.HKL = r.HKL;
  c.ANGLES = r.ANGLES;
  c.NSTEPS = r.NSTEPS;
  c.STEP = r.STEP;
  c.TIME_FACTOR = r.TIME_FACTOR;
  c.STD_INDEX = r.STD_INDEX;
  c.TYPE = r.TYPE;
}

// One I8 count. The usual field, blanks then digits, is taken directly (a
// pass over the data set parses some two million of them); anything else goes
// through the general field reader with its rules for signs and inner blanks.
bool parse_count(std::string_view field, std::int64_t& value) {
  std::size_t k = 0;
  while (k < field.size() && field[k] == ' ') ++k;
  if (k == field.size()) {
    value = 0;
    return true;
  }
  std::int64_t v = 0;
  for (std::size_t j = k; j < field.size(); ++j) {
    const char c = field[j];
    if (c < '0' || c > '9') return textio::parse_int_field(field, value);
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

// Reads the count records of a reflection of NSTEPS steps into COUNTS(1..NSTEPS),
// ten per record, each record marked on the account of the data file while
// one is kept. Blank lines among them are passed over. A record that ends
// before the last count it should hold, text past that count, a count that
// is not a whole number, or the end of the file or the next reflection record
// among the count records is a read error (the next reflection record is
// then left to be read next); why says which.
bool read_counts(int unit, int32 n, Vec<float, MAX_STEPS>& counts, std::string& line, std::string& why) {
  for (int32 first = 1; first <= n; first += 10) {
    if (read_line(unit, line) != ReadResult::OK) {
      why = "scan cut short by the end of the file: " + std::to_string(first - 1) + " of " + std::to_string(n) +
            " counts";
      return false;
    }
    if (LEDGER_BLANK(unit, line)) {
      first -= 10;
      continue;
    }
    if (column(line, 1) == WORK_FILE_RECORDS::REFLECTION) {
      textio::backspace(unit);
      why = "scan cut short by the next reflection record: " + std::to_string(first - 1) + " of " +
            std::to_string(n) + " counts";
      return false;
    }
    const int32 k = std::min<int32>(10, n - first + 1);
    const auto width = static_cast<std::size_t>(1 + 8 * k);
    if (line.size() < width) {
      why = "count record cut short at column " + std::to_string(line.size());
      return false;
    }
    if (text_past(line, width)) {
      why = "text past column " + std::to_string(width) + " of a count record";
      return false;
    }
    const std::string_view rec(line);
    for (int32 j = 0; j < k; ++j) {
      std::int64_t v = 0;
      if (!parse_count(rec.substr(static_cast<std::size_t>(1 + 8 * j), 8), v)) {
        why = "no whole number in columns " + std::to_string(2 + 8 * j) + "-" + std::to_string(9 + 8 * j) +
              " of a count record";
        return false;
      }
      counts(first + j) = static_cast<float>(v);
    }
    LEDGER_MARK(unit, LINE_USE::TAKEN);
  }
  return true;
}

// The sequence number of the reflection whose reading failed last; 0 when
// not even that could be read.
int32 unreadable_iseq = 0;
std::int64_t current_place = -1;
// While the lines after a reflection that could not be read are its own:
// from its failure to the next reflection record.
bool in_lost_reflection = false;

// A line between reflections, on the account of the data file while one is
// kept: blank; part of the reflection before, which could not be read; a
// count record without its reflection record (its counts are lost); or a
// line that is no record of the layout, passed over.
void mark_between(int unit, std::string_view line) {
  if (!LEDGER_OPEN(unit) || LEDGER_BLANK(unit, line)) return;
  if (in_lost_reflection) {
    LEDGER_MARK(unit, LINE_USE::LOST, "part of a reflection that could not be read");
  } else if (column(line, 1) == WORK_FILE_RECORDS::COUNTS || column(line, 1) == 's') {
    LEDGER_MARK(unit, LINE_USE::LOST, "count record without its reflection record");
  } else {
    LEDGER_MARK(unit, LINE_USE::PASSED, "no record of the layout");
  }
}

// A failed read leaves no reflection current: what was read of the failed one
// never reaches the current reflection, and the one before is no longer where
// the read position stands.
void fail_read(int32& status, int32 iseq) {
  unreadable_iseq = iseq;
  CURRENT_REFLECTION.NSTEPS = 0;
  current_place = -1;
  status = READ_STATUS::READ_ERROR;
}

// The sequence number of a reflection record that cannot be read whole, when
// its own field can.
int32 iseq_of_damaged(std::string_view line) {
  textio::Fields f(line);
  const int32 iseq = f.i(2, 7);
  return f.ok() ? iseq : 0;
}

// alpha2 - alpha1 separation in omega for the loaded 2theta. Where the arcsine
// has no value (a second wavelength far longer than the first at high angle)
// or the first wavelength is 0, the separation is taken as 0. With one line
// (ALPHA2_LINE: NWAVE 1, or no second wavelength) there is no alpha2 line:
// the ratio 0 would put one at -theta ("WAVEL 1 1.54056 0 0" gave -15 at
// 2theta 30).
float alpha12_separation(float twotheta) {
  const Instrument& ins = INSTRUMENT;
  if (!ALPHA2_LINE(ins)) return 0.0f;
  const float r = ins.WAVEL(2) / ins.WAVEL(1);
  const float t = static_cast<float>(WORK_PARITY(1)) * twotheta / 2.0f;
  const float s = r * std::sin(t / DEG_PER_RAD_LOADER);
  if (!(std::fabs(s) <= 1.0f)) return 0.0f;
  const float d = std::asin(s) * DEG_PER_RAD_LOADER - t;
  return std::isfinite(d) ? d : 0.0f;
}

// The values the fitting needs, derived from the loaded record and counts.
void derive_values() {
  CurrentReflection& c = CURRENT_REFLECTION;
  const int32 n = c.NSTEPS;
  // For an odd step count the middle step lies at ANGLES(2); for an even one
  // step n/2 + 1 does.
  const float s = c.ANGLES(2) - static_cast<float>(n / 2) * c.STEP;
  for (int32 i = 1; i <= n; ++i) c.OMEGA(i) = s + static_cast<float>(i - 1) * c.STEP;
  c.MAXCOUNT = 0.0f;
  for (int32 i = 1; i <= n; ++i) {
    if (c.COUNTS(i) > c.MAXCOUNT) {
      c.MAXCOUNT = c.COUNTS(i);
      c.MAXSTEP = i;
    }
  }
  c.DELTA12 = alpha12_separation(c.ANGLES(1));
  const float signed_twotheta = static_cast<float>(WORK_PARITY(1)) * c.ANGLES(1);
  // The monochromator shifts the alpha2 line only: none with one line.
  const float mono_corr = ALPHA2_LINE(INSTRUMENT) ? INSTRUMENT.MONO_CORR : 0.0f;
  c.MONO_SHIFT = signed_twotheta >= 0.0f ? mono_corr : -mono_corr;
  c.SCAN_WIDTH = static_cast<float>(n - 1) * c.STEP;
  c.CALC.fill(0.0f);
  c.FLAGS(FIT_FLAGS::TYPE) = c.TYPE;
}

// Bytes of the reflection loaded last, record and counts: the size of a step back.
std::int64_t last_reflection_bytes = 0;

// Mode -1: walks back from the read position record by record and leaves the
// position just before the reflection to load: the first reflection record
// met is the one that ends at the position; the next one, unless it is a weak
// reflection being skipped, is the one wanted. At the "DATA" line the
// position is left after it, so the first reflection of the file is loaded.
//
// The records before the position are found by seeking back a block at a time
// and reading the whole records that end inside it, which are then examined
// last to first; the record cut by the block's start is examined with the
// block before. One seek and one block read per step back, instead of one
// per record. The block is sized to hold two reflections as long as the one
// loaded last (a guess that only saves reading: a block too short is followed
// by the block before it). Returns false on a read failure.
bool walk_back(int unit) {
  struct Seen {
    std::int64_t start;
    std::int64_t end;
    char kind;  // 'D' the "DATA" line, 'R' a reflection, 'W' a weak reflection, ' ' anything else
  };
  const std::int64_t BLOCK = std::max<std::int64_t>(1024, 2 * last_reflection_bytes + 512);
  std::int64_t block = BLOCK;
  std::int64_t p = textio::tell(unit);
  bool passed_own = false;
  std::string line;
  std::vector<Seen> seen;
  while (p > 0) {
    const std::int64_t w = std::max<std::int64_t>(0, p - block);
    if (!textio::seek(unit, w)) return false;
    std::int64_t first = w;
    if (w > 0) {
      if (read_line(unit, line) != ReadResult::OK) return false;  // the record cut by the block's start
      first = textio::tell(unit);
    }
    if (first >= p) {  // one record longer than the block: take a longer block
      block *= 2;
      continue;
    }
    seen.clear();
    for (std::int64_t s = first; s < p;) {
      if (read_line(unit, line) != ReadResult::OK) return false;
      const std::int64_t e = textio::tell(unit);
      char kind = ' ';
      if (is_data_line(line)) kind = 'D';
      else if (column(line, 1) == WORK_FILE_RECORDS::REFLECTION)
        kind = column(line, 98) == REFLECTION_TYPE::WEAK ? 'W' : 'R';
      seen.push_back({s, e, kind});
      s = e;
    }
    for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
      if (it->kind == 'D') return textio::seek(unit, it->end);
      if (it->kind == ' ') continue;
      if (!passed_own) {
        passed_own = true;
      } else if (!(PROGRAM_STATE.SKIP_WEAK == 1 && it->kind == 'W')) {
        return textio::seek(unit, it->start);
      }
    }
    p = first;
    block = BLOCK;
  }
  return textio::seek(unit, 0);  // no "DATA" line above: read from the top
}

void show_box(std::string_view text) {
  gmDisplayMessageBox("KALVORO", text, GICON_INFORMATION, GBUTTONS_OK);
}

}  // namespace

void FIND_DATA_LINE(int unit, int32& status) {
  textio::rewind(unit);
  std::string line;
  for (;;) {
    const ReadResult r = textio::read_record(unit, line, 4);
    if (r == ReadResult::END_OF_FILE) {
      status = READ_STATUS::END_OF_DATA;
      return;
    }
    if (r != ReadResult::OK) {
      status = READ_STATUS::READ_ERROR;
      return;
    }
    if (is_data_line(line)) return;
  }
}

void READ_STD_HEADER(int unit, int32& status) {
  status = 0;
  in_lost_reflection = false;
  int u = 0;
  std::string line;
  for (;;) {
    if (read_line(unit, line) != ReadResult::OK) {
      status = 1;
      return;
    }
    const std::string rec = textio::to_upper(line);
    const char first = column(rec, 1);
    if (first == WORK_FILE_RECORDS::UB_ROW) {
      ++u;
      if (u > 3) continue;
      Mat<float, 3, 3>& UB = ORIENTATION.UB;
      float x1 = UB(u, 1), x2 = UB(u, 2), x3 = UB(u, 3);
      textio::ListRead r(std::string_view(rec).substr(1, 99));  // columns 2 to 100
      r >> x1 >> x2 >> x3;
      UB(u, 1) = x1;
      UB(u, 2) = x2;
      UB(u, 3) = x3;
      if (r.ok() && u == 3) {
        // A file written while no orientation matrix was set carries three
        // zero rows: that is no orientation matrix.
        bool all_zero = true;
        for (int i = 1; i <= 3; ++i)
          for (int j = 1; j <= 3; ++j) all_zero = all_zero && UB(i, j) == 0.0f;
        ORIENTATION.UB_FLAG = all_zero ? 0 : 1;
      }
    } else if (first == WORK_FILE_RECORDS::TITLE) {
      // Columns 2 to 61: the writer's blank after "T" and 59 characters, in
      // upper case but for the bytes of UTF-8 characters (lowered by 32 they
      // would be other characters, or none), and never cut inside one.
      std::string title = line.size() > 1 ? line.substr(1) : std::string();
      for (char& c : title)
        if (static_cast<unsigned char>(c) < 128) c = textio::to_upper(c);
      PROGRAM_STATE.TITLE = textio::utf8_prefix(title, 60);
    } else if (is_data_line(rec)) {
      return;
    }
  }
}

void READ_STD_REFLECTION(int unit, int32 mode, int32 key, const Vec<int32, 3>& hkl, int32& status) {
  const bool quiet = status == READ_STATUS::QUIET;
  status = READ_STATUS::READ;
  if (key < 0) key = 1;
  const bool search = mode == ACCESS_MODE::BY_ISEQ || mode == ACCESS_MODE::BY_HKL;

  if (search) {
    int32 find_status = 0;
    FIND_DATA_LINE(unit, find_status);  // without a "DATA" line the search ends at the file's end
  } else if (mode == ACCESS_MODE::PREVIOUS) {
    if (CURRENT_REFLECTION.ISEQ == 1) return;
    if (!walk_back(unit)) {
      fail_read(status, 0);
      return;
    }
  }

  std::string line;
  std::string why;
  StoredRecord r;
  // The counts are read aside and taken with their record only when both
  // were read whole.
  static Vec<float, MAX_STEPS> counts;
  for (;;) {
    const std::int64_t record_start = textio::tell(unit);
    const ReadResult got = read_line(unit, line);
    if (got == ReadResult::END_OF_FILE) break;
    if (got != ReadResult::OK) {
      fail_read(status, 0);
      return;
    }
    if (column(line, 1) != WORK_FILE_RECORDS::REFLECTION) {
      mark_between(unit, line);
      continue;
    }
    // The record's line, for the account of the data file while one is kept.
    const std::int64_t record_line = LEDGER_OPEN(unit) ? textio::record_number(unit) : 0;
    in_lost_reflection = false;
    if (!parse_reflection(line, r, why)) {
      LEDGER_MARK(unit, LINE_USE::LOST, why);
      in_lost_reflection = true;
      fail_read(status, iseq_of_damaged(line));
      return;
    }
    LEDGER_MARK(unit, LINE_USE::TAKEN);
    if (mode == ACCESS_MODE::BY_ISEQ && r.ISEQ != key) continue;
    if (mode == ACCESS_MODE::BY_HKL && (r.HKL(1) != hkl(1) || r.HKL(2) != hkl(2) || r.HKL(3) != hkl(3)))
      continue;
    if (!read_counts(unit, r.NSTEPS, counts, line, why)) {
      if (LEDGER_OPEN(unit)) {
        const std::int64_t last = textio::record_number(unit);
        LEDGER_MARK(unit, LINE_USE::LOST, why);  // the record that failed, unless stepped back over
        LEDGER_LEAVE_OUT(record_line, last, why);
      }
      in_lost_reflection = true;
      fail_read(status, r.ISEQ);
      return;
    }
    take_reflection(r);
    current_place = record_start;
    for (int32 i = 1; i <= r.NSTEPS; ++i) CURRENT_REFLECTION.COUNTS(i) = counts(i);
    derive_values();
    last_reflection_bytes = textio::tell(unit) - record_start;
    if (mode == ACCESS_MODE::NEXT && PROGRAM_STATE.SKIP_WEAK == 1 && r.TYPE == REFLECTION_TYPE::WEAK) continue;
    return;
  }

  // End of the file: the position stays at the end of the data.
  WORKING_WINDOW(0);
  if (search) {
    show_box("Reflection not found");
    status = READ_STATUS::SKIPPED;
  } else {
    if (!quiet) show_box("End of File");
    status = READ_STATUS::END_OF_DATA;
  }
}

void UnreadReflections::note() {
  if (count++ > 0) return;
  first = unreadable_iseq;
  before = CURRENT_REFLECTION.ISEQ;
}

std::string UnreadReflections::message(int32 used) const {
  std::string where;
  if (first != 0) where = "reflection " + std::to_string(first);
  else if (before != 0) where = "after reflection " + std::to_string(before);
  else where = "before the first reflection read";
  return "Work file damaged: " + std::to_string(used) + " reflections used, " + std::to_string(count) +
         " could not be read (the first: " + where + ")";
}

std::int64_t CURRENT_REFLECTION_PLACE() { return current_place; }

std::int64_t SCAN_WORK_FILE(int unit, std::int64_t FROM, const std::function<bool(const StoredReflection&)>& TAKE) {
  const std::int64_t was = textio::tell(unit);
  std::int64_t at = FROM;
  if (at < 0) {
    int32 status = READ_STATUS::READ;
    FIND_DATA_LINE(unit, status);
    if (status == READ_STATUS::READ) at = textio::tell(unit);
  } else if (!textio::seek(unit, at)) {
    at = -1;
  }
  std::string line;
  std::string why;
  static StoredReflection s;  // 2 KB of counts: kept off the stack
  while (at >= 0) {
    const ReadResult got = read_line(unit, line);
    if (got == ReadResult::END_OF_FILE) break;
    if (got != ReadResult::OK) {
      at = -1;
      break;
    }
    const std::int64_t record_start = at;
    at = textio::tell(unit);
    if (column(line, 1) != WORK_FILE_RECORDS::REFLECTION || !parse_reflection(line, s, why)) continue;
    if (!read_counts(unit, s.NSTEPS, s.COUNTS, line, why)) {
      if (!textio::seek(unit, at)) at = -1;  // the lines its counts ran into are read as lines again
      continue;
    }
    at = textio::tell(unit);
    s.PLACE = record_start;
    if (!TAKE(s)) break;
  }
  textio::seek(unit, was);
  return at;
}

WorkFileReader SAVE_WORK_FILE_READER() {
  return {current_place, last_reflection_bytes, unreadable_iseq, in_lost_reflection};
}

void RESTORE_WORK_FILE_READER(const WorkFileReader& saved) {
  current_place = saved.place;
  last_reflection_bytes = saved.last_bytes;
  unreadable_iseq = saved.unreadable_iseq;
  in_lost_reflection = saved.in_lost_reflection;
}

bool ENSURE_CURRENT_REFLECTION(int unit) {
  if (CURRENT_REFLECTION.NSTEPS >= 1) return true;
  int32 status = READ_STATUS::QUIET;
  const Vec<int32, 3> no_hkl;
  READ_STD_REFLECTION(unit, ACCESS_MODE::NEXT, 0, no_hkl, status);
  if (status == READ_STATUS::END_OF_DATA) {
    status = READ_STATUS::QUIET;
    LOAD_FIRST_REFLECTION(unit, status);
  }
  return status == READ_STATUS::READ && CURRENT_REFLECTION.NSTEPS >= 1;
}

void LOAD_FIRST_REFLECTION(int unit, int32& status) {
  const int32 given = status;
  FIND_DATA_LINE(unit, status);
  if (status == given) {
    const Vec<int32, 3> no_hkl;
    READ_STD_REFLECTION(unit, ACCESS_MODE::NEXT, 0, no_hkl, status);
  }
  if (status != READ_STATUS::READ) CURRENT_REFLECTION.NSTEPS = 0;
}

}  // namespace kalvoro
