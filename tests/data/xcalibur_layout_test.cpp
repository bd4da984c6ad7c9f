// The Xcalibur Ascii layout in its newer ("Version") and older forms: header
// parameters, standards and matrix, reflections with their counts and derived
// times and widths, the line numbers of the messages, and the damaged files
// that must be refused or skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/layout_readers.h"
#include "data/xcalibur_layout.h"
#include "input_layout_fixture.h"
#include "line_account.h"

using namespace kalvoro;
using namespace kalvoro::testing;

namespace {

constexpr double PI = 3.14159265358979323846;

// Fixed-column records, written with printf after the layout's formats.
std::string sc_record(float speed, float a, float b, float c) {
  return cols("P sc s%9.3f sc w %7.2f%7.2f%9.3f", speed, a, b, c);  // "sc s" at column 3, "sc w" at 17
}
std::string mo_record(int steps) { return cols("P mo s    %5d", steps); }  // I5 in columns 11-15
std::string u_row(float a, float b, float c) { return cols("U%12.7f%12.7f%12.7f", a, b, c); }
std::string std_newer(int h, int k, int l) { return cols("P%26s%4d%4d%4d", "", h, k, l); }
std::string std_older(int h, int k, int l, float t) { return cols("P%31s%4d%4d%4d%5s%6.2f", "", h, k, l, "", t); }
std::string refl(char letter, int seq, int h, int k, int l, const char* cls, float tf) {
  return cols("%c%5d   %5d%5d%5d%10.1f   %2s%24s%6.4f", letter, seq, h, k, l, 1234.5, cls, "", tf);
}
std::string e_record(float omega, float tt, float chi, float phi) {
  return cols("E%10.4f%10.4f%10.4f%10.4f", omega, tt, chi, phi);
}
// "S" records holding the counts first, first + 1, ...; the remainder record
// is filled to eight with 999999, which no reflection may take.
std::vector<std::string> s_records(int n, int first) {
  std::vector<std::string> out;
  for (int i = 0; i < n; i += 8) {
    std::string s = "S";
    for (int j = i; j < i + 8; ++j) s += cols("%9d", j < n ? first + j : 999999);
    out.push_back(s);
  }
  return out;
}
// A whole reflection: record, two "Z", "E" and the counts.
std::vector<std::string> reflection(const std::string& record, float omega, float tt, int n, int first) {
  std::vector<std::string> out = {record, "Z    1    0", "Z    2    0", e_record(omega, tt, 5.0f, 6.0f)};
  for (const std::string& s : s_records(n, first)) out.push_back(s);
  return out;
}

// The newer layout: 20 steps a reflection, 0.5 deg/min, width 0.80 + 0.35
// tan(theta), Mo Ka1/Ka2, two standards (2 0 0) and (0 4 0).
std::vector<std::string> newer_header() {
  return {"G general information",
          "C Version 2 of the export",
          sc_record(0.5f, 0.80f, 0.35f, 1.0f),
          mo_record(20),
          "P wl 0.70930 0.71359",
          "P rr 2 50",
          std_newer(2, 0, 0),
          std_newer(0, 4, 0),
          u_row(0.0709300f, 0.0f, 0.0f),
          u_row(0.0f, 0.1418600f, 0.0f),
          u_row(0.0f, 0.0f, 0.2127900f)};
}

// The older layout: standards with 12 steps and their own counting times,
// and a 2theta scale of 1.02.
std::vector<std::string> older_header(float scale = 1.02f) {
  return {sc_record(0.5f, 0.80f, 0.35f, scale), mo_record(20), "P wl 0.70930 0.71359", "P rr 1 50 12",
          std_older(2, 0, 0, 1.50f)};
}

class XcaliburLayout : public LayoutReaderFixture<READ_XCALIBUR_HEADER, READ_XCALIBUR_REFLECTION> {
 protected:
  void SetUp() override {
    InputLayoutFixture::SetUp();
    INSTRUMENT.ATTEN = 15.2f;
  }
};

// Single-precision references, computed as the layout's formulas are written.
float width_at(float tt) { return 0.80f + 0.35f * std::tan(0.017453292f * std::fabs(tt) / 2.0f); }

TEST_F(XcaliburLayout, NewerHeader) {
  PROGRAM_STATE.TITLE = "title of the file before";
  open_data(newer_header(), reflection(refl('#', 1, 1, 0, 0, "NL", 1.0f), 10, 20, 20, 100));
  EXPECT_EQ(PROGRAM_STATE.TITLE.trimmed(), "");
  EXPECT_FLOAT_EQ(SCAN_HEADER.SCAN_SPEED, 0.5f);
  EXPECT_FLOAT_EQ(SCAN_HEADER.SCAN_WIDTH_AB(1), 0.80f);
  EXPECT_FLOAT_EQ(SCAN_HEADER.SCAN_WIDTH_AB(2), 0.35f);
  EXPECT_FLOAT_EQ(SCAN_HEADER.SCAN_WIDTH_AB(3), 1.0f);
  EXPECT_EQ(SCAN_HEADER.NORMAL_STEPS, 20);
  EXPECT_FLOAT_EQ(INSTRUMENT.WAVEL(1), 0.70930f);
  EXPECT_FLOAT_EQ(INSTRUMENT.WAVEL(2), 0.71359f);
  EXPECT_FLOAT_EQ(INSTRUMENT.IRATIO, 0.5f);
  EXPECT_EQ(INSTRUMENT.NWAVE, 2);
  EXPECT_EQ(STANDARDS.NSTD, 2);
  EXPECT_EQ(STANDARDS.STD_INTERVAL, 50);
  EXPECT_EQ(STANDARDS.STDHKL(2, 2), 4);
  EXPECT_EQ(STANDARDS.STDSTEPS(1), 20);  // the normal steps known at the "rr" record
  // The matrix is held divided by the wavelength: here 0.1, 0.2, 0.3 on the diagonal.
  EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
  EXPECT_NEAR(ORIENTATION.UB(1, 1), 0.1f, 1e-6f);
  EXPECT_NEAR(ORIENTATION.UB(2, 2), 0.2f, 1e-6f);
  EXPECT_NEAR(ORIENTATION.UB(3, 3), 0.3f, 1e-6f);
  EXPECT_EQ(ORIENTATION.UB(1, 2), 0.0f);
  // The header stops at the first reflection, which is read next.
  EXPECT_EQ(XCALIBUR_LINE_COUNT(), 11);
  EXPECT_EQ(next(), 0);
}

TEST_F(XcaliburLayout, NormalReflectionOfTheNewerLayout) {
  open_data(newer_header(), join(reflection(refl('#', 7, 1, 2, 3, "NL", 2.0f), 10.0f, 20.0f, 20, 100), {"#"}));
  ASSERT_EQ(next(), 0);
  const CurrentReflection& r = CURRENT_REFLECTION;
  EXPECT_EQ(r.ISEQ, 7);
  EXPECT_EQ(r.HKL(2), 2);
  EXPECT_EQ(r.STD_INDEX, 0);
  EXPECT_EQ(r.TYPE, 'R');
  // 20 steps: two full records of eight and the first four of the third.
  ASSERT_EQ(r.NSTEPS, 20);
  for (int i = 1; i <= 20; ++i) EXPECT_FLOAT_EQ(r.COUNTS(i), static_cast<float>(99 + i));
  EXPECT_FLOAT_EQ(r.ANGLES(1), 20.0f);
  EXPECT_FLOAT_EQ(r.ANGLES(2), 0.0f);  // omega 10 from the bisecting position of 2theta 20
  EXPECT_FLOAT_EQ(r.ANGLES(3), 5.0f);
  EXPECT_FLOAT_EQ(r.ANGLES(4), 6.0f);
  const float w = width_at(20.0f);
  EXPECT_NEAR(w, 0.8 + 0.35 * std::tan(10.0 * PI / 180.0), 1e-6);
  EXPECT_FLOAT_EQ(r.SCAN_WIDTH, w);
  EXPECT_FLOAT_EQ(r.STEP, w / 20.0f);
  EXPECT_FLOAT_EQ(r.TIME_FACTOR, 2.0f);
  EXPECT_FLOAT_EQ(r.STEP_TIME, w / 0.5f / 2.0f / 20.0f);
}

TEST_F(XcaliburLayout, ClassCodesGiveTheTypes) {
  const struct {
    const char* cls;
    char type;
    float time_factor;
  } cases[] = {{"LT", 'W', 1.0f}, {"WK", 'M', 1.0f}, {"NL", 'R', 1.0f}, {"ST", 'S', 1.0f},
               {"FT", 'F', 15.2f}, {"XX", 'N', 1.0f}, {"  ", 'N', 1.0f}};
  std::vector<std::string> body;
  for (const auto& c : cases) body = join(body, reflection(refl('#', 1, 1, 0, 0, c.cls, 1.0f), 5, 10, 20, 1));
  open_data(newer_header(), body);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cls);
    ASSERT_EQ(next(), 0);
    EXPECT_EQ(CURRENT_REFLECTION.TYPE, c.type);
    EXPECT_FLOAT_EQ(CURRENT_REFLECTION.TIME_FACTOR, c.time_factor);
  }
  EXPECT_EQ(next(), 12);
}

