// The Enraf CAD4 reader on small hand-written files: a header and two
// reflections, then malformed variants, each against the statuses, fields
// and messages expected. The records are composed with printf from the
// column tables of the layout, not with the program's own field code.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "data/layout_readers.h"
#include "layout_fixture.h"
#include "line_account.h"

namespace kalvoro::testing {
namespace {

struct Cad4Refl {
  int iseq, h, k, l;
  const char* flags;  // six scan flags
  int speed;
  float theta, phi, omega, kappa, width;
};

// Count i (1..96) of a fixture reflection.
int cad4_count(int iseq, int i) { return 10 * iseq + i; }

std::string shifted(int s, const std::string& record) { return std::string(static_cast<std::size_t>(s), ' ') + record; }

std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* format, ...) {
  char buf[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

std::string record1(const Cad4Refl& r, int s = 0) {
  return shifted(s, fmt("%2d%6d%5d%5d%5d %-6s%7s%4d", 1, r.iseq, r.h, r.k, r.l, r.flags, "", r.speed));
}
std::string record2(const Cad4Refl& r, int s = 0, int code = 2, int iseq = -1) {
  return shifted(s, fmt("%2d%6d%8.3f%9.3f%9.3f%9.3f%7.3f", code, iseq < 0 ? r.iseq : iseq, r.theta, r.phi,
                        r.omega, r.kappa, r.width));
}
std::string count_record(const Cad4Refl& r, int k, int s = 0) {
  std::string rec = fmt("%2d%6d", k, r.iseq);
  for (int g = 0; g < 4; ++g) {
    rec += " ";
    for (int j = 0; j < 3; ++j) rec += fmt("%4d", cad4_count(r.iseq, 12 * (k - 3) + 3 * g + j + 1));
  }
  return shifted(s, rec);
}
std::vector<std::string> reflection(const Cad4Refl& r, int s = 0) {
  std::vector<std::string> out{record1(r, s), record2(r, s)};
  for (int k = 3; k <= 10; ++k) out.push_back(count_record(r, k, s));
  return out;
}

std::string first_record(int s, const char* title) { return shifted(s, fmt("21%6s%-28s", "", title)); }
std::string record22(int strong, int divisor, int s = 0) { return shifted(s, fmt("22%46s%2d%4d", "", strong, divisor)); }
std::string record32(float w1, float w2, float atten, int s = 0) {
  return shifted(s, fmt("32%31s%9.5f%9.5f%9.2f", "", w1, w2, atten));
}
std::string standard_line(int h, int k, int l, int s = 0) { return shifted(s, fmt("%4s%3d%3d%3d", "", h, k, l)); }

// Speed 16 with width 1.2 and divisor 10: the minimum speed is
// INT(16.48 / (INT(1.2 / 10 / 60) + 1)) = 16, so 15 to 17 are weak-rescanned.
const Cad4Refl FIRST{1, 2, 0, 0, "      ", 4, 10.0f, 30.0f, 12.5f, 0.0f, 1.2f};
const Cad4Refl SECOND{2, 0, 2, 0, "I     ", -8, 7.5f, -60.0f, 3.0f, 0.0f, 0.95f};

std::vector<std::string> header(int s = 0) {
  return {first_record(s, "CAD4 TEST CRYSTAL"), shifted(s, "23  passed over"), record22(4, 10, s),
          record32(0.70930f, 0.71359f, 16.5f, s), shifted(s, "27"), standard_line(0, 2, 0, s),
          standard_line(1, 1, 1, s), shifted(s, "33")};
}

std::vector<std::string> two_reflections(int s = 0) {
  std::vector<std::string> lines = header(s);
  for (const Cad4Refl& r : {FIRST, SECOND})
    for (const std::string& l : reflection(r, s)) lines.push_back(l);
  return lines;
}

std::vector<std::string> with(std::vector<std::string> lines, std::size_t at, const std::string& record) {
  lines.at(at) = record;
  return lines;
}
std::vector<std::string> inserted(std::vector<std::string> lines, std::size_t at, const std::vector<std::string>& recs) {
  lines.insert(lines.begin() + static_cast<long>(at), recs.begin(), recs.end());
  return lines;
}
std::vector<std::string> plus(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

constexpr std::size_t FIRST_REFLECTION = 8;  // index of FIRST's record 1 in two_reflections()

std::vector<std::string> erased(std::vector<std::string> lines, std::size_t at, std::size_t n = 1) {
  lines.erase(lines.begin() + static_cast<long>(at), lines.begin() + static_cast<long>(at + n));
  return lines;
}

struct Call {
  int32 status;
  int32 iseq = 0;   // checked with status 0, with every count of the reflection
  char type = ' ';  // checked with status 0
};

struct Case {
  const char* name;
  std::vector<std::string> file;
  std::string header_problem;  // what the header reader says it cannot read, "" for none
  std::vector<Call> calls;
  std::string reported = "";  // the lines reported, with why
};

class Cad4Layout : public LayoutTest {};

// Every reflection is read with its 96 counts, or reported with its lines
// and why; every other line is blank, the end record, or reported too. The
// header is read or refused with the line that cannot be read, never the end
// of the program.
TEST_F(Cad4Layout, FilesAgainstStatusesTypesAndReportedLines) {
  const Cad4Refl x_flag{3, 3, 0, 0, " X    ", 4, 5.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  const Cad4Refl zero_speed{3, 3, 0, 0, "      ", 0, 5.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  auto with_speed = [](int iseq, const char* flags, int speed, int k = 1) {
    return reflection({iseq, 0, k, 0, flags, speed, 5.0f, 0.0f, 0.0f, 0.0f, 1.2f});
  };
  std::vector<std::string> typed = header();
  for (const auto& r : {with_speed(1, "   W  ", -8), with_speed(2, "      ", -8), with_speed(3, "      ", 16),
                        with_speed(4, "      ", 15), with_speed(5, "      ", 17), with_speed(6, "      ", 18),
                        with_speed(7, "      ", 14), with_speed(8, "I     ", -3, 2), with_speed(9, "      ", 4)})
    typed = plus(typed, r);
  // Lines 1-8 the header, 9-18 FIRST, 19-28 SECOND.
  std::vector<std::string> bad_counts = two_reflections();
  bad_counts.at(FIRST_REFLECTION + 4).replace(15, 4, "12x4");  // record 5
  std::vector<std::string> eleven = header();
  std::vector<std::string> ten = header();
  for (int i = 0; i < 9; ++i) {
    eleven.insert(eleven.begin() + 7, standard_line(i, 0, 3));
    if (i < 8) ten.insert(ten.begin() + 7, standard_line(i, 0, 3));
  }
  const std::vector<std::string> no_22 = {first_record(0, "T"), record32(0.7f, 0.7f, 1.0f)};
  const std::vector<std::string> blanks = {"", "    ", "\t", " \t "};
  std::vector<std::string> spaced = header();
  for (const Cad4Refl& r : {FIRST, SECOND}) spaced = plus(plus(spaced, blanks), reflection(r));
  spaced = plus(spaced, blanks);
  std::vector<std::string> cut_record2 = two_reflections();
  cut_record2.at(FIRST_REFLECTION + 1).resize(34);  // kappa and the scan width gone
  std::vector<std::string> cut_counts = two_reflections();
  cut_counts.at(FIRST_REFLECTION + 3).resize(52);  // record 4 without its last two counts
  std::vector<std::string> long_record = two_reflections();
  long_record.at(FIRST_REFLECTION + 2) += std::string(20, ' ') + "  99";  // past column 80
  std::vector<std::string> cut_last = two_reflections();
  cut_last.resize(cut_last.size() - 3);

  const std::vector<Case> cases = {
      {"two reflections, then the end of the file", two_reflections(), "", {{0, 1, 'S'}, {0, 2, 'I'}, {12}}},
      {"the same shifted two columns right", two_reflections(2), "", {{0, 1, 'S'}, {0, 2, 'I'}, {12}}},
      {"a \"$\" record ends the data", plus(two_reflections(), {"$$$", "garbage"}), "", {{0, 1}, {0, 2}, {12}},
       "line 30 (after the end of the data)"},
      {"empty, blank and tab lines anywhere between the records", spaced, "", {{0, 1}, {0, 2}, {12}}},
      {"a blank line inside a reflection", inserted(two_reflections(), FIRST_REFLECTION + 4, {"   "}), "",
       {{0, 1}, {0, 2}, {12}}},
      {"\"21\" beginning in column 6", with(two_reflections(), 0, "     21   TITLE"),
       "line 1: no record code 21 in columns 1-5 of the first record", {}},
      {"an empty file", {}, "line 0: the file is empty", {}},
      {"a header record of code 45", with(two_reflections(), 1, "45"), "line 2: record code 45 in the header", {}},
      {"a blank code outside the standards block", with(two_reflections(), 1, standard_line(1, 0, 0)),
       "line 2: a record without a code outside the standards", {}},
      {"an unreadable code", with(two_reflections(), 1, "2x"), "line 2: no record code in columns 1-2", {}},
      {"the file ends before the first reflection", header(), "line 8: the file ends before the first reflection", {}},
      {"record 32 cut short", with(two_reflections(), 3, record32(0.7093f, 0.71359f, 16.5f).substr(0, 51)),
       "line 4: the wavelengths and attenuator factor of record 32 cannot be read", {}},
      {"ten standards are taken", plus(ten, reflection(FIRST)), "", {{0, 1}, {12}}},
      {"an eleventh standard", plus(eleven, reflection(FIRST)), "line 16: more than 10 standards", {}},
      {"no record 22 in the first file of the run", plus(no_22, reflection(FIRST)),
       "line 3: no record 22 with the speeds before the first reflection", {}},
      {"a reflection flagged X is passed over",
       inserted(two_reflections(), FIRST_REFLECTION + 10, reflection(x_flag)), "", {{0, 1}, {0, 2}, {12}},
       "lines 19-28 (reflection flagged X in the file)"},
      {"an X reflection cut off after record 1", plus(two_reflections(), {record1(x_flag)}), "",
       {{0, 1}, {0, 2}, {12}}, "line 29 (reflection flagged X in the file)"},
      {"a count record that cannot be read: 13 after all ten records", bad_counts, "", {{13}, {0, 2, 'I'}, {12}},
       "lines 9-18 (record 5 cannot be read)"},
      {"a count record missing", erased(two_reflections(), FIRST_REFLECTION + 6), "", {{13}, {0, 2}, {12}},
       "lines 9-17 (record 7 missing)"},
      {"records 1 and 2 missing: the counts are reported", erased(two_reflections(), FIRST_REFLECTION, 2), "",
       {{0, 2}, {12}}, "lines 9-16 (a record of a reflection without its record 1)"},
      {"record 10 missing: the next reflection is read", erased(two_reflections(), FIRST_REFLECTION + 9), "",
       {{13}, {0, 2}, {12}}, "lines 9-17 (record 10 missing)"},
      {"record 1 with another code", with(two_reflections(), FIRST_REFLECTION + 10, "11" + record1(FIRST).substr(2)),
       "", {{0, 1}, {12}},
       "line 19 (record code 11 between reflections); lines 20-28 (a record of a reflection without its record 1)"},
      {"record 2 of the wrong code", with(two_reflections(), FIRST_REFLECTION + 1, record2(FIRST, 0, 3)), "",
       {{13}, {0, 2}, {12}}, "lines 9-18 (record 2 missing)"},
      {"record 2 of the wrong sequence number",
       with(two_reflections(), FIRST_REFLECTION + 1, record2(FIRST, 0, 2, 7)), "", {{13}, {0, 2}, {12}},
       "lines 9-18 (record 2 of another reflection)"},
      {"record 2 cut short", cut_record2, "", {{13}, {0, 2}, {12}}, "lines 9-18 (record 2 cut short)"},
      {"a count record cut short", cut_counts, "", {{13}, {0, 2}, {12}}, "lines 9-18 (record 4 cut short)"},
      {"a count record past its width", long_record, "", {{13}, {0, 2}, {12}},
       "lines 9-18 (record 3: text past column 80)"},
      {"the file ends after record 2", plus(header(), {record1(FIRST), record2(FIRST)}), "", {{13}, {12}},
       "lines 9-10 (the file ends inside the reflection)"},
      {"the file cut inside its last reflection", cut_last, "", {{0, 1}, {13}, {12}},
       "lines 19-25 (the file ends inside the reflection)"},
      {"a trailing blank line", plus(two_reflections(), {""}), "", {{0, 1}, {0, 2}, {12}}},
      {"record 1 with an unreadable speed",
       with(two_reflections(), FIRST_REFLECTION, record1(FIRST).replace(37, 4, "1x 4")), "", {{13}, {0, 2}, {12}},
       "lines 9-18 (record 1 cannot be read)"},
      {"record 1 with unreadable indices",
       with(two_reflections(), FIRST_REFLECTION, record1(FIRST).replace(10, 3, "a b")), "", {{13}, {0, 2}, {12}},
       "lines 9-18 (record 1 cannot be read)"},
      {"speed 0 is reported, the next reflection read",
       inserted(two_reflections(), FIRST_REFLECTION + 10, reflection(zero_speed)), "",
       {{0, 1}, {13}, {0, 2}, {12}}, "lines 19-28 (speed 0)"},
      {"a standard not in the list", plus(header(), reflection({5, 4, 4, 4, "I     ", 4, 5, 0, 0, 0, 1})), "",
       {{13}, {12}}, "lines 9-18 (a standard the header does not list)"},
      {"types by flag and speed", typed, "",
       {{0, 1, 'W'}, {0, 2, 'F'}, {0, 3, 'M'}, {0, 4, 'M'}, {0, 5, 'M'}, {0, 6, 'R'}, {0, 7, 'R'}, {0, 8, 'I'},
        {0, 9, 'S'}, {12}}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_records();
    RESET_CAD4_HEADER();
    open_input(c.file);
    int32 status = 0;
    std::string problem;
    ASSERT_EQ(ends_with([&] { problem = header_problem_after(READ_CAD4_HEADER, status); }), "");
    EXPECT_EQ(problem, c.header_problem);
    EXPECT_EQ(status != 0, !c.header_problem.empty());
    if (status != 0) continue;
    std::vector<CurrentReflection> got;
    AccountedRead read;
    ASSERT_EQ(ends_with([&] {
                read = read_accounted(READ_CAD4_REFLECTION, [&](const CurrentReflection& r) { got.push_back(r); });
              }),
              "");
    EXPECT_EQ(read.statuses, statuses_of(c.calls));
    check_returned(c.calls, got, [](const Call& call, const CurrentReflection& r) {
      EXPECT_EQ(r.ISEQ, call.iseq);
      if (call.type != ' ') {
        EXPECT_EQ(r.TYPE, call.type);
      }
      for (int i = 1; i <= 96; ++i) ASSERT_EQ(r.COUNTS(i), static_cast<float>(cad4_count(r.ISEQ, i))) << "count " << i;
    });
    EXPECT_EQ(read.reported, c.reported);
    EXPECT_EQ(read.report.unmarked, 0);
  }
}

TEST_F(Cad4Layout, HeaderAndReflectionFieldsAtEveryColumnShift) {
  for (int s : {0, 2, 4}) {
    SCOPED_TRACE("shift " + std::to_string(s));
    reset_records();
    open_input(two_reflections(s));
    int32 status = 0;
    READ_CAD4_HEADER(status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(PROGRAM_STATE.TITLE.str(), "CAD4 TEST CRYSTAL" + std::string(43, ' '));
    EXPECT_FLOAT_EQ(INSTRUMENT.WAVEL(1), 0.7093f);  // "  0.70930" in an F9.2 field: the written point wins
    EXPECT_FLOAT_EQ(INSTRUMENT.WAVEL(2), 0.71359f);
    EXPECT_FLOAT_EQ(INSTRUMENT.ATTEN, 16.5f);
    ASSERT_EQ(STANDARDS.NSTD, 2);
    EXPECT_EQ(STANDARDS.STDHKL(2, 1), 1);
    EXPECT_EQ(STANDARDS.STDHKL(2, 3), 1);
    EXPECT_EQ(STANDARDS.STDSTEPS(2), 96);
    EXPECT_EQ(CURRENT_REFLECTION.NSTEPS, 96);

    READ_CAD4_REFLECTION(status);
    ASSERT_EQ(status, 0);
    const CurrentReflection& r = CURRENT_REFLECTION;
    EXPECT_EQ(r.HKL(1), 2);
    EXPECT_EQ(r.HKL(2), 0);
    // kappa 0: 2theta = 2 theta, omega = omega - theta, chi 0, phi unchanged.
    EXPECT_FLOAT_EQ(r.ANGLES(1), 20.0f);
    EXPECT_FLOAT_EQ(r.ANGLES(2), 2.5f);
    EXPECT_FLOAT_EQ(r.ANGLES(3), 0.0f);
    EXPECT_FLOAT_EQ(r.ANGLES(4), 30.0f);
    EXPECT_FLOAT_EQ(r.STEP, 1.2f / 95.0f);
    EXPECT_FLOAT_EQ(r.TIME_FACTOR, 1000.0f / 4.0f);
    EXPECT_EQ(r.STD_INDEX, 0);
    EXPECT_EQ(r.TYPE, 'S');  // speed 4 = the strong speed of record 22
    EXPECT_EQ(r.NSTEPS, 96);
    for (int i : {1, 12, 13, 50, 96}) EXPECT_EQ(r.COUNTS(i), static_cast<float>(cad4_count(1, i))) << i;

    READ_CAD4_REFLECTION(status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(r.STD_INDEX, 1);  // 0 2 0, the first standard
    EXPECT_EQ(r.TYPE, 'I');
    EXPECT_FLOAT_EQ(r.TIME_FACTOR, 1000.0f / 8.0f);  // a standard is not scaled by the attenuator
    EXPECT_FLOAT_EQ(r.STEP, 0.95f / 95.0f);
  }
}

TEST_F(Cad4Layout, AttenuatedReflectionsNeedAnAttenuatorFactor) {
  const Cad4Refl attenuated{1, 3, 1, 0, "      ", -8, 5.0f, 0.0f, 0.0f, 0.0f, 1.2f};
  const Cad4Refl weak{2, 3, 1, 1, "   W  ", -8, 5.0f, 0.0f, 0.0f, 0.0f, 1.2f};
  for (float atten : {16.5f, 0.0f}) {
    SCOPED_TRACE("attenuator " + std::to_string(atten));
    reset_records();
    open_input(plus(with(header(), 3, record32(0.7093f, 0.71359f, atten)),
                    plus(reflection(attenuated), reflection(weak))));
    int32 status = 0;
    READ_CAD4_HEADER(status);
    READ_CAD4_REFLECTION(status);
    if (atten > 0) {
      ASSERT_EQ(status, 0);
      EXPECT_EQ(CURRENT_REFLECTION.TYPE, 'F');
      EXPECT_FLOAT_EQ(CURRENT_REFLECTION.TIME_FACTOR, 1000.0f / 8.0f / 16.5f);
    } else {
      EXPECT_EQ(status, 13);  // no division by an attenuator factor of 0
    }
    READ_CAD4_REFLECTION(status);  // weak: the attenuator plays no part
    ASSERT_EQ(status, 0);
    EXPECT_EQ(CURRENT_REFLECTION.TYPE, 'W');
    EXPECT_FLOAT_EQ(CURRENT_REFLECTION.TIME_FACTOR, 1000.0f / 8.0f);
  }
}

// The record that ends a standards block is read as a header record: the
// first reflection, record 22 and record 32 are not lost behind it.
TEST_F(Cad4Layout, TheRecordEndingTheStandardsIsNotSwallowed) {
  const std::vector<std::string> start = {first_record(0, "T"), "27", standard_line(0, 2, 0)};
  struct Variant {
    const char* name;
    std::vector<std::string> after;
    int strong;
    float wavel;
  };
  const std::vector<Variant> variants = {
      {"record 1 of the first reflection", {}, 4, 0.5f},
      {"record 22", {record22(9, 20)}, 9, 0.5f},
      {"record 32", {record32(1.54f, 1.54f, 3.0f)}, 4, 1.54f},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    reset_records();
    RESET_CAD4_HEADER();
    // A first file of the run gives the speeds 4 and 10 and the wavelength 0.5.
    open_input(plus({first_record(0, "T"), record22(4, 10), record32(0.5f, 0.5f, 1.0f)}, reflection(FIRST)));
    int32 status = 0;
    READ_CAD4_HEADER(status);
    open_input(plus(plus(start, v.after), reflection({1, 2, 0, 0, "      ", 9, 10, 0, 0, 0, 1.2f})));
    ASSERT_EQ(ends_with([&] { READ_CAD4_HEADER(status); }), "");
    EXPECT_EQ(STANDARDS.NSTD, 1);
    EXPECT_FLOAT_EQ(INSTRUMENT.WAVEL(1), v.wavel);
    READ_CAD4_REFLECTION(status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 1);
    EXPECT_EQ(CURRENT_REFLECTION.TYPE, v.strong == 9 ? 'S' : 'R');
    READ_CAD4_REFLECTION(status);
    EXPECT_EQ(status, 12);
  }
}

// The speeds are those of the last CAD4 file whose header was read: not
// those of a file refused in between (its record 22 read, then a bad record).
TEST_F(Cad4Layout, AFileWithoutRecord22KeepsTheSpeedsOfTheFileBefore) {
  open_input(two_reflections());
  int32 status = 0;
  READ_CAD4_HEADER(status);
  ASSERT_EQ(status, 0);
  open_input(plus({first_record(0, "REFUSED"), record22(9, 20), "45"}, reflection(FIRST)));
  READ_CAD4_HEADER(status);
  ASSERT_EQ(status, 1);
  open_input(plus({first_record(0, "SECOND FILE")}, reflection(FIRST)));
  READ_CAD4_HEADER(status);
  EXPECT_EQ(PROGRAM_STATE.TITLE.trimmed(), "SECOND FILE");
  EXPECT_EQ(STANDARDS.NSTD, 2);  // no standards block: the list of the file before stays
  READ_CAD4_REFLECTION(status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(CURRENT_REFLECTION.TYPE, 'S');
}

// Kappa goniometer: the kappa axis lies at alpha (sin alpha = 0.76604) to the
// omega axis z, in the plane of z and the chi axis x. A crystal set at
// (omega_k, kappa, phi_k) has the orientation Rz(omega_k) Rn(kappa) Rz(phi_k);
// the Eulerian angles must give the same one as Rz(omega_E + theta) Rx(chi)
// Rz(phi_E) (the file's omega is not counted from the bisecting position).
// Double-precision rotation matrices, an independent route to the angles.
using M3 = double[3][3];
void rotation(const double n[3], double a, M3 out) {
  const double c = std::cos(a), s = std::sin(a), t = 1 - c;
  const double x = n[0], y = n[1], z = n[2];
  const double r[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                          {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                          {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = r[i][j];
}
void product3(const M3 a, const M3 b, const M3 c, M3 out) {
  double ab[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      ab[i][j] = 0;
      for (int k = 0; k < 3; ++k) ab[i][j] += a[i][k] * b[k][j];
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      out[i][j] = 0;
      for (int k = 0; k < 3; ++k) out[i][j] += ab[i][k] * c[k][j];
    }
}

TEST(Cad4AngleConvert, GivesTheOrientationOfTheKappaSettingAtEveryKappa) {
  const double rad = M_PI / 180.0;
  const double sa = 0.76604, ca = std::sqrt(1 - sa * sa);
  const double z[3] = {0, 0, 1}, x[3] = {1, 0, 0}, kappa_axis[3] = {sa, 0, ca};
  double worst = 0;
  for (double kappa = -179.0; kappa <= 179.0; kappa += 0.37) {
    for (const std::array<double, 2>& set : {std::array<double, 2>{12.5, 40.0}, std::array<double, 2>{-7.0, -150.0}}) {
      const float theta = 9.0f;
      Vec<float, 4> K, E;
      K(1) = theta;
      K(2) = static_cast<float>(set[1]);  // phi
      K(3) = static_cast<float>(set[0]);  // omega
      K(4) = static_cast<float>(kappa);
      int32 status = 5;
      ANGLE_CONVERT(K, E, status);
      EXPECT_EQ(status, 5);
      EXPECT_FLOAT_EQ(E(1), 18.0f);
      M3 a, b, c, want, got;
      rotation(z, K(3) * rad, a);
      rotation(kappa_axis, K(4) * rad, b);
      rotation(z, K(2) * rad, c);
      product3(a, b, c, want);
      rotation(z, (double(E(2)) + theta) * rad, a);
      rotation(x, E(3) * rad, b);
      rotation(z, E(4) * rad, c);
      product3(a, b, c, got);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) worst = std::max(worst, std::fabs(want[i][j] - got[i][j]));
    }
  }
  // 32-bit angles of a few hundred degrees: a few 1e-5 degrees, about 1e-6 in the matrix.
  EXPECT_LT(worst, 5e-6);
}

// The acos form of the conversion, as it was written before: delta from
// acos(cos(kappa/2) / cos(chi/2)), with the ratio clamped to 1 above 0.999999.
float delta_by_acos(float kappa) {
  const float DTR = 0.017453292f;
  const float S = std::sin(DTR * kappa / 2.0f);
  const float chi = 2.0f * std::asin(0.76604f * S) / DTR;
  float R = std::cos(DTR * kappa / 2.0f) / std::cos(DTR * chi / 2.0f);
  if (std::fabs(R) > 0.999999f) R = R < 0 ? -1.0f : 1.0f;
  float delta = std::acos(R) / DTR;
  return S < 0 ? -delta : delta;
}

TEST(Cad4AngleConvert, NoJumpNearKappaZeroAndTheAcosResultsElsewhere) {
  Vec<float, 4> K, E;
  int32 status = 0;
  // kappa 0: chi 0, no delta.
  K(1) = 10.0f;
  K(2) = 30.0f;
  K(3) = 12.5f;
  ANGLE_CONVERT(K, E, status);
  EXPECT_EQ(E(3), 0.0f);
  EXPECT_EQ(E(2), 2.5f);
  EXPECT_EQ(E(4), 30.0f);
  for (float kappa = -6.0f; kappa <= 6.0f; kappa += 0.01f) {
    K(4) = kappa;
    K(2) = 0.0f;
    ANGLE_CONVERT(K, E, status);
    const double want = std::atan(std::sqrt(1 - 0.76604 * 0.76604) * std::tan(kappa * M_PI / 360.0)) * 180.0 / M_PI;
    ASSERT_NEAR(E(4), want, 1e-5) << "kappa " << kappa;  // the acos form is 0 up to |kappa| = 0.25, then jumps
    if (kappa < 0) {
      EXPECT_LT(E(4), 0.0f);
    }
  }
  for (float kappa = -178.0f; kappa <= 178.0f; kappa += 0.5f) {
    if (std::fabs(kappa) < 5.0f) continue;
    K(4) = kappa;
    K(2) = 0.0f;
    ANGLE_CONVERT(K, E, status);
    ASSERT_NEAR(E(4), delta_by_acos(kappa), 1e-3) << "kappa " << kappa;
  }
}

}  // namespace
}  // namespace kalvoro::testing
