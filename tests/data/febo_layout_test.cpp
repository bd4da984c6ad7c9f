// The Phillips Febo reader on small hand-written files: a header and two
// reflections, then malformed variants, against statuses, fields and boxes;
// the standards list over two files; setting angles at the instrument's
// wavelength, checked against a double-precision computation.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "data/layout_readers.h"
#include "layout_fixture.h"
#include "line_account.h"

namespace kalvoro::testing {
namespace {

// The header: title, cell, and a matrix free of the wavelength (UB x lambda,
// so that UB h has length 2 sin(theta)). Cell 6.032 12.343 5.784 with a, b, c
// along x, y, z at Mo K-alpha1: the first row is 0.70926 / 6.032.
std::vector<std::string> header(const char* after_matrix = "P  instrument line") {
  // The line after the matrix is a parameter so that cases can put a blank record or an unknown
  // first letter there. Either one fails the header with status 11, while the default starting
  // with P is accepted.
  return {"  FEBO TEST CRYSTAL",
          "  passed over",
          "      6.032  12.343   5.784  90.000  90.000  90.000",
          "  passed over",
          "    0.1175829 0.0000000 0.0000000",
          "    0.0000000 0.0574625 0.0000000",
          "    0.0000000 0.0000000 0.1226245",
          after_matrix,
          "V  another"};
}

// Count lines hold at most ten numbers each, and count i of the scan has the value 100 * iseq + i.
// For iseq 1 with 25 steps this gives three lines: 101..110, 111..120 and 121..125. Because of
// this, any count read back shows which reflection of the file it came from and at which step.
std::vector<std::string> counts_lines(int iseq, int nsteps) {
  std::vector<std::string> out;
  for (int first = 1; first <= nsteps; first += 10) {
    std::string line;
    for (int i = first; i < first + 10 && i <= nsteps; ++i) line += " " + std::to_string(100 * iseq + i);
    out.push_back(line);
  }
  return out;
}

// The reflection line holds nine whole numbers: code, h, k, l, three zeros, steps and speed. Its
// count lines follow it, so a whole reflection takes 1 + ceil(nsteps / 10) lines.
std::vector<std::string> reflection(int icode, int h, int k, int l, int nsteps, int speed, int iseq) {
  char line[80];
  std::snprintf(line, sizeof line, "%d %d %d %d 0 0 0 %d %d", icode, h, k, l, nsteps, speed);
  std::vector<std::string> out{line};
  for (const std::string& c : counts_lines(iseq, nsteps)) out.push_back(c);
  return out;
}

// Nine zeros make the end line. The reader answers it with status 12 and does not count it as a
// reflection.
const std::vector<std::string> END_LINE = {"0 0 0 0 0 0 0 0 0"};

// Speed 100 is expected to give type N with time factor 1. Code 6 at speed 50 gives a standard,
// type I, with time factor 2 and index 1.
std::vector<std::string> two_reflections() {
  return cat({header(), reflection(0, 2, 0, 0, 25, 100, 1), reflection(6, 0, 2, 0, 12, 50, 2), END_LINE});
}

// One expected read. A call given only a status, such as {12} or {13}, checks the status alone,
// because the other fields are compared only for reflections that were returned.
struct Call {
  int32 status;
  char type = ' ';
  float time_factor = 0;
  int32 std_index = 0;
  // Needed when an earlier reflection line was lost. The reader numbers reflections as it returns
  // them, so the third reflection in the file can come back as ISEQ 2.
  int written_as = 0;  // the iseq its counts were written with, when not its ISEQ
};

// A nonzero header_status ends the case after the header, so its calls list stays empty.
struct Case {
  const char* name;
  std::vector<std::string> file;
  int32 header_status;
  std::vector<Call> calls;
  std::vector<std::string> boxes = {};
  std::string reported = "";  // the lines reported, with why
};

// Mo K-alpha1 matches the matrix in header(). ATTEN 15.2 is the factor that the cases expect for
// negative speeds: -100 gives 15.2 and -50 gives 30.4.
class FeboLayout : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    INSTRUMENT.WAVEL(1) = 0.70926f;
    INSTRUMENT.ATTEN = 15.2f;
  }
};

// The lines are taken by value, so the shared base file is left unchanged. The index starts at 0:
// without(four, 14) drops the second count group of reflection 2, and without(four, 12) drops its
// reflection line.
std::vector<std::string> without(std::vector<std::string> lines, std::size_t at) {
  lines.erase(lines.begin() + static_cast<long>(at));
  return lines;
}