TEST_F(XcaliburLayout, StandardOfTheNewerLayout) {
  open_data(newer_header(), reflection(refl('R', -5, 0, 4, 0, "NL", 3.0f), 10, 20, 20, 1));
  ASSERT_EQ(next(), 0);
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 5);
  EXPECT_EQ(CURRENT_REFLECTION.STD_INDEX, 2);
  EXPECT_EQ(CURRENT_REFLECTION.TYPE, 'I');
  EXPECT_FLOAT_EQ(CURRENT_REFLECTION.TIME_FACTOR, 3.0f);
}

TEST_F(XcaliburLayout, OlderLayoutScalesTwoThetaAndTimesItsStandards) {
  // A standard with 12 steps of 1.5 s, then a normal reflection; both at
  // 2theta 30 on a scale of 1.02, omega 15 at the start of the scan.
  open_data(older_header(), join(reflection(refl('R', -3, 2, 0, 0, "NL", 9.9f), 15.0f, 30.0f, 12, 1),
                                 reflection(refl('#', 4, 1, 1, 0, "FT", 2.0f), 15.0f, 30.0f, 20, 1)));
  const float DTR = 0.017453292f;
  const float tt = 2.0f * std::asin(std::sin(DTR * 30.0f / 2.0f) / 1.02f) / DTR;
  EXPECT_NEAR(tt, 2.0 * std::asin(std::sin(15.0 * PI / 180.0) / 1.02) * 180.0 / PI, 1e-4);
  const float w = width_at(tt);
  const CurrentReflection& r = CURRENT_REFLECTION;

  ASSERT_EQ(next(), 0);
  EXPECT_EQ(r.ISEQ, 3);
  EXPECT_EQ(r.TYPE, 'I');
  EXPECT_EQ(r.NSTEPS, 12);
  EXPECT_FLOAT_EQ(r.ANGLES(1), tt);
  EXPECT_FLOAT_EQ(r.STEP_TIME, 1.5f);
  EXPECT_FLOAT_EQ(r.TIME_FACTOR, w / 0.5f / (12.0f * 1.5f));  // the record's 9.9 is not read
  EXPECT_FLOAT_EQ(r.ANGLES(2), 15.0f - tt * 0.5f - w * 0.5f);

  ASSERT_EQ(next(), 0);
  EXPECT_EQ(r.TYPE, 'F');
  EXPECT_EQ(r.NSTEPS, 20);
  EXPECT_FLOAT_EQ(r.TIME_FACTOR, 2.0f * 15.2f);
  EXPECT_FLOAT_EQ(r.STEP_TIME, w / 0.5f / (2.0f * 15.2f) / 20.0f);
}

