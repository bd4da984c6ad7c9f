// Loading reflections from the work file: next, previous, by sequence number
// and by indices, the weak-reflection skip, the end-of-data boxes, bad
// records, and a write-then-read round trip of a generated data set.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "data/work_file.h"
#include "platform/kit.h"
#include "platform/model.h"
#include "records/records.h"
#include "shell/program_end.h"
#include "std_fixture.h"
#include "textio/channels.h"

using namespace kalvoro;
using namespace kalvoro::testing;
namespace kt = kalvoro::textio;

namespace {

const Vec<int32, 3> NO_HKL{};

class NavigationTest : public WorkFileFixture {
 protected:
  void open_lines(const std::vector<std::string>& lines) {
    kt::close(UNIT::WORK);
    write_lines(path_, lines);
    ASSERT_TRUE(kt::open(UNIT::WORK, path_, kt::OpenMode::READ_ONLY));
    int32 status = 0;
    FIND_DATA_LINE(UNIT::WORK, status);
    ASSERT_EQ(status, 0);
  }
  // One call; returns the status and leaves the reflection in CURRENT_REFLECTION.
  int32 read(int32 mode, int32 key = 0, const Vec<int32, 3>& hkl = NO_HKL, int32 status_in = 0) {
    int32 status = status_in;
    READ_STD_REFLECTION(UNIT::WORK, mode, key, hkl, status);
    return status;
  }
};

// Each step: a call and the ISEQ and status it must give. The six fixture
// reflections are 1 N (10 steps), 2 W (11), 3 N (0), 4 W (3), 5 I (20), 6 S (5).
struct Step {
  int32 mode;
  int32 key;
  int32 iseq;
  int32 status;
};
struct Script {
  const char* name;
  int32 skip_weak;
  std::vector<Step> steps;
};

TEST_F(NavigationTest, Scripts) {
  const Script scripts[] = {
      {"whole pass, 0 steps included", 0, {{0, 0, 1, 0}, {0, 0, 2, 0}, {0, 0, 3, 0}, {0, 0, 4, 0}, {0, 0, 5, 0},
                                            {0, 0, 6, 0}, {0, 0, 6, 12}, {0, 0, 6, 12}}},
      {"back to the first", 0, {{0, 0, 1, 0}, {0, 0, 2, 0}, {0, 0, 3, 0}, {-1, 0, 2, 0}, {-1, 0, 1, 0},
                                 // ISEQ 1: nothing changes, position included
                                 {-1, 0, 1, 0}, {0, 0, 2, 0}}},
      {"back from the end", 0, {{1, 6, 6, 0}, {0, 0, 6, 12}, {-1, 0, 5, 0}, {-1, 0, 4, 0}, {0, 0, 5, 0}}},
      {"back right after the DATA line", 0, {{-1, 0, 1, 0}, {0, 0, 2, 0}}},
      {"skip weak forward", 1, {{0, 0, 1, 0}, {0, 0, 3, 0}, {0, 0, 5, 0}, {0, 0, 6, 0}, {0, 0, 6, 12}}},
      {"skip weak backward", 1, {{1, 6, 6, 0}, {-1, 0, 5, 0}, {-1, 0, 3, 0}, {-1, 0, 1, 0}}},
      {"search returns weak ones", 1, {{1, 4, 4, 0}, {0, 0, 5, 0}, {1, 2, 2, 0}, {-1, 0, 1, 0}}},
      // A search that finds nothing leaves the reflection current before it
      // (not the last record it passed, whose counts were never read).
      {"search by sequence number", 0, {{1, 5, 5, 0}, {0, 0, 6, 0}, {1, -5, 1, 0}, {1, 0, 1, 13}, {1, 3, 3, 0},
                                         {0, 0, 4, 0}, {1, 99, 4, 13}, {0, 0, 4, 12}, {-1, 0, 5, 0}}},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    RESET_RECORDS();
    PROGRAM_STATE.SKIP_WEAK = s.skip_weak;
    open_lines(data_set(six_reflections()));
    int n = 0;
    for (const Step& st : s.steps) {
      SCOPED_TRACE(++n);
      EXPECT_EQ(read(st.mode, st.key), st.status);
      EXPECT_EQ(CURRENT_REFLECTION.ISEQ, st.iseq);
      if (st.status == 0) {
        const int32 iseq = CURRENT_REFLECTION.ISEQ;
        ASSERT_EQ(CURRENT_REFLECTION.NSTEPS, six_reflections()[iseq - 1].nsteps);
        for (int i = 1; i <= CURRENT_REFLECTION.NSTEPS; ++i)
          EXPECT_EQ(CURRENT_REFLECTION.COUNTS(i), static_cast<float>(fixture_count(iseq, i)));
        EXPECT_EQ(CURRENT_REFLECTION.TYPE, six_reflections()[iseq - 1].type);
      }
    }
  }
}

TEST_F(NavigationTest, SearchByIndices) {
  struct Case { Vec<int32, 3> hkl; int32 skip_weak; int32 status; int32 iseq; };
  const Case cases[] = {{{{2, 0, 0}}, 0, 0, 5}, {{{0, 2, 0}}, 1, 0, 2}, {{{1, 1, 1}}, 1, 0, 4},
                        {{{0, 0, 2}}, 0, 0, 3}, {{{2, 0, 1}}, 0, 13, 2}, {{{0, 0, 0}}, 0, 13, 2}};
  for (const Case& c : cases) {
    RESET_RECORDS();
    platform::clear_boxes();
    PROGRAM_STATE.SKIP_WEAK = c.skip_weak;
    open_lines(data_set(six_reflections()));
    read(0);
    read(0);
    EXPECT_EQ(read(2, 0, c.hkl), c.status);
    EXPECT_EQ(CURRENT_REFLECTION.ISEQ, c.iseq);
    EXPECT_EQ(box_texts().size(), c.status == 13 ? 1u : 0u);
  }
}

TEST_F(NavigationTest, EndOfDataBoxes) {
  open_lines(data_set(six_reflections()));
  for (int i = 0; i < 6; ++i) read(0);
  EXPECT_TRUE(box_texts().empty());
  EXPECT_EQ(read(0), 12);
  EXPECT_EQ(read(0), 12);  // shown again on every repeated read
  EXPECT_EQ(read(0, 0, NO_HKL, READ_STATUS::QUIET), 12);
  EXPECT_EQ(read(1, 42, NO_HKL, READ_STATUS::QUIET), 13);  // -1 does not silence a failed search
  EXPECT_EQ(read(2, 0, Vec<int32, 3>{{9, 9, 9}}), 13);
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"KALVORO: End of File", "KALVORO: End of File",
                                                   "KALVORO: Reflection not found",
                                                   "KALVORO: Reflection not found"}));
  for (const auto& b : platform::boxes()) {
    EXPECT_EQ(b.icon, 3);
    EXPECT_EQ(b.buttons, 0);
  }
}