// Every reflection is read with its counts, or reported with its lines and
// why; every other line is blank, the end line, or reported too. A damaged or
// missing line does not shift the reflections after it.
TEST_F(FeboLayout, FilesAgainstStatusesFieldsBoxesAndReportedLines) {
  // Lines 1-9 the header; the first reflection's line is 10, its counts
  // 11-13; the second's line 14, its counts 15-16; the end line 17.
  std::vector<std::string> letter = two_reflections();
  letter.at(11).replace(3, 1, "x");  // in the second group of the first reflection
  std::vector<std::string> spread = two_reflections();
  spread.at(9) = "0 2 0 0";
  spread.insert(spread.begin() + 10, "  0 0 0 25 100");
  const std::vector<std::string> blanks = {"", "   ", "\t", " \t"};
  const std::vector<std::string> spaced =
      cat({header(), blanks, reflection(0, 2, 0, 0, 25, 100, 1), blanks, reflection(6, 0, 2, 0, 12, 50, 2), blanks,
           END_LINE, blanks});
  std::vector<std::string> blank_in_counts = two_reflections();
  // Index 11 puts the empty line between the first and second count groups of reflection 1.
  blank_in_counts.insert(blank_in_counts.begin() + 11, "");
  // Four reflections, the second without its second count group: the
  // next reflection's line is not taken for it.
  const std::vector<std::string> four =
      cat({header(), reflection(0, 1, 0, 0, 20, 100, 1), reflection(0, 2, 0, 0, 20, 100, 2),
           reflection(0, 3, 0, 0, 20, 100, 3), reflection(0, 4, 0, 0, 20, 100, 4), END_LINE});
  std::vector<std::string> cut = two_reflections();
  // Cutting at the last blank drops 120 and leaves 9 numbers where 10 are due.
  cut.at(11) = cut.at(11).substr(0, cut.at(11).rfind(' '));  // its last count gone
  std::vector<std::string> longer = two_reflections();
  // Index 12 is the third group of reflection 1, which holds 121..125. With 777 added it has 6
  // numbers instead of 5.
  longer.at(12) += " 777";
  std::vector<std::string> bad_line = two_reflections();
  // The 'a' sits in the l field. The cases expect the orphaned count lines to be tried as
  // reflection lines and refused by how many numbers they hold: 10, 10, then 5.
  bad_line.at(9) = "0 2 0 a 0 0 0 25 100";

  // Each case gives the expected statuses in order, the box texts, and the report joined as "lines
  // a-b (why)" with 1-based file lines. Status 13 marks a reflection that was reported and
  // skipped, and the read after it continues.
  const std::vector<Case> cases = {
      {"two reflections and the end line", two_reflections(), 0, {{0, 'N', 1.0f}, {0, 'I', 2.0f, 1}, {12}}},
      {"the file ends without the end line", cat({header(), reflection(0, 2, 0, 0, 25, 100, 1)}), 0,
       {{0, 'N', 1.0f}, {12}}},
      {"a reflection line over two records", spread, 0, {{0, 'N', 1.0f}, {0, 'I', 2.0f, 1}, {12}}},
      {"empty, blank and tab lines between the lines", spaced, 0, {{0, 'N', 1.0f}, {0, 'I', 2.0f, 1}, {12}}},
      {"a blank line between count groups", blank_in_counts, 0, {{0, 'N', 1.0f}, {0, 'I', 2.0f, 1}, {12}}},
      {"a trailing blank line", cat({two_reflections(), {""}}), 0, {{0, 'N', 1.0f}, {0, 'I', 2.0f, 1}, {12}}},
      {"a blank record after the matrix", cat({header(" blank first"), END_LINE}), 11, {}},
      {"an unknown first letter after the matrix", cat({header("X what"), END_LINE}), 11, {}},
      {"the file ends in the header", header(), 11, {}},
      {"an empty file", {}, 11, {}},
      {"an unreadable cell",
       cat({{"  T", "", "      6.0x2  12.343   5.784  90.000  90.000  90.000", "", "1", "1", "1"}, END_LINE}), 11, {}},
      {"an unreadable matrix row", cat({{"  T", "", "1 1 1 1 1 1", "", "1", "    0.1.1", "1"}, END_LINE}), 11, {}},
      {"a letter in a count group: 13, the next read", letter, 0, {{13}, {0, 'I', 2.0f, 1}, {12}}, {},
       "lines 10-13 (count group 2 holds a value that is no whole number)"},
      {"a count group cut short", cut, 0, {{13}, {0, 'I', 2.0f, 1}, {12}}, {},
       "lines 10-13 (count group 2 holds 9 numbers, not 10)"},
      {"a count group with a number more", longer, 0, {{13}, {0, 'I', 2.0f, 1}, {12}}, {},
       "lines 10-13 (count group 3 holds 6 numbers, not 5)"},
      {"a count group missing mid-file", without(four, 9 + 3 + 2), 0,
       {{0, 'N', 1.0f}, {13}, {0, 'N', 1.0f}, {0, 'N', 1.0f}, {12}}, {},
       "lines 13-14 (count group 2 missing)"},
      {"a reflection line missing", without(four, 9 + 3), 0,
       {{0, 'N', 1.0f}, {0, 'N', 1.0f, 0, 3}, {0, 'N', 1.0f, 0, 4}, {12}}, {},
       "lines 13-14 (no reflection line: 10 numbers)"},
      {"an unreadable reflection line", bad_line, 0, {{0, 'I', 2.0f, 1, 2}, {12}}, {},
       "line 10 (a value of the reflection line is no whole number); lines 11-12 (no reflection line: 10 numbers); "
       "line 13 (no reflection line: 5 numbers)"},
      {"the file ends inside the counts", cat({header(), {"0 2 0 0 0 0 0 25 100", "1 2 3 4 5 6 7 8 9 10"}}), 0,
       {{13}, {12}}, {}, "lines 10-11 (the file ends inside the counts)"},
      {"code 3", cat({header(), reflection(3, 2, 0, 0, 5, 100, 1)}), 0, {{13}, {12}},
       {"Error converting datafile: ICODE=3 iseq =    1 hkl=   2   0   0"},
       "lines 10-11 (code 3 is none of 0, 6 and 7)"},
      {"code 12 shows as *", cat({header(), reflection(12, -1, 10, 0, 5, 100, 1)}), 0, {{13}, {12}},
       {"Error converting datafile: ICODE=* iseq =    1 hkl=  -1  10   0"},
       "lines 10-11 (code 12 is none of 0, 6 and 7)"},
      {"speeds 100, -100, 50, -50 and 0",
       cat({header(), reflection(0, 1, 0, 0, 3, 100, 1), reflection(0, 2, 0, 0, 3, -100, 2),
            reflection(0, 3, 0, 0, 3, 50, 3), reflection(0, 4, 0, 0, 3, -50, 4), reflection(0, 5, 0, 0, 3, 0, 5),
            reflection(7, 0, 2, 0, 3, -100, 6), END_LINE}),
       0,
       {{0, 'N', 1.0f}, {0, 'F', 15.2f}, {0, 'N', 2.0f}, {0, 'F', 30.4f}, {13}, {0, 'I', 15.2f, 1}, {12}}, {},
       "lines 18-19 (speed 0)"},
      {"no steps, and more steps than the work file holds, are reported",
       cat({header(), reflection(0, 1, 0, 0, 0, 100, 1), reflection(0, 2, 0, 0, 503, 100, 2),
            reflection(0, 3, 0, 0, 500, 100, 3), END_LINE}),
       0, {{13}, {13}, {0, 'N', 1.0f}, {12}}, {}, "line 10 (no steps); lines 11-62 (503 steps, more than a scan holds)"},
      {"indices out of reach at the wavelength",
       cat({header(), reflection(0, 40, 0, 0, 3, 100, 1), reflection(0, 2, 0, 0, 3, 100, 2), END_LINE}), 0,
       {{13}, {0, 'N', 1.0f}, {12}}, {}, "lines 10-11 (no 2theta for these indices at the wavelength)"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The standards list carries over between files of a run. It has to be cleared here, or
    // standards from one case would change the indexes expected in the next.
    reset_records();
    // Set again after the reset, so that every case reads at the same wavelength and attenuation.
    INSTRUMENT.WAVEL(1) = 0.70926f;
    INSTRUMENT.ATTEN = 15.2f;
    platform::clear_boxes();
    open_input(c.file);
    int32 status = 0;
    // The explanation text must be empty exactly when the header succeeds. The assertion below
    // checks that these two agree.
    const std::string problem = header_problem_after(READ_FEBO_HEADER, status);
    ASSERT_EQ(status, c.header_status);
    EXPECT_EQ(problem.empty(), status == 0) << problem;
    // When the header fails, the file position cannot be trusted, so no reflection read is tried.
    if (status != 0) continue;
    std::vector<CurrentReflection> got;
    // Each reflection the callback receives is copied, so its counts can be checked after all
    // reads are done.
    const AccountedRead read = read_accounted(READ_FEBO_REFLECTION, [&](const CurrentReflection& r) {
      got.push_back(r);
    });
    EXPECT_EQ(read.statuses, statuses_of(c.calls));
    check_returned(c.calls, got, [](const Call& call, const CurrentReflection& r) {
      EXPECT_EQ(r.TYPE, call.type);
      EXPECT_FLOAT_EQ(r.TIME_FACTOR, call.time_factor);
      EXPECT_EQ(r.STD_INDEX, call.std_index);
      const int written = call.written_as != 0 ? call.written_as : r.ISEQ;
      // The counts are checked against the iseq the lines were written with. Even when the reader
      // renumbers, they must be the counts of that same reflection in the file.
      for (int i = 1; i <= r.NSTEPS; ++i) ASSERT_EQ(r.COUNTS(i), static_cast<float>(100 * written + i)) << i;
    });
    EXPECT_EQ(box_texts(), c.boxes);
    EXPECT_EQ(read.reported, c.reported);
    // No line may be left over that was neither read, blank, the end line, nor reported.
    EXPECT_EQ(read.report.unmarked, 0);
  }
}

TEST_F(FeboLayout, HeaderAndReflectionFields) {
  // Set beforehand so the assertion below shows that the header itself clears it.
  ORIENTATION.UB_FLAG = 1;  // a matrix of an earlier data set
  open_input(two_reflections());
  user_.step = 0.025f;
  int32 status = 0;
  READ_FEBO_HEADER(status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(user_.asked, 1);
  // The step is asked for through the user stub before the first record is read.
  EXPECT_EQ(user_.input_position_when_asked, 0);  // asked before anything is read
  EXPECT_FLOAT_EQ(CURRENT_REFLECTION.STEP, 0.025f);
  // The leading blanks are dropped and the title is padded to 60 characters: 17 of text plus 43
  // blanks.
  EXPECT_EQ(PROGRAM_STATE.TITLE.str(), "FEBO TEST CRYSTAL" + std::string(43, ' '));
  EXPECT_FLOAT_EQ(ORIENTATION.CELL(2), 12.343f);
  EXPECT_FLOAT_EQ(ORIENTATION.CELL(6), 90.0f);
  // The file holds UB times lambda, so the stored element is 0.0574625 / 0.70926, about 0.0810.
  EXPECT_FLOAT_EQ(ORIENTATION.UB(2, 2), 0.0574625f / 0.70926f);
  EXPECT_EQ(ORIENTATION.UB(1, 2), 0.0f);
  // The matrix serves this layout's angles only: no orientation matrix.
  EXPECT_EQ(ORIENTATION.UB_FLAG, 0);

  READ_FEBO_REFLECTION(status);
  ASSERT_EQ(status, 0);
  const CurrentReflection& r = CURRENT_REFLECTION;
  EXPECT_EQ(r.ISEQ, 1);
  EXPECT_EQ(r.HKL(1), 2);
  EXPECT_EQ(r.NSTEPS, 25);
  // Steps 10/11 and 20/21 lie on either side of the breaks between count lines, and 25 is the last
  // step in the short third line.
  for (int i : {1, 10, 11, 20, 21, 25}) EXPECT_EQ(r.COUNTS(i), static_cast<float>(100 + i)) << i;
  EXPECT_FLOAT_EQ(r.STEP, 0.025f);
  // 2 0 0 at Mo: sin(theta) = 0.70926 / 6.032 (2 sin(theta) = lambda / d, d = a / 2).
  EXPECT_NEAR(r.ANGLES(1), 2.0 * std::asin(0.70926 / 6.032) * 180.0 / M_PI, 2e-4);
  EXPECT_EQ(r.ANGLES(2), 0.0f);
  EXPECT_NEAR(r.ANGLES(3), 0.0f, 1e-6);
  EXPECT_NEAR(r.ANGLES(4), 0.0f, 1e-6);

  READ_FEBO_REFLECTION(status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(r.ISEQ, 2);
  EXPECT_EQ(r.NSTEPS, 12);
  EXPECT_EQ(r.COUNTS(12), 212.0f);
  EXPECT_NEAR(r.ANGLES(4), 90.0f, 1e-4);  // 0 2 0 along y
  // The code-6 reflection is the only one entered into the standards list.
  EXPECT_EQ(STANDARDS.NSTD, 1);
  READ_FEBO_REFLECTION(status);
  EXPECT_EQ(status, 12);
  EXPECT_EQ(r.ISEQ, 2);  // the end line is not counted
}

TEST_F(FeboLayout, TheStepIsAskedFirstAlsoWhenTheHeaderFails) {
  open_input({"  T"});
  int32 status = 0;
  READ_FEBO_HEADER(status);
  // A single title line runs out before the cell is read, but the step was already asked for.
  EXPECT_EQ(status, 11);
  EXPECT_EQ(user_.asked, 1);
  EXPECT_EQ(user_.input_position_when_asked, 0);
}

TEST_F(FeboLayout, NoFirstWavelengthFailsTheHeader) {
  for (float w : {0.0f, -1.5f}) {
    // Zero and negative wavelengths fail the header with status 11. The loop then checks that the
    // matrix holds no infinity or NaN from a division.
    INSTRUMENT.WAVEL(1) = w;
    open_input(two_reflections());
    int32 status = 0;
    READ_FEBO_HEADER(status);
    EXPECT_EQ(status, 11) << w;
    for (int i = 1; i <= 9; ++i) EXPECT_TRUE(std::isfinite(ORIENTATION.UB.v[i - 1]));
  }
}

// Cu K-alpha1: the angles follow the instrument's wavelength, not Mo's.
TEST_F(FeboLayout, AnglesAtTheInstrumentsWavelength) {
  const double lambda = 1.54056;
  INSTRUMENT.WAVEL(1) = static_cast<float>(lambda);
  // A matrix with every element set: rows of a rotation (30 degrees about z,
  // then 20 about x) times diag(1/6.032, 1/12.343, 1/5.784), times lambda.
  const double c1 = std::cos(30 * M_PI / 180), s1 = std::sin(30 * M_PI / 180);
  const double c2 = std::cos(20 * M_PI / 180), s2 = std::sin(20 * M_PI / 180);
  const double rot[3][3] = {{c1, -s1, 0}, {c2 * s1, c2 * c1, -s2}, {s2 * s1, s2 * c1, c2}};
  const double recip[3] = {1 / 6.032, 1 / 12.343, 1 / 5.784};
  std::vector<std::string> lines = {"  CU DATA", "", "      6.032  12.343   5.784  90.000  90.000  90.000", ""};
  double ub[3][3];
  for (int i = 0; i < 3; ++i) {
    char row[80];
    for (int j = 0; j < 3; ++j) ub[i][j] = rot[i][j] * recip[j];
    // Seven decimals per element in fields ten wide, after three blanks. This is the layout the
    // reader parses.
    std::snprintf(row, sizeof row, "   %10.7f%10.7f%10.7f", ub[i][0] * lambda, ub[i][1] * lambda, ub[i][2] * lambda);
    lines.push_back(row);
    // The expected angles are computed from the matrix read back as it was printed, so rounding to
    // seven decimals does not count against the 5e-4 degree tolerance.
    for (int j = 0; j < 3; ++j) ub[i][j] = std::stod(std::string(row + 3 + 10 * j, 10)) / lambda;  // as written
  }
  const int hkl[][3] = {{1, 0, 0}, {2, 3, 1}, {-1, 4, 2}, {0, 0, 3}};
  for (const auto& h : hkl) {
    for (const std::string& l : reflection(0, h[0], h[1], h[2], 5, 100, 1)) lines.push_back(l);
  }
  open_input(lines);
  int32 status = 0;
  READ_FEBO_HEADER(status);
  ASSERT_EQ(status, 0);
  for (const auto& h : hkl) {
    READ_FEBO_REFLECTION(status);
    ASSERT_EQ(status, 0);
    double x[3];
    // x = UB h is the diffraction vector, and its length d gives 2theta through 2 sin(theta) = d
    // lambda.
    for (int i = 0; i < 3; ++i) x[i] = ub[i][0] * h[0] + ub[i][1] * h[1] + ub[i][2] * h[2];
    const double d = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    const double deg = 180 / M_PI;
    EXPECT_NEAR(CURRENT_REFLECTION.ANGLES(1), 2 * std::asin(d * lambda / 2) * deg, 5e-4) << h[0] << h[1] << h[2];
    // chi is the elevation of x above the xy plane and phi its azimuth. Omega is not checked here.
    EXPECT_NEAR(CURRENT_REFLECTION.ANGLES(3), std::atan2(x[2], std::hypot(x[0], x[1])) * deg, 5e-4);
    EXPECT_NEAR(CURRENT_REFLECTION.ANGLES(4), std::atan2(x[1], x[0]) * deg, 5e-4);
  }
}

TEST_F(FeboLayout, StandardsAreListedOverTheFileAndTheRun) {
  std::vector<std::vector<std::string>> parts = {header()};
  // 0 2 0 twice, then ten more distinct ones: the eleventh distinct is no standard.
  parts.push_back(reflection(6, 0, 2, 0, 3, 100, 1));
  parts.push_back(reflection(7, 0, 2, 0, 3, 100, 2));
  // Speed 50 is set for these, so the last reflection read leaves time factor 2. With i running to
  // 10, the tenth of these is the eleventh distinct index set.
  for (int i = 1; i <= 10; ++i) parts.push_back(reflection(6, i, 1, 0, 3, 50, 2 + i));
  parts.push_back(END_LINE);
  open_input(cat(parts));
  int32 status = 0;
  READ_FEBO_HEADER(status);
  std::vector<int32> index;
  std::vector<char> type;
  for (;;) {
    READ_FEBO_REFLECTION(status);
    if (status != 0) break;
    index.push_back(CURRENT_REFLECTION.STD_INDEX);
    type.push_back(CURRENT_REFLECTION.TYPE);
  }
  EXPECT_EQ(status, 12);
  // 0 2 0 keeps index 1 for both of its codes, 6 and 7. Next, 1 1 0 through 9 1 0 take indexes 2
  // to 10, the list is then full at 10, and 10 1 0 gets 0 and type N.
  EXPECT_EQ(index, (std::vector<int32>{1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}));
  EXPECT_EQ(type.back(), 'N');
  EXPECT_FLOAT_EQ(CURRENT_REFLECTION.TIME_FACTOR, 2.0f);
  EXPECT_EQ(STANDARDS.NSTD, 10);
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"Too many standards",
                                                    "Error converting datafile: hkl =  10  1  0 not a standard"}));

  // A second file of the run: 3 1 0 is matched, 5 5 5 finds the list full.
  platform::clear_boxes();
  // ISEQ starts again at 1 in the new file. 3 1 0 is found at index 4 from the first file, since 1
  // 1 0 is 2 and 2 1 0 is 3.
  open_input(cat({header(), reflection(6, 3, 1, 0, 3, 100, 1), reflection(6, 5, 5, 5, 3, 100, 2), END_LINE}));
  READ_FEBO_HEADER(status);
  READ_FEBO_REFLECTION(status);
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 1);
  EXPECT_EQ(CURRENT_REFLECTION.STD_INDEX, 4);
  READ_FEBO_REFLECTION(status);
  // A full list does not fail the read: 5 5 5 is returned with status 0 and standard index 0.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(CURRENT_REFLECTION.STD_INDEX, 0);
}

TEST_F(FeboLayout, ASecondFileAppendsItsNewStandards) {
  // A list carried over from a previous file: one standard, at index 1.
  STANDARDS.NSTD = 1;
  STANDARDS.STDHKL(1, 1) = 1;  // 1 0 0 from the file before
  open_input(cat({header(), reflection(6, 0, 0, 2, 3, 100, 1), reflection(6, 1, 0, 0, 3, 100, 2), END_LINE}));
  int32 status = 0;
  READ_FEBO_HEADER(status);
  READ_FEBO_REFLECTION(status);
  // 0 0 2 is new, so it is appended after the one already listed.
  EXPECT_EQ(CURRENT_REFLECTION.STD_INDEX, 2);
  READ_FEBO_REFLECTION(status);
  // 1 0 0 matches the carried-over entry, so it is not added a second time.
  EXPECT_EQ(CURRENT_REFLECTION.STD_INDEX, 1);
  EXPECT_EQ(STANDARDS.NSTD, 2);
}

}  // namespace
}  // namespace kalvoro::testing