TEST_F(XcaliburLayout, OlderLayoutWithScaleOneKeepsTwoTheta) {
  open_data(older_header(1.000005f), reflection(refl('#', 1, 1, 0, 0, "NL", 1.0f), 15.0f, 30.0f, 20, 1));
  ASSERT_EQ(next(), 0);
  EXPECT_FLOAT_EQ(CURRENT_REFLECTION.ANGLES(1), 30.0f);
}

// The width grows with |2theta| on both sides of the beam: the same
// reflection at -20 has the width it has at +20.
TEST_F(XcaliburLayout, NegativeTwoThetaHasTheWidthOfPositive) {
  open_data(newer_header(), join(reflection(refl('#', 1, 1, 0, 0, "NL", 1.0f), -10.0f, -20.0f, 20, 1),
                                 reflection(refl('#', 2, 1, 0, 0, "NL", 1.0f), -60.0f, -120.0f, 20, 1)));
  ASSERT_EQ(next(), 0);
  EXPECT_FLOAT_EQ(CURRENT_REFLECTION.SCAN_WIDTH, width_at(20.0f));
  // Below 2theta = -2 atan(a / b) (about -133 degrees here the signed form
  // would be negative); at -120 it was already narrower than at +120.
  ASSERT_EQ(next(), 0);
  EXPECT_FLOAT_EQ(CURRENT_REFLECTION.SCAN_WIDTH, width_at(120.0f));
  EXPECT_GT(CURRENT_REFLECTION.STEP, 0.0f);
}

