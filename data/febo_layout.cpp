// Reading the data file of a Phillips Febo diffractometer: a fixed-column
// header with title, cell and orientation matrix, then free-format
// reflections that carry no setting angles (they come from the matrix) and no
// step width (the user gives it).
//
//   0 2 0 0 0 0 0 25 100        code, h k l, three unused, steps, speed
//   12 15 11 14 16 ...          the counts, ten to a line
//
// The reflections carry no mark of their own: a reflection line is known by
// its place, after the count groups of the one before. So that one damaged
// or missing line does not shift every reflection after it, each count group
// is one line holding the group's counts, and a line holding nine whole
// numbers that begin with a reflection code (0, 6 or 7) where a group of
// another size is due is the next reflection's line: the group is missing.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/cad4_febo_tarvel.h"
#include "data/data_records.h"
#include "data/layout_readers.h"
#include "data/line_ledger.h"
#include "geometry/angles.h"
#include "platform/kit.h"
#include "shell/small_windows.h"
#include "textio/channels.h"
#include "textio/fixed_read.h"
#include "textio/format.h"
#include "textio/text.h"

namespace kalvoro {
namespace {

using textio::Fields;
using textio::ReadResult;

constexpr int COUNTS_PER_GROUP = 10;
constexpr std::size_t VALUES_PER_REFLECTION = 9;  // code, h, k, l, three unused, steps, speed
constexpr int32 FULL_SPEED = 100;  // the speed every other one is scaled to
constexpr int32 CODE_NORMAL = 0;
constexpr int32 CODE_STANDARD_A = 6;
constexpr int32 CODE_STANDARD_B = 7;
constexpr int MATRIX_ROW_END = 33;  // (3X,3F10.0): the third element ends in column 33

// Messages are written as the 80-character line of their layout.
void error_box(const std::string& text) { GUIERR("Kalvoro", textio::format_A(text, 80)); }

bool is_standard_code(int32 icode) { return icode == CODE_STANDARD_A || icode == CODE_STANDARD_B; }
bool is_code(int32 icode) { return icode == CODE_NORMAL || is_standard_code(icode); }

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// The values of one record: the runs of characters between blanks, tabs and
// commas, and whether each is a whole number.
struct Values {
  std::size_t count = 0;     // how many values the record holds
  bool whole = true;         // every one a whole number (of 32 bits)
  std::vector<int32> value;  // the whole numbers, in order
};

Values values_of(const std::string& text) {
  Values out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_separator(text[i])) ++i;
    if (i == start) break;
    ++out.count;
    std::int64_t v = 0;
    if (textio::parse_int_field(std::string_view(text).substr(start, i - start), v) && v >= INT32_MIN &&
        v <= INT32_MAX) {
      out.value.push_back(static_cast<int32>(v));
    } else {
      out.whole = false;
    }
  }
  return out;
}

// A record that can only be a reflection line: nine whole numbers, the first
// a reflection code.
bool reflection_like(const Values& v) {
  return v.count == VALUES_PER_REFLECTION && v.whole && is_code(v.value[0]);
}

// The header cannot be read: why, with the line read last; status 11.
void header_problem(int32& status, const std::string& why) {
  LEDGER_HEADER_PROBLEM(UNIT::INPUT, why);
  status = READ_STATUS::READ_ERROR;
}

bool read_header_record(DataRecord& record) { return read_data_record(record, -1) == ReadResult::OK; }

// A cell: positive lengths, angles between 0 and 180 degrees.
bool is_cell(const Vec<float, 6>& cell) {
  for (int i = 1; i <= 3; ++i)
    if (!(cell(i) > 0.0f) || !std::isfinite(cell(i))) return false;
  for (int i = 4; i <= 6; ++i)
    if (!(cell(i) > 0.0f && cell(i) < 180.0f)) return false;
  return true;
}

bool singular(const Mat<float, 3, 3>& m) {
  const auto e = [&](int i, int j) { return static_cast<double>(m(i, j)); };
  const double det = e(1, 1) * (e(2, 2) * e(3, 3) - e(2, 3) * e(3, 2)) -
                     e(1, 2) * (e(2, 1) * e(3, 3) - e(2, 3) * e(3, 1)) +
                     e(1, 3) * (e(2, 1) * e(3, 2) - e(2, 2) * e(3, 1));
  return !(std::isfinite(det) && det != 0.0);
}