// The first reflection of a file whose numbering does not start at 1 is
// loaded again by a step back; when every earlier reflection is weak the step
// back ends at the first reflection, weak or not.
TEST_F(NavigationTest, BackwardWalkEndsAtTheFirstReflection) {
  const std::vector<Refl> refls = {{11, 1, 0, 0, 10.0f, 0.0f, 0.0f, 0.0f, 4, 0.02f, 1.0f, 0, 'W'},
                                   {12, 2, 0, 0, 20.0f, 0.0f, 0.0f, 0.0f, 12, 0.02f, 1.0f, 0, 'W'},
                                   {13, 3, 0, 0, 30.0f, 0.0f, 0.0f, 0.0f, 7, 0.02f, 1.0f, 0, 'N'}};
  PROGRAM_STATE.SKIP_WEAK = 1;
  open_lines(data_set(refls));
  EXPECT_EQ(read(0), 0);
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 13);
  EXPECT_EQ(read(-1), 0);
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 11);
  EXPECT_EQ(CURRENT_REFLECTION.TYPE, 'W');
  EXPECT_EQ(read(-1), 0);
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 11);
  EXPECT_EQ(CURRENT_REFLECTION.NSTEPS, 4);
  EXPECT_EQ(CURRENT_REFLECTION.COUNTS(4), static_cast<float>(fixture_count(11, 4)));
}

