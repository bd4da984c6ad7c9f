// The Old Tarvel reader on small hand-written files: two reflections, then
// malformed variants, against statuses, fields and the message the run ends
// with; the reference counting time over two files; the title and the step.
#include <cstdio>
#include <string>
#include <vector>

#include "data/layout_readers.h"
#include "layout_fixture.h"
#include "line_account.h"

namespace kalvoro::testing {
namespace {

// Count i of a fixture reflection.
int tarvel_count(int iseq, int i) { return 1000 * iseq + i; }

// One reflection as the fixture writes it: number, standard index, indices, the four angles, the
// number of steps and the counting time per step; time_override goes into the head of the first
// count record, and a non-zero value there stands in for the descriptor's time (see
// TheReferenceTimeIsTheFirstOfTheRun).
struct Tarvel {
  int iseq, std_index, h, k, l;
  float twotheta, omega, chi, phi;
  int nsteps;
  float step_time;
  int time_override = 0;
};

// Builds (nsteps-1)/21+1 records of 132 columns each. The first is headed "*", then the steps in 3
// columns and time_override in 2; each later record is headed by 6 blanks. Every record holds 21
// counts of 6 columns, and counts past nsteps are written as 0. Example: 25 steps give two
// records, with counts 26-42 as 0. 0 steps still give one record of zeros, since -1/21 truncates
// to 0.
std::vector<std::string> count_records(const Tarvel& r) {
  std::vector<std::string> out;
  char head[16];
  std::snprintf(head, sizeof head, "*%3d%2d", r.nsteps, r.time_override);
  for (int c = 0; c <= (r.nsteps - 1) / 21; ++c) {
    std::string rec = c == 0 ? head : "      ";
    for (int j = 1; j <= 21; ++j) {
      char f[16];
      const int i = 21 * c + j;
      std::snprintf(f, sizeof f, "%6d", i <= r.nsteps ? tarvel_count(r.iseq, i) : 0);
      rec += f;
    }
    out.push_back(rec);
  }
  return out;
}

// Builds a descriptor of 93 columns: the mark, the number (4), the standard index (1), h k l (3
// each), 2theta omega chi phi (8.3 each), 36 blanks, and the time per step in columns 84-93. A '*'
// mark makes the reader take the next descriptor instead.
std::string descriptor(const Tarvel& r, char mark = ' ') {
  char buf[120];
  std::snprintf(buf, sizeof buf, "%c%4d%1d%3d%3d%3d%8.3f%8.3f%8.3f%8.3f%36s%10.3f", mark, r.iseq, r.std_index, r.h,
                r.k, r.l, r.twotheta, r.omega, r.chi, r.phi, "", r.step_time);
  return buf;
}

// Count records come first and the descriptor last, so the descriptor closes each reflection.
std::vector<std::string> reflection(const Tarvel& r) {
  std::vector<std::string> out = count_records(r);
  out.push_back(descriptor(r));
  return out;
}

// FIRST takes two count records (counts 1001-1025) at 2 s per step. SECOND takes one record
// (counts 2001-2010) at 4 s and is a standard.
const Tarvel FIRST{1, 0, 2, 0, 0, 13.502f, 6.751f, 0.0f, 0.0f, 25, 2.0f};
const Tarvel SECOND{2, 1, 0, 2, 0, 13.198f, 6.599f, 0.0f, 90.0f, 10, 4.0f};

std::vector<std::string> two_reflections() { return cat({reflection(FIRST), reflection(SECOND)}); }

// One expected call: the status and, for status 0, the returned number and time factor. A case
// written {12} checks the status alone.
struct Call {
  int32 status;
  int32 iseq = 0;
  float time_factor = 0;
};

struct Case {
  const char* name;
  std::vector<std::string> file;
  std::vector<Call> calls;
  std::string reported = "";  // the lines reported, with why
};

class OldTarvelLayout : public LayoutTest {};

// Every reflection is read with its counts, or reported with its lines and
// why, and the reading goes on at the next reflection; every other line is
// blank or reported too. Nothing ends the program.
TEST_F(OldTarvelLayout, FilesAgainstStatusesFieldsAndReportedLines) {
  // FIRST: lines 1-2 its count records, 3 its descriptor; SECOND: 4 and 5.
  std::vector<std::string> not_star = two_reflections();
  not_star.at(3)[0] = ' ';
  std::vector<std::string> bad_count = two_reflections();
  // Index 20-22 lies inside count 24 of FIRST's continuation record.
  bad_count.at(1).replace(20, 3, "1x1");
  std::vector<std::string> bad_descriptor = two_reflections();
  // Index 20-22 lies inside FIRST's 2theta field (index 15-22).
  bad_descriptor.at(2).replace(20, 3, "1x1");
  Tarvel zero_time = SECOND;
  zero_time.step_time = 0.0f;
  Tarvel negative_time = SECOND;
  negative_time.step_time = -2.0f;
  Tarvel too_long = SECOND;
  too_long.nsteps = 501;
  Tarvel no_steps = SECOND;
  // No steps still writes one count record, all zeros.
  no_steps.nsteps = 0;
  Tarvel starred = SECOND;
  // Its 1 s per step becomes the run's reference, which halves the factors of both reflections
  // that follow.
  starred.iseq = 9;
  starred.step_time = 1.0f;
  const std::vector<std::string> blanks = {"", "  ", "\t", " \t "};
  std::vector<std::string> cut_more = two_reflections();
  cut_more.at(1).resize(6 + 6 * 3);  // counts 22-24 of FIRST's 25, not 25
  std::vector<std::string> cut_first = two_reflections();
  cut_first.at(3).resize(6 + 6 * 9);  // counts 1-9 of SECOND's 10
  std::vector<std::string> cut_descriptor = two_reflections();
  cut_descriptor.at(2).resize(88);  // the counting time cut
  std::vector<std::string> long_descriptor = two_reflections();
  // Puts text past column 93 of FIRST's descriptor.
  long_descriptor.at(2) += "   12.5";
  std::vector<std::string> long_counts = two_reflections();
  // Puts text past column 132 of FIRST's first count record.
  long_counts.at(0) += " 99999";
  Tarvel fewer = FIRST;
  // 21 steps fill one record, so FIRST's second count record after it is one record too many.
  fewer.nsteps = 21;

  // The time factor is the run's reference time over the reflection's own: 2/2 = 1.0 for FIRST and
  // 2/4 = 0.5 for SECOND. Status 13 skips a reflection with its lines reported, and 12 ends the
  // data.
  const std::vector<Case> cases = {
      {"two reflections", two_reflections(), {{0, 1, 1.0f}, {0, 2, 0.5f}, {12}}},
      {"an empty file", {}, {{12}}},
      {"empty, blank and tab lines between reflections and at the end",
       cat({blanks, reflection(FIRST), blanks, reflection(SECOND), blanks}), {{0, 1, 1.0f}, {0, 2, 0.5f}, {12}}},
      {"a trailing blank line", cat({two_reflections(), {""}}), {{0, 1, 1.0f}, {0, 2, 0.5f}, {12}}},
      {"a blank line inside a reflection", cat({{count_records(FIRST)[0], ""}, {count_records(FIRST)[1]},
                                               {descriptor(FIRST)}, reflection(SECOND)}),
       {{0, 1, 1.0f}, {0, 2, 0.5f}, {12}}},
      {"a count record not marked", not_star, {{0, 1, 1.0f}, {12}},
       "line 4 (a count record without the first of its reflection); line 5 (a descriptor without its count records)"},
      {"a count that cannot be read", bad_count, {{13}, {0, 2, 1.0f}, {12}},
       "lines 1-3 (count record 2 cannot be read)"},
      {"a descriptor that cannot be read", bad_descriptor, {{13}, {0, 2, 1.0f}, {12}},
       "lines 1-3 (the descriptor cannot be read)"},
      {"a continuation record cut short", cut_more, {{13}, {0, 2, 1.0f}, {12}}, "lines 1-3 (count record 2 cut short)"},
      {"a first count record cut short", cut_first, {{0, 1, 1.0f}, {13}, {12}},
       "lines 4-5 (the first count record cut short)"},
      {"a descriptor cut short", cut_descriptor, {{13}, {0, 2, 1.0f}, {12}}, "lines 1-3 (the descriptor cut short)"},
      {"a descriptor past its width", long_descriptor, {{13}, {0, 2, 1.0f}, {12}},
       "lines 1-3 (the descriptor: text past column 93)"},
      {"a count record past its width", long_counts, {{13}, {0, 2, 1.0f}, {12}},
       "lines 1-3 (the first count record: text past column 132)"},
      {"the file ends inside a reflection", {count_records(FIRST)}, {{13}, {12}},
       "lines 1-2 (the file ends before the descriptor)"},
      {"a continuation record missing", cat({{count_records(FIRST)[0], descriptor(FIRST)}, reflection(SECOND)}),
       {{13}, {0, 2, 1.0f}, {12}}, "lines 1-2 (count record 2 missing)"},
      {"a descriptor missing", cat({count_records(FIRST), reflection(SECOND)}), {{13}, {0, 2, 1.0f}, {12}},
       "lines 1-2 (the descriptor missing)"},
      {"a count record more than the steps",
       cat({count_records(fewer), {count_records(FIRST)[1], descriptor(FIRST)}, reflection(SECOND)}),
       {{13}, {0, 2, 1.0f}, {12}}, "lines 1-3 (no descriptor after the count records)"},
      {"a counting time of 0", cat({reflection(FIRST), reflection(zero_time)}), {{0, 1, 1.0f}, {13}, {12}},
       "lines 4-5 (no counting time)"},
      {"a counting time of 0 in the first reflection", cat({reflection(zero_time), reflection(FIRST)}),
       {{13}, {0, 1, 1.0f}, {12}}, "lines 1-2 (no counting time)"},
      {"a negative counting time", cat({reflection(FIRST), reflection(negative_time)}), {{0, 1, 1.0f}, {13}, {12}},
       "lines 4-5 (no counting time)"},
      {"more steps than the work file holds", cat({reflection(too_long), reflection(FIRST)}),
       {{13}, {0, 1, 1.0f}, {12}}, "lines 1-25 (501 steps, more than a scan holds)"},
      {"no steps", cat({reflection(no_steps), reflection(FIRST)}), {{13}, {0, 1, 1.0f}, {12}}, "lines 1-2 (no steps)"},
      {"a descriptor marked * is replaced by the next",
       cat({count_records(FIRST), {descriptor(starred, '*'), descriptor(FIRST)}, reflection(SECOND)}),
       {{0, 1, 0.5f}, {0, 2, 0.25f}, {12}}},  // the reference of the run: 1.0 of the starred one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from the start-up records with no reference time makes each case a new run, so its
    // first reflection sets the reference.
    reset_records();
    RESET_OLD_TARVEL_REFERENCE();
    open_input(c.file);
    std::vector<CurrentReflection> got;
    AccountedRead read;
    // An empty message means every call returned; none ended the program.
    ASSERT_EQ(ends_with([&] {
                read = read_accounted(READ_OLD_TARVEL_REFLECTION, [&](const CurrentReflection& r) { got.push_back(r); });
              }),
              "");
    EXPECT_EQ(read.statuses, statuses_of(c.calls));
    check_returned(c.calls, got, [](const Call& call, const CurrentReflection& r) {
      EXPECT_EQ(r.ISEQ, call.iseq);
      EXPECT_FLOAT_EQ(r.TIME_FACTOR, call.time_factor);
      EXPECT_EQ(r.TYPE, 'N');
      // The counts checked run only to NSTEPS, with values derived from the returned ISEQ.
      for (int i = 1; i <= r.NSTEPS; ++i) ASSERT_EQ(r.COUNTS(i), static_cast<float>(tarvel_count(r.ISEQ, i))) << i;
    });
    EXPECT_EQ(read.reported, c.reported);
    EXPECT_EQ(read.report.unmarked, 0);
  }
}

// The layout has no header: a file is taken when it holds a first count
// record anywhere (its first reflection may be damaged), else refused with
// why, the file left at its start either way.
TEST_F(OldTarvelLayout, AFileWithoutAFirstCountRecordIsRefused) {
  std::vector<std::string> first_damaged = two_reflections();
  // Only FIRST's mark is gone; SECOND's marked record still makes the file taken.
  first_damaged.at(0)[0] = ' ';
  const struct {
    const char* name;
    std::vector<std::string> file;
    const char* problem;
  } cases[] = {
      {"two reflections", two_reflections(), ""},
      {"the first reflection without its mark", first_damaged, ""},
      {"an empty file", {}, "line 0: the file is empty"},
      {"blank lines only", {"", "   "}, "line 2: no count record marked \"*\" in column 1"},
      {"descriptors only", {descriptor(FIRST), descriptor(SECOND)}, "line 2: no count record marked \"*\" in column 1"},
      {"a mark without its steps", {"*abc"}, "line 1: no count record marked \"*\" in column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_input(c.file);
    int32 status = 0;
    EXPECT_EQ(header_problem_after(READ_OLD_TARVEL_HEADER, status), c.problem);
    // A problem text goes with a non-zero status; an empty one goes with 0.
    EXPECT_EQ(status != 0, *c.problem != '\0');
    // Either way the reflection reader starts again from the first line.
    EXPECT_EQ(textio::tell(UNIT::INPUT), 0);
    EXPECT_EQ(textio::record_number(UNIT::INPUT), 0);
  }
}

TEST_F(OldTarvelLayout, ReflectionFields) {
  open_input(two_reflections());
  // STEP is set first because SCAN_WIDTH is NSTEPS times STEP: 25 × 0.02 = 0.5.
  CURRENT_REFLECTION.STEP = 0.02f;
  int32 status = 0;
  READ_OLD_TARVEL_REFLECTION(status);
  ASSERT_EQ(status, 0);
  const CurrentReflection& r = CURRENT_REFLECTION;
  EXPECT_EQ(r.NSTEPS, 25);
  EXPECT_EQ(r.HKL(1), 2);
  EXPECT_EQ(r.STD_INDEX, 0);
  EXPECT_FLOAT_EQ(r.ANGLES(1), 13.502f);
  EXPECT_FLOAT_EQ(r.ANGLES(2), 6.751f);
  EXPECT_FLOAT_EQ(r.STEP_TIME, 2.0f);
  EXPECT_FLOAT_EQ(r.SCAN_WIDTH, 25 * 0.02f);
  for (int i : {1, 21, 22, 25}) EXPECT_EQ(r.COUNTS(i), static_cast<float>(tarvel_count(1, i))) << i;
  EXPECT_EQ(r.COUNTS(26), 0.0f);  // the rest of the continuation record, written as 0

  READ_OLD_TARVEL_REFLECTION(status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(r.STD_INDEX, 1);  // a standard, still of type N
  EXPECT_EQ(r.TYPE, 'N');
  EXPECT_FLOAT_EQ(r.ANGLES(4), 90.0f);
  EXPECT_EQ(r.COUNTS(10), static_cast<float>(tarvel_count(2, 10)));
  EXPECT_EQ(r.COUNTS(11), 0.0f);  // the first record always fills 21 counts
  EXPECT_FLOAT_EQ(r.SCAN_WIDTH, 10 * 0.02f);

  READ_OLD_TARVEL_REFLECTION(status);
  // Once the last reflection has been read, the next call gives 12.
  EXPECT_EQ(status, 12);
  EXPECT_EQ(textio::tell(UNIT::INPUT), 0);  // rewound at the end
}

TEST_F(OldTarvelLayout, ContinuationRecordsByNumberOfSteps) {
  // 21 steps fill one record exactly; 22 and 43 each start a new record with one count; 500 steps
  // take 24 records.
  for (int nsteps : {21, 22, 43, 500}) {
    SCOPED_TRACE(nsteps);
    Tarvel r = FIRST;
    r.nsteps = nsteps;
    const std::vector<std::string> file = cat({reflection(r), reflection(SECOND)});
    // The line count is the first record, (nsteps-1)/21 continuations, the descriptor and SECOND's
    // two lines: 43 steps give 1+2+1+2 = 6.
    EXPECT_EQ(file.size(), static_cast<std::size_t>(1 + (nsteps - 1) / 21 + 1 + 2));
    open_input(file);
    int32 status = 0;
    READ_OLD_TARVEL_REFLECTION(status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(CURRENT_REFLECTION.NSTEPS, nsteps);
    // The last count lies in the last continuation record. Getting ISEQ 2 next shows that no line
    // of FIRST was left unread.
    EXPECT_EQ(CURRENT_REFLECTION.COUNTS(nsteps), static_cast<float>(tarvel_count(1, nsteps)));
    READ_OLD_TARVEL_REFLECTION(status);
    EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 2);
  }
}

TEST_F(OldTarvelLayout, TheReferenceTimeIsTheFirstOfTheRun) {
  Tarvel overridden = SECOND;
  // The head's 5 replaces SECOND's 4.0 s, so its factor is FIRST's 2.0 over 5.0, that is 0.4.
  overridden.time_override = 5;
  open_input(cat({reflection(FIRST), reflection(overridden)}));
  int32 status = 0;
  READ_OLD_TARVEL_REFLECTION(status);
  READ_OLD_TARVEL_REFLECTION(status);
  EXPECT_FLOAT_EQ(CURRENT_REFLECTION.STEP_TIME, 5.0f);
  EXPECT_FLOAT_EQ(CURRENT_REFLECTION.TIME_FACTOR, 2.0f / 5.0f);

  // A second file of the run: its first reflection, counted 4 s per step, is
  // relative to the 2 s of the first file.
  open_input(reflection(SECOND));
  // The reference is not reset between files, so 2.0 / 4.0 = 0.5.
  READ_OLD_TARVEL_REFLECTION(status);
  EXPECT_FLOAT_EQ(CURRENT_REFLECTION.TIME_FACTOR, 0.5f);
}

TEST_F(OldTarvelLayout, TitleFromTheFileNameAndTheStepAsked) {
  struct NameCase {
    std::string name, title;
  };
  // A name of 55 letters: the title keeps "Data from " and the first 50 of them.
  const std::string long_name(55, 'n');
  const std::vector<NameCase> names = {
      {"scan1.dat", "Data from scan1.dat"},
      {long_name, "Data from " + long_name.substr(0, 50)},
  };
  for (const NameCase& n : names) {
    PROGRAM_STATE.DATA_FILE = n.name;
    open_input(two_reflections());
    user_.step = 0.03f;
    // A non-zero start shows that the header itself sets status 0.
    int32 status = 7;
    READ_OLD_TARVEL_HEADER(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(PROGRAM_STATE.TITLE.trimmed(), n.title);
    EXPECT_FLOAT_EQ(CURRENT_REFLECTION.STEP, 0.03f);
    EXPECT_EQ(textio::tell(UNIT::INPUT), 0);  // nothing read
  }
  // The step question is asked once on each of the two header reads.
  EXPECT_EQ(user_.asked, 2);
}

}  // namespace
}  // namespace kalvoro::testing