// Reads the count groups of one reflection into COUNTS(1..NSTEPS), ten to a
// group, each group one record. why is set (if empty) when the counts cannot
// be taken. A group whose place holds the next reflection's line is missing:
// that line is stepped back, to be read next.
void read_counts(int32 nsteps, std::string& why) {
  const auto fail = [&](const std::string& reason) {
    if (why.empty()) why = reason;
  };
  DataRecord record;
  for (int32 g = 0; nsteps > 0 && g <= (nsteps - 1) / COUNTS_PER_GROUP; ++g) {
    const int32 n = nsteps - g * COUNTS_PER_GROUP < COUNTS_PER_GROUP ? nsteps - g * COUNTS_PER_GROUP : COUNTS_PER_GROUP;
    const std::string group = "count group " + std::to_string(g + 1);
    if (next_data_record(record, -1) != ReadResult::OK) return fail("the file ends inside the counts");
    const Values v = values_of(record.text);
    if (v.count != static_cast<std::size_t>(n) && reflection_like(v)) {
      textio::backspace(UNIT::INPUT);
      return fail(group + " missing");
    }
    take_line();
    if (v.count != static_cast<std::size_t>(n)) {
      fail(group + " holds " + std::to_string(v.count) + " numbers, not " + std::to_string(n));
    } else if (!v.whole) {
      fail(group + " holds a value that is no whole number");
    } else {
      for (int32 j = 0; j < n; ++j) {
        const int32 i = g * COUNTS_PER_GROUP + j + 1;
        if (i <= MAX_STEPS) CURRENT_REFLECTION.COUNTS(i) = static_cast<float>(v.value[static_cast<std::size_t>(j)]);
      }
    }
  }
}

// Reads the next reflection line into v; the line where it starts is first.
// False at the end of the file. A line that holds no reflection line is
// reported and passed over; a reflection line may go on in the next record.
bool read_reflection_line(Values& v, std::int64_t& first) {
  DataRecord record;
  for (;;) {
    if (next_data_record(record, -1) != ReadResult::OK) return false;
    first = input_line();
    v = values_of(record.text);
    if (v.count < VALUES_PER_REFLECTION) {
      DataRecord more;
      if (next_data_record(more, -1) == ReadResult::OK) {
        const Values rest = values_of(more.text);
        if (v.count + rest.count == VALUES_PER_REFLECTION) {
          v.count = VALUES_PER_REFLECTION;
          v.whole = v.whole && rest.whole;
          v.value.insert(v.value.end(), rest.value.begin(), rest.value.end());
        } else {
          textio::backspace(UNIT::INPUT);
        }
      }
    }
    const std::string count = std::to_string(v.count) + " numbers";
    if (v.count != VALUES_PER_REFLECTION) {
      LEDGER_FILL(first, first, LINE_USE::LOST, "no reflection line: " + count);
    } else if (!v.whole) {
      LEDGER_FILL(first, input_line(), LINE_USE::LOST, "a value of the reflection line is no whole number");
    } else {
      return true;
    }
  }
}

}  // namespace

