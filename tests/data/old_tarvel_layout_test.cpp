// The Old Tarvel reader on small hand-written files: two reflections, then
// malformed variants, against statuses, fields and the message the run ends
// with; the reference counting time over two files; the title and the step.
#include <cstdio>
#include <string>
#include <vector>

#include "data/layout_readers.h"
#include "layout_fixture.h"

namespace kalvoro::testing {
namespace {

// Count i of a fixture reflection.
int tarvel_count(int iseq, int i) { return 1000 * iseq + i; }

struct Tarvel {
  int iseq, std_index, h, k, l;
  float twotheta, omega, chi, phi;
  int nsteps;
  float step_time;
  int time_override = 0;
};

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

std::string descriptor(const Tarvel& r, char mark = ' ') {
  char buf[120];
  std::snprintf(buf, sizeof buf, "%c%4d%1d%3d%3d%3d%8.3f%8.3f%8.3f%8.3f%36s%10.3f", mark, r.iseq, r.std_index, r.h,
                r.k, r.l, r.twotheta, r.omega, r.chi, r.phi, "", r.step_time);
  return buf;
}

std::vector<std::string> reflection(const Tarvel& r) {
  std::vector<std::string> out = count_records(r);
  out.push_back(descriptor(r));
  return out;
}

const Tarvel FIRST{1, 0, 2, 0, 0, 13.502f, 6.751f, 0.0f, 0.0f, 25, 2.0f};
const Tarvel SECOND{2, 1, 0, 2, 0, 13.198f, 6.599f, 0.0f, 90.0f, 10, 4.0f};

std::vector<std::string> two_reflections() { return cat({reflection(FIRST), reflection(SECOND)}); }

struct Call {
  int32 status;
  int32 iseq = 0;
  float time_factor = 0;
};

struct Case {
  const char* name;
  std::vector<std::string> file;
  std::vector<Call> calls;
  std::string end = "";  // the message the run ends with after the calls
};

class OldTarvelLayout : public LayoutTest {};

TEST_F(OldTarvelLayout, FilesAgainstStatusesFieldsAndTheEnd) {
  std::vector<std::string> not_star = two_reflections();
  not_star.at(3)[0] = ' ';
  std::vector<std::string> bad_count = two_reflections();
  bad_count.at(1).replace(20, 3, "1x1");
  std::vector<std::string> bad_descriptor = two_reflections();
  bad_descriptor.at(2).replace(20, 3, "1x1");
  Tarvel zero_time = SECOND;
  zero_time.step_time = 0.0f;
  Tarvel negative_time = SECOND;
  negative_time.step_time = -2.0f;
  Tarvel too_long = SECOND;
  too_long.nsteps = 501;
  Tarvel no_steps = SECOND;
  no_steps.nsteps = 0;
  Tarvel starred = SECOND;
  starred.iseq = 9;
  starred.step_time = 1.0f;

  const std::vector<Case> cases = {
      {"two reflections", two_reflections(), {{0, 1, 1.0f}, {0, 2, 0.5f}, {12}}},
      {"an empty file", {}, {{12}}},
      {"a count record not marked", not_star, {{0, 1, 1.0f}}, "Error reading datafile"},
      {"a count that cannot be read", bad_count, {}, "Error reading datafile"},
      {"a descriptor that cannot be read", bad_descriptor, {}, "Error reading datafile"},
      {"the file ends inside a reflection", {count_records(FIRST)}, {}, "Error reading datafile"},
      {"a continuation record missing", cat({{count_records(FIRST)[0], descriptor(FIRST)}}), {},
       "Error reading datafile"},
      {"a counting time of 0", cat({reflection(FIRST), reflection(zero_time)}), {{0, 1, 1.0f}},
       "Error reading datafile"},
      {"a counting time of 0 in the first reflection", reflection(zero_time), {}, "Error reading datafile"},
      {"a negative counting time", cat({reflection(FIRST), reflection(negative_time)}), {{0, 1, 1.0f}},
       "Error reading datafile"},
      {"more steps than the work file holds", cat({reflection(too_long), reflection(FIRST)}), {},
       "Error reading datafile"},
      {"no steps", cat({reflection(no_steps), reflection(FIRST)}), {}, "Error reading datafile"},
      {"a descriptor marked * is replaced by the next",
       cat({count_records(FIRST), {descriptor(starred, '*'), descriptor(FIRST)}, reflection(SECOND)}),
       {{0, 1, 0.5f}, {0, 2, 0.25f}, {12}}},  // the reference of the run: 1.0 of the starred one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_records();
    RESET_OLD_TARVEL_REFERENCE();
    open_input(c.file);
    int32 status = 0;
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
      SCOPED_TRACE("call " + std::to_string(i + 1));
      ASSERT_EQ(ends_with([&] { READ_OLD_TARVEL_REFLECTION(status); }), "");
      ASSERT_EQ(status, c.calls[i].status);
      if (status != 0) continue;
      EXPECT_EQ(CURRENT_REFLECTION.ISEQ, c.calls[i].iseq);
      EXPECT_FLOAT_EQ(CURRENT_REFLECTION.TIME_FACTOR, c.calls[i].time_factor);
      EXPECT_EQ(CURRENT_REFLECTION.TYPE, 'N');
    }
    if (!c.end.empty()) {
      EXPECT_EQ(ends_with([&] { READ_OLD_TARVEL_REFLECTION(status); }), c.end);
      EXPECT_EQ(status, 11);
    }
  }
}

TEST_F(OldTarvelLayout, ReflectionFields) {
  open_input(two_reflections());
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
  EXPECT_EQ(status, 12);
  EXPECT_EQ(textio::tell(UNIT::INPUT), 0);  // rewound at the end
}

TEST_F(OldTarvelLayout, ContinuationRecordsByNumberOfSteps) {
  for (int nsteps : {21, 22, 43, 500}) {
    SCOPED_TRACE(nsteps);
    Tarvel r = FIRST;
    r.nsteps = nsteps;
    const std::vector<std::string> file = cat({reflection(r), reflection(SECOND)});
    EXPECT_EQ(file.size(), static_cast<std::size_t>(1 + (nsteps - 1) / 21 + 1 + 2));
    open_input(file);
    int32 status = 0;
    READ_OLD_TARVEL_REFLECTION(status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(CURRENT_REFLECTION.NSTEPS, nsteps);
    EXPECT_EQ(CURRENT_REFLECTION.COUNTS(nsteps), static_cast<float>(tarvel_count(1, nsteps)));
    READ_OLD_TARVEL_REFLECTION(status);
    EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 2);
  }
}

TEST_F(OldTarvelLayout, TheReferenceTimeIsTheFirstOfTheRun) {
  Tarvel overridden = SECOND;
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
  READ_OLD_TARVEL_REFLECTION(status);
  EXPECT_FLOAT_EQ(CURRENT_REFLECTION.TIME_FACTOR, 0.5f);
}

TEST_F(OldTarvelLayout, TitleFromTheFileNameAndTheStepAsked) {
  struct NameCase {
    std::string name, title;
  };
  const std::string long_name(55, 'n');
  const std::vector<NameCase> names = {
      {"scan1.dat", "Data from scan1.dat"},
      {long_name, "Data from " + long_name.substr(0, 50)},
  };
  for (const NameCase& n : names) {
    PROGRAM_STATE.DATA_FILE = n.name;
    open_input(two_reflections());
    user_.step = 0.03f;
    int32 status = 7;
    READ_OLD_TARVEL_HEADER(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(PROGRAM_STATE.TITLE.trimmed(), n.title);
    EXPECT_FLOAT_EQ(CURRENT_REFLECTION.STEP, 0.03f);
    EXPECT_EQ(textio::tell(UNIT::INPUT), 0);  // nothing read
  }
  EXPECT_EQ(user_.asked, 2);
}

}  // namespace
}  // namespace kalvoro::testing