TEST_F(XcaliburLayout, RecordAfterEIsPassedOverUnlessItHoldsCounts) {
  std::vector<std::string> body = {refl('#', 1, 1, 0, 0, "NL", 1.0f), "Z", "Z", e_record(5, 10, 0, 0), "D detector"};
  body = join(body, s_records(20, 50));
  open_data(newer_header(), body);
  ASSERT_EQ(next(), 0);
  EXPECT_FLOAT_EQ(CURRENT_REFLECTION.COUNTS(1), 50.0f);
  EXPECT_EQ(next(), 12);
}

// Files whose reflections come back in a known order of statuses, each read
// with its counts 1, 2, 3, ..., the lines of the others reported with why.
struct SequenceCase {
  const char* name;
  std::vector<std::string> body;  // its first line is line 12 of the file
  std::vector<int32> statuses;
  int last_iseq;
  std::string reported = "";
};

std::vector<std::string> without(std::vector<std::string> lines, std::size_t at) {
  lines.erase(lines.begin() + static_cast<long>(at));
  return lines;
}

TEST_F(XcaliburLayout, DamagedReflections) {
  // A reflection of 20 steps: record, "Z", "Z", "E", three "S" records.
  const std::vector<std::string> good = reflection(refl('#', 9, 1, 0, 0, "NL", 1.0f), 5, 10, 20, 1);
  const auto with_line = [&](std::size_t at, const std::string& line) {
    std::vector<std::string> r = reflection(refl('#', 3, 1, 0, 0, "NL", 1.0f), 5, 10, 20, 1);
    r.at(at) = line;
    return r;
  };
  const std::vector<std::string> first = reflection(refl('#', 3, 1, 0, 0, "NL", 1.0f), 5, 10, 20, 1);
  std::string letter_in_counts = first[4];
  letter_in_counts[12] = 'x';  // in the second count of the first "S" record
  std::string letter_in_unused = first[6];
  letter_in_unused[70] = 'x';  // in the eighth field of the remainder record, which is not used
  std::string bad_angle = first[3];
  bad_angle[5] = 'x';
  const std::vector<std::string> blanks = {"", "   ", "\t"};
  std::vector<std::string> spaced = blanks;
  for (const std::string& line : good) spaced = join(spaced, {line, " \t"});
  spaced = join(join(spaced, good), blanks);
  const std::string orphans = "a Z, E or S record without its reflection record";
  const std::vector<SequenceCase> cases = {
      {"a letter in the first count record", join(with_line(4, letter_in_counts), good), {13, 0, 12}, 9,
       "lines 12-18 (S record 1 cannot be read)"},
      {"a letter in an unused field of the remainder record", join(with_line(6, letter_in_unused), good),
       {13, 0, 12}, 9, "lines 12-18 (S record 3 cannot be read)"},
      {"an S record cut short", join(with_line(4, first[4].substr(0, 1 + 9 * 5)), good), {13, 0, 12}, 9,
       "lines 12-18 (S record 1 cut short)"},
      {"an S record past its width", join(with_line(5, first[5] + std::string(10, ' ') + "   123"), good),
       {13, 0, 12}, 9, "lines 12-18 (the S record: text past column 80)"},
      {"an S record missing", join(without(first, 6), good), {13, 0, 12}, 9, "lines 12-17 (the S record missing)"},
      {"an S record more than the steps", join(join(good, {first[6]}), good), {0, 0, 12}, 9,
       "line 19 (" + orphans + ")"},
      {"a Z record missing", join(without(first, 1), good), {13, 0, 12}, 9, "lines 12-17 (the Z record missing)"},
      {"empty, blank and tab lines between and inside the reflections", spaced, {0, 0, 12}, 9},
      {"the file ends after the E record",
       join(good, {refl('#', 4, 1, 0, 0, "NL", 1.0f), "Z", "Z", e_record(1, 2, 0, 0)}), {0, 13, 12}, 0,
       "lines 19-22 (the file ends inside the reflection)"},
      {"the file ends in the counts", join(good, {good[0], good[1], good[2], good[3], good[4]}), {0, 13, 12}, 9,
       "lines 19-23 (the file ends inside the reflection)"},
      {"the file ends after the reflection record", join(good, {good[0]}), {0, 13, 12}, 9,
       "line 19 (the file ends inside the reflection)"},
      {"a trailing blank line", join(good, {""}), {0, 12}, 9},
      {"a time factor of 0", join(reflection(refl('#', 3, 1, 0, 0, "NL", 0.0f), 5, 10, 20, 1), good), {13, 0, 12}, 9,
       "lines 12-18 (no usable scan width or counting time)"},
      {"an attenuator factor of 0 on an FT reflection",
       join(reflection(refl('#', 3, 1, 0, 0, "FT", 1.0f), 5, 10, 20, 1), good), {13, 0, 12}, 9,
       "lines 12-18 (no usable scan width or counting time)"},
      {"an unreadable index", {refl('#', 3, 1, 0, 0, "NL", 1.0f).replace(12, 1, "?")}, {13, 12}, 0,
       "line 12 (the reflection record cannot be read)"},
      {"a reflection record cut short", join(with_line(0, first[0].substr(0, 60)), good), {13, 0, 12}, 9,
       "lines 12-18 (the reflection record cut short)"},
      {"a reflection record past its width", join(with_line(0, first[0] + std::string(20, ' ') + "x"), good),
       {13, 0, 12}, 9, "lines 12-18 (the reflection record: text past column 80)"},
      {"an unreadable angle", join(with_line(3, bad_angle), good), {13, 0, 12}, 9,
       "lines 12-18 (the angles of the E record cannot be read)"},
      {"an E record cut short", join(with_line(3, first[3].substr(0, 30)), good), {13, 0, 12}, 9,
       "lines 12-18 (the E record cut short)"},
      {"records of other letters between reflections", join(join(good, {"G", "Q extra"}), good), {0, 0, 12}, 9,
       "line 19 (a G record between reflections); line 20 (a Q record between reflections)"},
      // A reflection record the search does not know (a tab before its "#")
      // is reported with its rows; the next reflection is read. (Before the
      // first "Z" row, the line is one of the header's, passed over there.)
      {"a tab before the first reflection record", join(with_line(0, "\t" + first[0]), good), {0, 12}, 9,
       "lines 13-18 (" + orphans + ")"},
      {"a tab before the last reflection record", join(good, with_line(0, "\t" + first[0])), {0, 12}, 9,
       "line 19 (no record type in column 1); lines 20-25 (" + orphans + ")"},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    RESET_RECORDS();
    if (std::string(c.name).find("attenuator") == std::string::npos) INSTRUMENT.ATTEN = 15.2f;
    open_data(newer_header(), c.body);
    const AccountedRead read = read_accounted(READ_XCALIBUR_REFLECTION, [](const CurrentReflection& r) {
      for (int i = 1; i <= r.NSTEPS; ++i) ASSERT_EQ(r.COUNTS(i), static_cast<float>(i)) << i;
    });
    EXPECT_EQ(read.statuses, c.statuses);
    if (c.last_iseq != 0) {
      EXPECT_EQ(CURRENT_REFLECTION.ISEQ, c.last_iseq);
    }
    EXPECT_EQ(read.reported, c.reported);
    EXPECT_EQ(read.report.unmarked, 0);
  }
}