// A step back from the reflection numbered 1 does nothing at all, wherever
// that reflection stands in the file: not reloaded, the read position kept.
TEST_F(NavigationTest, StepBackFromSequenceNumberOneChangesNothing) {
  const std::vector<Refl> refls = {{7, 1, 0, 0, 10.0f, 0.0f, 0.0f, 0.0f, 4, 0.02f, 1.0f, 0, 'N'},
                                   {1, 2, 0, 0, 20.0f, 0.0f, 0.0f, 0.0f, 3, 0.02f, 1.0f, 0, 'N'},
                                   {8, 3, 0, 0, 30.0f, 0.0f, 0.0f, 0.0f, 5, 0.02f, 1.0f, 0, 'N'}};
  open_lines(data_set(refls));
  ASSERT_EQ(read(0), 0);
  ASSERT_EQ(read(0), 0);
  ASSERT_EQ(CURRENT_REFLECTION.ISEQ, 1);
  CURRENT_REFLECTION.COUNTS(1) = -5.0f;  // a reload would replace it
  CURRENT_REFLECTION.OMEGA(1) = -6.0f;
  EXPECT_EQ(read(-1, 0, NO_HKL, 11), 0);
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 1);
  EXPECT_EQ(CURRENT_REFLECTION.COUNTS(1), -5.0f);
  EXPECT_EQ(CURRENT_REFLECTION.OMEGA(1), -6.0f);
  EXPECT_EQ(read(0), 0);  // the position was kept: on to the next one
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 8);
  // From the end: back to 1 (a real load), then a step back from it stays put.
  EXPECT_EQ(read(0, 0, NO_HKL, READ_STATUS::QUIET), 12);
  EXPECT_EQ(read(-1), 0);
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 1);
  EXPECT_EQ(CURRENT_REFLECTION.COUNTS(1), static_cast<float>(fixture_count(1, 1)));
  EXPECT_EQ(read(-1), 0);
  EXPECT_EQ(read(0), 0);
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 8);
  EXPECT_TRUE(box_texts().empty());
}