void READ_FEBO_HEADER(int32& status) {
  ASK_STEP_SIZE(CURRENT_REFLECTION.STEP);
  DataRecord record;
  if (!read_header_record(record)) return header_problem(status, "the file is empty");
  const std::string title(textio::utf8_prefix(std::string_view(record.text).substr(record.text.size() < 2 ? record.text.size() : 2), 60));
  if (!read_header_record(record) || !read_header_record(record))
    return header_problem(status, "the file ends before the cell");
  Vec<float, 6> cell;
  {
    Fields f(record.text);
    f.X(4);
    for (int i = 1; i <= 6; ++i) cell(i) = f.F(8, 0);
    if (!f.ok() || !is_cell(cell)) return header_problem(status, "no cell (a, b, c, alpha, beta, gamma) in columns 5-52");
  }
  if (!read_header_record(record)) return header_problem(status, "the file ends before the orientation matrix");
  Mat<float, 3, 3> ub;
  for (int i = 1; i <= 3; ++i) {
    if (!read_header_record(record)) return header_problem(status, "the file ends in the orientation matrix");
    Fields f(record.text);
    f.X(3);
    for (int j = 1; j <= 3; ++j) ub(i, j) = f.F(10, 0);
    if (!f.ok() || !record.reaches(MATRIX_ROW_END))
      return header_problem(status, "row " + std::to_string(i) + " of the orientation matrix cannot be read");
  }
  if (singular(ub)) return header_problem(status, "the orientation matrix is singular");
  // The file's matrix is free of the wavelength: divided by the instrument's
  // first wavelength it gives diffraction vectors in 1/Angstrom, so there
  // must be one.
  const float wavelength = INSTRUMENT.WAVEL(1);
  if (!(wavelength > 0.0f)) return header_problem(status, "no wavelength to scale the orientation matrix by");
  PROGRAM_STATE.TITLE = title;
  for (int i = 1; i <= 6; ++i) ORIENTATION.CELL(i) = cell(i);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) ORIENTATION.UB(i, j) = ub(i, j) / wavelength;
  // The matrix gives this layout its setting angles; it is no refined
  // orientation matrix, and one left flagged by an earlier data set must not
  // be taken for it.
  ORIENTATION.UB_FLAG = 0;

  // Records starting "P" or "V" (the instrument's settings) up to the first
  // reflection line, which starts with a digit; blank lines hold nothing.
  for (;;) {
    if (next_data_record(record, -1) != ReadResult::OK)
      return header_problem(status, "the file ends before the first reflection");
    const char c = record.text[0];
    if (c == 'P' || c == 'V') continue;
    if (c >= '0' && c <= '9') {
      textio::backspace(UNIT::INPUT);
      CURRENT_REFLECTION.ISEQ = 0;
      return;
    }
    return header_problem(status, "a record of neither P, V nor a reflection after the orientation matrix");
  }
}

void READ_FEBO_REFLECTION(int32& status) {
  status = READ_STATUS::READ;
  CurrentReflection& r = CURRENT_REFLECTION;
  Values v;
  std::int64_t first = 0;
  if (!read_reflection_line(v, first)) {
    status = READ_STATUS::END_OF_DATA;
    return;
  }
  const int32 icode = v.value[0], h = v.value[1], k = v.value[2], l = v.value[3];
  const int32 nsteps = v.value[7], speed = v.value[8];
  r.HKL(1) = h;
  r.HKL(2) = k;
  r.HKL(3) = l;
  r.NSTEPS = nsteps;
  if (h == 0 && k == 0 && l == 0) {
    LEDGER_FILL(first, input_line(), LINE_USE::END);
    status = READ_STATUS::END_OF_DATA;
    return;
  }
  LEDGER_FILL(first, input_line(), LINE_USE::TAKEN);
  r.ISEQ += 1;
  std::string why;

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
    why = "code " + std::to_string(icode) + " is none of 0, 6 and 7";
  }

  // Every negative speed was measured with the attenuator in, as -100 is:
  // scaled by the factor and by the speed, never made negative.
  if (speed == FULL_SPEED) {
    r.TIME_FACTOR = 1.0f;
    r.TYPE = REFLECTION_TYPE::NORMAL;
  } else if (speed < 0) {
    r.TIME_FACTOR = INSTRUMENT.ATTEN * (100.0f / std::fabs(static_cast<float>(speed)));
    r.TYPE = REFLECTION_TYPE::FILTERED;
  } else if (speed > 0) {
    r.TIME_FACTOR = 100.0f / static_cast<float>(speed);
    r.TYPE = REFLECTION_TYPE::NORMAL;
  } else if (why.empty()) {
    why = "speed 0";  // no counting time to scale by
  }
  if (r.STD_INDEX != 0) r.TYPE = REFLECTION_TYPE::STANDARD;

  // The angles at the instrument's wavelength: UB / WAVEL(1) is the matrix
  // of the header scaled for it. Indices beyond its reach get no angles.
  ANGLES_FROM_UB(r.HKL, r.ANGLES, INSTRUMENT.WAVEL(1));
  if (why.empty() && r.ANGLES(1) == 0.0f) why = "no 2theta for these indices at the wavelength";

  read_counts(nsteps, why);
  if (why.empty() && nsteps < 1) why = "no steps";
  if (why.empty() && nsteps > MAX_STEPS) why = std::to_string(nsteps) + " steps, more than a scan holds";
  if (why.empty()) return;
  leave_out_from(first, why);
  status = READ_STATUS::SKIPPED;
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