TEST_F(XcaliburLayout, TwoThetaBeyondTheScaleSkipsTheReflection) {
  // sin(85 deg) / 0.9 exceeds 1: no 2theta corresponds on the scale.
  open_data(older_header(0.9f), join(reflection(refl('#', 1, 1, 0, 0, "NL", 1.0f), 85, 170, 20, 1),
                                     reflection(refl('#', 2, 1, 0, 0, "NL", 1.0f), 5, 10, 20, 1)));
  EXPECT_EQ(next(), 13);
  EXPECT_EQ(next(), 0);
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 2);
}

// The reported lines are those of the file, also after the records the
// reader stepped back over (the first reflection at the end of the header,
// the first "S" record after "E").
TEST_F(XcaliburLayout, ReportedLinesAreTheFilesOwn) {
  const std::vector<std::string> head = newer_header();  // lines 1-11
  std::vector<std::string> body = reflection(refl('#', 1, 1, 0, 0, "NL", 1.0f), 5, 10, 20, 1);  // lines 12-18
  body = join(body, {refl('#', 2, 1, 0, 0, "NL", 1.0f), "Z", "X wrong"});  // the bad record is line 21
  open_data(head, body);
  EXPECT_EQ(XCALIBUR_LINE_COUNT(), 11);
  const AccountedRead read = read_accounted(READ_XCALIBUR_REFLECTION);
  EXPECT_EQ(read.statuses, (std::vector<int32>{0, 13, 12}));
  EXPECT_EQ(read.reported, "lines 19-21 (the Z record missing)");
}