// Running into the end of the data takes down the "Working; Please wait..."
// window that a long read put up, on every way to the end, box or no box.
TEST_F(NavigationTest, EndOfDataRemovesTheWorkingWindow) {
  gmInitializeMenu();
  WIDGETS.MASTER_WINDOW = gmCreateMasterWindow(5, 5, 20, 19, GWINDOW_MASTER, "KALVORO");
  const int32 working = gmCreateComplexDialogueBox(WIDGETS.MASTER_WINDOW, 10, 10, 10, 2, GWINDOW_DIALOGUE, "Kalvoro");
  WIDGETS.WIDGET_ID(6, 60) = working;
  gmManage();
  auto shown = [&] { return platform::find(working)->shown; };
  struct Case { const char* what; int32 mode, key; Vec<int32, 3> hkl; int32 status_in, status; };
  const Case cases[] = {
      {"next, with the box", 0, 0, NO_HKL, 0, 12},
      {"next, quiet", 0, 0, NO_HKL, READ_STATUS::QUIET, 12},
      {"sequence number not there", 1, 77, NO_HKL, 0, 13},
      {"indices not there", 2, 0, Vec<int32, 3>{{9, 9, 9}}, READ_STATUS::QUIET, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_lines(data_set(six_reflections()));  // then read to the last reflection
    for (int32 i = 1; i <= 6; ++i) ASSERT_EQ(read(0), 0);
    WORKING_WINDOW(1);
    ASSERT_TRUE(shown());
    EXPECT_EQ(read(c.mode, c.key, c.hkl, c.status_in), c.status);
    EXPECT_FALSE(shown());
    EXPECT_EQ(platform::active_window(), WIDGETS.MASTER_WINDOW);
  }
  platform::reset();
}

// The walk back reads the file in blocks: records far longer than a block, and
// reflections far longer than the one loaded before, are stepped over whole.
TEST_F(NavigationTest, BackwardWalkOverLongRecords) {
  std::vector<std::string> lines = header_lines();
  const std::vector<Refl> refls = {{1, 1, 0, 0, 10.0f, 0.0f, 0.0f, 0.0f, 2, 0.02f, 1.0f, 0, 'N'},
                                   {2, 2, 0, 0, 20.0f, 0.0f, 0.0f, 0.0f, 500, 0.02f, 1.0f, 0, 'N'},
                                   {3, 3, 0, 0, 30.0f, 0.0f, 0.0f, 0.0f, 1, 0.02f, 1.0f, 0, 'N'},
                                   {4, 4, 0, 0, 40.0f, 0.0f, 0.0f, 0.0f, 1, 0.02f, 1.0f, 0, 'N'}};
  for (const Refl& r : refls) {
    std::vector<std::string> one = data_set({r});
    lines.insert(lines.end(), one.begin() + 10, one.end());
    lines.push_back("C " + std::string(static_cast<std::size_t>(3000 * r.iseq), '-'));  // a long comment line
  }
  open_lines(lines);
  for (int32 iseq = 1; iseq <= 4; ++iseq) ASSERT_EQ(read(0), 0);
  for (int32 iseq = 3; iseq >= 1; --iseq) {
    ASSERT_EQ(read(-1), 0);
    EXPECT_EQ(CURRENT_REFLECTION.ISEQ, iseq);
    EXPECT_EQ(CURRENT_REFLECTION.COUNTS(CURRENT_REFLECTION.NSTEPS),
              static_cast<float>(fixture_count(iseq, refls[static_cast<std::size_t>(iseq - 1)].nsteps)));
  }
}

// A Standard file written on Windows: CR LF line ends read as LF ones, both
// ways through the file.
TEST_F(NavigationTest, WindowsLineEnds) {
  std::vector<std::string> lines = data_set(six_reflections());
  for (std::string& l : lines) l += "\r";
  open_lines(lines);
  for (int32 iseq = 1; iseq <= 6; ++iseq) {
    ASSERT_EQ(read(0), 0);
    EXPECT_EQ(CURRENT_REFLECTION.ISEQ, iseq);
  }
  EXPECT_EQ(CURRENT_REFLECTION.TYPE, 'S');
  EXPECT_EQ(CURRENT_REFLECTION.COUNTS(5), static_cast<float>(fixture_count(6, 5)));
  PROGRAM_STATE.SKIP_WEAK = 1;
  for (int32 iseq : {5, 3, 1}) {
    ASSERT_EQ(read(-1), 0);
    EXPECT_EQ(CURRENT_REFLECTION.ISEQ, iseq);
  }
  ASSERT_EQ(read(2, 0, Vec<int32, 3>{{0, 2, 0}}), 0);
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 2);
}