TEST_F(XcaliburLayout, SecondFileCountsItsLinesFromItsOwnFirstRecord) {
  open_data(newer_header(), reflection(refl('#', 1, 1, 0, 0, "NL", 1.0f), 5, 10, 20, 1));
  EXPECT_EQ(next(), 0);
  open_input({"G", u_row(1, 0, 0), "S wrong"});
  int32 status = 0;
  EXPECT_EQ(header_problem_after(READ_XCALIBUR_HEADER, status),
            "line 3: a U record expected in the orientation matrix, S found");
  EXPECT_EQ(status, 1);
}

TEST_F(XcaliburLayout, MatrixIsDividedByTheWavelengthKnownWhenItIsRead) {
  INSTRUMENT.WAVEL(1) = 2.0f;  // from the parameter file
  const std::vector<std::string> rows = {u_row(1.0f, 0, 0), u_row(0, 1.0f, 0), u_row(0, 0, 1.0f)};
  const std::vector<std::string> tail = {sc_record(0.5f, 0.8f, 0.35f, 1.0f), mo_record(20), "#"};
  open_data(join(join(rows, {"P wl 0.5 0.6"}), tail), {});
  EXPECT_FLOAT_EQ(ORIENTATION.UB(2, 2), 0.5f);   // divided by 2.0
  EXPECT_FLOAT_EQ(INSTRUMENT.WAVEL(1), 0.5f);   // the later "wl" changes only the wavelength
  RESET_RECORDS();
  INSTRUMENT.WAVEL(1) = 2.0f;
  open_data(join(join({"P wl 0.5 0.6"}, rows), tail), {});
  EXPECT_FLOAT_EQ(ORIENTATION.UB(2, 2), 2.0f);   // divided by 0.5
}

TEST_F(XcaliburLayout, FirstKeyOfAParameterRecordDecides) {
  INSTRUMENT.WAVEL(1) = 1.5418f;
  open_data({sc_record(0.5f, 0.8f, 0.35f, 1.0f), mo_record(20) + " wl 0.7 0.8"}, {"#"});
  EXPECT_EQ(SCAN_HEADER.NORMAL_STEPS, 20);
  EXPECT_FLOAT_EQ(INSTRUMENT.WAVEL(1), 1.5418f);
}

struct HeaderCase {
  const char* name;
  std::vector<std::string> lines;
  const char* problem;  // what the header reader says it cannot read, "" when it reads the header
};

TEST_F(XcaliburLayout, HeaderFailures) {
  const std::string sc = sc_record(0.5f, 0.8f, 0.35f, 1.0f), mo = mo_record(20);
  const std::string no_reflection = " before the first reflection";
  const std::vector<HeaderCase> cases = {
      {"complete", {sc, mo, "#"}, ""},
      {"blank lines between the matrix rows", {sc, mo, u_row(1, 0, 0), "", u_row(0, 1, 0), " \t", u_row(0, 0, 1), "#"},
       ""},
      {"an empty file", {}, "line 0: the file is empty"},
      {"no mo s record", {sc, "#"}, "line 2: no steps of a reflection (\"mo s\") before the first reflection"},
      {"no sc s record", {mo, "#"}, "line 2: no scan speed (\"sc s\") before the first reflection"},
      {"zero steps", {sc, mo_record(0), "#"}, "line 3: the steps of a reflection are not 1 to 500"},
      {"501 steps", {sc, mo_record(501), "#"}, "line 3: the steps of a reflection are not 1 to 500"},
      {"500 steps", {sc, mo_record(500), "#"}, ""},
      {"zero scan speed", {sc_record(0, 0.8f, 0.35f, 1), mo, "#"}, "line 3: scan speed 0"},
      {"older standards of 0 steps", {sc, mo, "P rr 1 50 0", std_older(1, 0, 0, 1.0f), "#"},
       "line 5: the steps of the standards are not 1 to 500"},
      {"newer standards before the steps are known", {"C Version", sc, "P rr 1 50", std_newer(1, 0, 0), mo, "#"},
       "line 6: the steps of the standards are not 1 to 500"},
      {"ten standards",
       join(join({sc, mo, "C Version", "P rr 10 50"}, std::vector<std::string>(10, std_newer(1, 0, 0))), {"#"}), ""},
      {"eleven standards", {sc, mo, "C Version", "P rr 11 50"}, "line 4: the standards of the \"rr\" record cannot be read"},
      {"a negative number of standards", {sc, mo, "P rr -1 50 12"},
       "line 3: the standards of the \"rr\" record cannot be read"},
      {"sc s without sc w", {"P sc s    0.500", mo, "#"}, "line 1: a scan speed (\"sc s\") without the scan widths (\"sc w\")"},
      {"a letter in the scan speed", {"P sc s    0.5x0 sc w    0.80   0.35    1.000", mo, "#"},
       "line 1: the scan speed or widths cannot be read"},
      {"a letter in the steps", {sc, "P mo s       2x", "#"}, "line 2: the steps (\"mo s\") cannot be read"},
      {"wl with one value", {"P wl 0.7", sc, mo, "#"}, "line 1: too few values after \"wl\""},
      {"wl with a letter", {"P wl 0.7 x", sc, mo, "#"}, "line 1: the wavelengths cannot be read"},
      {"wl of zero", {"P wl 0.0 0.7", sc, mo, "#"}, "line 1: the wavelengths cannot be read"},
      {"older rr with two values", {"P rr 1 50", sc, mo, "#"}, "line 1: too few values after \"rr\""},
      {"the file ends in the standards", {sc, mo, "P rr 2 50 12", std_older(1, 0, 0, 1.0f)},
       "line 4: the file ends in the standards"},
      {"a standard record of another letter", {sc, mo, "P rr 1 50 12", "Q"},
       "line 4: a P record expected in the standards, Q found"},
      {"a letter in a standard's index", {sc, mo, "C Version", "P rr 1 50", "P" + std::string(27, ' ') + "   x"},
       "line 5: a standard cannot be read"},
      {"the file ends in the matrix", {sc, mo, u_row(1, 0, 0), u_row(0, 1, 0)},
       "line 4: the file ends in the orientation matrix"},
      {"a letter in the matrix", {sc, mo, u_row(1, 0, 0), "U   x", u_row(0, 0, 1), "#"},
       "line 4: row 2 of the orientation matrix cannot be read"},
      {"no reflection after the header", {sc, mo}, "line 2: the file ends before the first reflection"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    RESET_RECORDS();
    INSTRUMENT.WAVEL(1) = 0.7093f;
    open_input(c.lines);
    int32 status = 9;
    std::string problem;
    EXPECT_EQ(end_message([&] { problem = header_problem_after(READ_XCALIBUR_HEADER, status); }), NO_END);
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(status, *c.problem == '\0' ? 0 : 1);
  }
}

TEST_F(XcaliburLayout, AStandardTheHeaderDoesNotListIsReported) {
  open_data(newer_header(), join(reflection(refl('R', -5, 1, 1, 1, "NL", 1.0f), 10, 20, 20, 1),
                                 reflection(refl('#', 6, 1, 0, 0, "NL", 1.0f), 10, 20, 20, 1)));
  const AccountedRead read = read_accounted(READ_XCALIBUR_REFLECTION);
  EXPECT_EQ(read.statuses, (std::vector<int32>{13, 0, 12}));
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 6);
  EXPECT_EQ(read.reported, "lines 12-18 (a standard the header does not list)");
}

}  // namespace