// Records the arrays cannot hold, or that are cut or garbled, give status 11
// and never write past the 500 entries.
TEST_F(NavigationTest, BadRecordsAreReadErrors) {
  const Refl good{1, 1, 0, 0, 10.0f, 0.0f, 0.0f, 0.0f, 3, 0.02f, 1.0f, 0, 'N'};
  struct Case { const char* name; std::vector<std::string> tail; };
  std::string nonnumeric = r_record(good);
  nonnumeric[5] = 'x';
  const Case cases[] = {
      {"501 steps", {r_record({1, 1, 0, 0, 10.0f, 0.0f, 0.0f, 0.0f, 501, 0.02f, 1.0f, 0, 'N'}), "S       1"}},
      {"9999 steps", {r_record({1, 1, 0, 0, 10.0f, 0.0f, 0.0f, 0.0f, 9999, 0.02f, 1.0f, 0, 'N'})}},
      {"negative steps", {r_record({1, 1, 0, 0, 10.0f, 0.0f, 0.0f, 0.0f, -5, 0.02f, 1.0f, 0, 'N'})}},
      {"sequence number not a number", {nonnumeric, "S       1       2       3"}},
      {"count not a number", {r_record(good), "S       1     2x2       3"}},
      {"count record too short", {r_record(good), "S       1       2"}},
      {"file ends among the counts", {r_record({1, 1, 0, 0, 10.0f, 0.0f, 0.0f, 0.0f, 12, 0.02f, 1.0f, 0, 'N'}),
                                      "S       1       2       3       4       5       6       7       8       9      10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RESET_RECORDS();
    platform::clear_boxes();
    std::vector<std::string> lines = header_lines();
    lines.insert(lines.end(), c.tail.begin(), c.tail.end());
    open_lines(lines);
    EXPECT_EQ(read(0), 11);
    EXPECT_LE(CURRENT_REFLECTION.NSTEPS, MAX_STEPS);
    EXPECT_GE(CURRENT_REFLECTION.NSTEPS, 0);
    EXPECT_TRUE(box_texts().empty());
    // the same reflection found by a search is a read error too
    EXPECT_EQ(read(1, 1), 11);
  }
}

// A generated data set written by the writer and read back in every mode.
TEST_F(NavigationTest, GeneratedDataSetRoundTrip) {
  std::mt19937 rng(20261217);
  struct Gen { int32 iseq; Vec<int32, 3> hkl; Vec<float, 4> ang; int32 n; float step, tf; char type;
               Vec<int32, MAX_STEPS> counts; };
  std::vector<Gen> gens;
  const char types[] = "NNNNWSRMFI";
  for (int32 k = 1; k <= 300; ++k) {
    Gen g{};
    g.iseq = k;
    g.hkl = Vec<int32, 3>{{static_cast<int32>(rng() % 15) - 7, static_cast<int32>(rng() % 25) - 12,
                           static_cast<int32>(rng() % 13) - 6}};
    g.ang = Vec<float, 4>{{5.0f + static_cast<float>(rng() % 5000) / 100.0f, 0.01f * static_cast<float>(rng() % 7),
                           static_cast<float>(rng() % 180) - 90.0f, static_cast<float>(rng() % 360) - 180.0f}};
    g.n = static_cast<int32>(rng() % 97);
    if (k % 50 == 0) g.n = 500;
    g.step = 0.02f;
    g.tf = 1.0f + static_cast<float>(rng() % 4);
    g.type = types[rng() % 10];
    const float height = k % 37 == 0 ? 3.0e8f : static_cast<float>(rng() % 20000);
    for (int32 i = 1; i <= g.n; ++i) {
      const float d = (static_cast<float>(i) - g.n / 2.0f) / 4.0f;
      g.counts(i) = static_cast<int32>(20.0f + height / (1.0f + d * d)) + static_cast<int32>(rng() % 9);
    }
    gens.push_back(g);
  }
  ASSERT_TRUE(kt::open(UNIT::WORK, "", kt::OpenMode::SCRATCH));
  PROGRAM_STATE.TITLE = "generated";
  ASSERT_TRUE(WRITE_STD_HEADER(UNIT::WORK));
  for (Gen& g : gens) {
    int32 status = 1;
    WRITE_STD_REFLECTION(UNIT::WORK, status, g.iseq, g.hkl, 0.0f, g.ang, g.n, g.step, g.tf, 0, g.type, g.counts);
    ASSERT_EQ(status, 0);
  }
  auto same = [&](const Gen& g) {
    const CurrentReflection& c = CURRENT_REFLECTION;
    ASSERT_EQ(c.ISEQ, g.iseq);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(c.HKL(j), g.hkl(j));
    for (int j = 1; j <= 4; ++j) EXPECT_NEAR(c.ANGLES(j), g.ang(j), 5e-5);
    ASSERT_EQ(c.NSTEPS, g.n);
    EXPECT_FLOAT_EQ(c.TIME_FACTOR, g.tf);  // rescaled in place by the writer
    EXPECT_EQ(c.TYPE, g.type);
    for (int32 i = 1; i <= g.n; ++i) ASSERT_EQ(c.COUNTS(i), static_cast<float>(g.counts(i))) << i;
  };
  int32 status = 0;
  FIND_DATA_LINE(UNIT::WORK, status);
  ASSERT_EQ(status, 0);
  for (const Gen& g : gens) {
    ASSERT_EQ(read(0), 0);
    same(g);
  }
  EXPECT_EQ(read(0, 0, NO_HKL, READ_STATUS::QUIET), 12);
  for (int k = static_cast<int>(gens.size()) - 2; k >= 0; --k) {
    ASSERT_EQ(read(-1), 0);
    same(gens[static_cast<std::size_t>(k)]);
  }
  for (int k : {299, 0, 150, 37}) {
    ASSERT_EQ(read(1, gens[static_cast<std::size_t>(k)].iseq), 0);
    same(gens[static_cast<std::size_t>(k)]);
  }
  EXPECT_TRUE(box_texts().empty());
}

}  // namespace
