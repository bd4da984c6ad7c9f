// "Preprocess" run in the real program on session scripts over the example
// data set (tools/make_example.cpp: L-alanine, 358 reflections, 22 of them
// weak, and 27 measurements of the standards 2 0 0, 0 4 0 and 1 1 1): what it
// stores, how it ends, damaged and unreadable work files, a full list, and
// end to end with "Calc UB".
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/session_fixture.h"
#include "fitting/preprocess.h"
#include "platform/kit_fixture.h"
#include "platform/model.h"
#include "records/records.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "textio/channels.h"

namespace kalvoro {
namespace {

using testing::slurp;

class Preprocess : public testing::InProcessSession {};

std::vector<std::string> boxes_after_load() {
  std::vector<std::string> t;
  for (const auto& b : platform::boxes())
    if (b.text != "Data File read in successfully") t.push_back(b.title + ": " + b.text);
  return t;
}

// Every fit counted, accepted or rejected for any reason.
int32 total_fits() {
  int32 n = 0;
  for (int k = 1; k <= 11; ++k) n += FIT_COUNTERS.FIT_COUNT(k);
  return n;
}

// How many stored rows carry these indices.
int stored(int h, int k, int l) {
  int n = 0;
  for (int i = 1; i <= REFLECTION_LIST.NREF; ++i)
    if (REFLECTION_LIST.HKLREF(i, 1) == h && REFLECTION_LIST.HKLREF(i, 2) == k && REFLECTION_LIST.HKLREF(i, 3) == l) ++n;
  return n;
}

// A completed run, then "Quit" before "Go" of a second one: the list, its
// count and the refinement entries stay as the first run left them.
TEST_F(Preprocess, QuitBeforeGoChangesNothing) {
  example();
  EXPECT_EQ(play(start() +
                 "expect status widget 3 32 0\n"
                 "menu \"Utilities/Preprocess\"\n"
                 "press \"Preprocessing Control\" \"Go\"\n"
                 "ticks until-stopped\n"
                 "expect status widget 3 32 1\n"
                 "menu \"Utilities/Preprocess\"\n"
                 "expect shown \"Preprocessing Control\"\n"
                 "press \"Preprocessing Control\" \"Quit\"\n"
                 "expect hidden \"Preprocessing Control\"\n"
                 "expect status widget 3 32 1\n"
                 "end\n"),
            -1);
  char count[64];
  std::snprintf(count, sizeof count, "KALVORO: %5d Reflections stored for fitting", REFLECTION_LIST.NREF);
  EXPECT_GT(REFLECTION_LIST.NREF, 0);
  EXPECT_EQ(REFLECTION_LIST.PREPROCESSED, 1);
  EXPECT_EQ(boxes_after_load(), (std::vector<std::string>{"KALVORO: End of File", count}));
}

// The whole run: the fits counted, the strong non-standard ones stored with
// their fitted omega and width, the count box, the refinement entries and the
// log's summary.
TEST_F(Preprocess, RunStoresTheStrongAcceptedReflections) {
  example();
  testing::LogCapture log;
  EXPECT_EQ(play(start() +
                 "menu \"Utilities/Preprocess\"\n"
                 "set widget 5 2 2.5\n"  // counts as 3
                 "press \"Preprocessing Control\" \"Go\"\n"
                 "expect timer running\n"
                 "expect status code 119 1\n"
                 "expect status code 101 0\n"
                 "ticks until-stopped\n"
                 "expect status widget 3 32 1\n"
                 "expect status widget 3 35 1\n"
                 "end\n"),
            -1);
  const int32 n3 = REFLECTION_LIST.NREF;
  // "Skip weak reflns" is off: after the first read every measurement is
  // fitted, the weak ones and the standards included.
  EXPECT_EQ(total_fits(), 385);
  EXPECT_EQ(FIT_COUNTERS.PASS2_TRIED, 0);
  EXPECT_GT(n3, 250);
  EXPECT_LE(n3, FIT_COUNTERS.FIT_COUNT(1) - 27);
  EXPECT_EQ(REFLECTION_LIST.PREPROCESSED, 1);
  // Each standard is measured nine times; at most its one ordinary measurement is kept.
  EXPECT_LE(stored(2, 0, 0), 1);
  EXPECT_LE(stored(0, 4, 0), 1);
  EXPECT_LE(stored(1, 1, 1), 1);
  // Fitted omegas near the measured 0 (the generator's mis-setting has an
  // esd of 0.01 degrees), widths near 0.12 + 0.08 tan(theta), both as the
  // fits of the weakest stored reflections allow.
  int near = 0;
  for (int i = 1; i <= n3; ++i) {
    const double fwhm = 0.12 + 0.08 * std::tan(REFLECTION_LIST.ANGOBS(i, 1) / 2.0 * 3.14159265358979 / 180.0);
    if (std::fabs(REFLECTION_LIST.ANGOBS(i, 2)) < 0.04 && std::fabs(REFLECTION_LIST.ANGOBS(i, 5) - fwhm) < 0.03) ++near;
    EXPECT_GT(REFLECTION_LIST.ANGOBS(i, 6), 0.0f) << i;
  }
  EXPECT_GE(near, 0.95 * n3);
  char count[64];
  std::snprintf(count, sizeof count, "KALVORO: %5d Reflections stored for fitting", n3);
  EXPECT_EQ(boxes_after_load(), (std::vector<std::string>{"KALVORO: End of File", count}));
  // The run read the work file to its end and leaves it there, with the last
  // reflection current: a fitting command started next goes on from there.
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 385);
  // After what the data-file reading wrote: the banner and the fit summary.
  const std::vector<std::string> lines = log.lines();
  std::size_t b = 0;
  while (b < lines.size() && lines[b] != std::string(60, '*')) ++b;
  ASSERT_LT(b + 2, lines.size());
  EXPECT_EQ(lines[b - 1], "");
  EXPECT_EQ(lines[b - 2], "");
  EXPECT_EQ(lines[b + 1], "          SUMMARY OF REFLECTIONS FIT WITH PREPROCESS UTILITY");
  EXPECT_GT(lines.size(), b + 10);

  // A threshold of 30 keeps fewer, a threshold of 3 the same as 2.5.
  for (const float t : {3.0f, 30.0f}) {
    again();
    EXPECT_EQ(play(start() + "menu \"Utilities/Preprocess\"\n" + "set widget 5 2 " + std::to_string(t) + "\n" +
                   "press \"Preprocessing Control\" \"Go\"\nticks until-stopped\nend\n"),
              -1);
    if (t == 3.0f) {
      EXPECT_EQ(REFLECTION_LIST.NREF, n3);
    } else {
      EXPECT_LT(REFLECTION_LIST.NREF, n3);
    }
  }
}

// "Stop", then "Exit": the run ends with what it stored so far.
TEST_F(Preprocess, StopThenExitEndsWithTheRowsSoFar) {
  example();
  EXPECT_EQ(play(start() +
                 "menu \"Utilities/Preprocess\"\n"
                 "press \"Preprocessing Control\" \"Go\"\n"
                 "ticks 40\n"
                 "press code 119\n"
                 "expect timer stopped\n"
                 "expect status code 101 1\n"
                 "press code 101\n"
                 "expect status widget 3 32 1\n"
                 "end\n"),
            -1);
  EXPECT_GT(REFLECTION_LIST.NREF, 0);
  EXPECT_LT(REFLECTION_LIST.NREF, 40);
  EXPECT_EQ(total_fits(), 40);
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 40);  // the reflection the run stopped at stays current
  char count[64];
  std::snprintf(count, sizeof count, "KALVORO: %5d Reflections stored for fitting", REFLECTION_LIST.NREF);
  EXPECT_EQ(boxes_after_load(), std::vector<std::string>{count});
}

// The run on a work file put in place behind the program's back, after a
// start-up on the example: "" when the script fitted. ticks: how many the run
// takes (a script's "ticks until-stopped" must be followed by another wait,
// and here the routine ends without one).
std::string run_on_work_file(const std::string& path, int ticks) {
  textio::close(UNIT::WORK);
  if (!path.empty()) {
    EXPECT_TRUE(textio::open(UNIT::WORK, path, textio::OpenMode::READ_ONLY));
  }
  platform::clear_boxes();
  return test::run_scripted("press \"Preprocessing Control\" \"Go\"\nticks " + std::to_string(ticks) + "\n",
                            [] { PREPROCESS_DIALOG(); });
}

// A damaged reflection record in the middle of the work file is passed
// over: the current reflection then holds parts of it and of the one before,
// and is neither fitted nor stored; the run goes on to the end (385 records
// and the end of the data, one tick each).
TEST_F(Preprocess, DamagedRecordIsPassedOver) {
  example();
  std::string damaged = slurp(dir_ + "alanine.rfl");
  std::size_t at = damaged.find("\nR ");
  for (int i = 1; i < 100; ++i) at = damaged.find("\nR ", at + 1);
  damaged.replace(at + 8, 12, "  xx  yy  zz");  // the 100th reflection's indices
  write("damaged.rfl", damaged);
  EXPECT_EQ(play(start() + "end\n"), -1);
  EXPECT_EQ(run_on_work_file(dir_ + "alanine.rfl", 386), "");
  const int32 full = REFLECTION_LIST.NREF;
  EXPECT_EQ(total_fits(), 385);
  EXPECT_EQ(run_on_work_file(dir_ + "damaged.rfl", 386), "");
  EXPECT_EQ(total_fits(), 384);
  EXPECT_GE(REFLECTION_LIST.NREF, full - 1);
  EXPECT_LE(REFLECTION_LIST.NREF, full);
  // No row twice in a row: a stale reflection would repeat the one before.
  for (int i = 2; i <= REFLECTION_LIST.NREF; ++i)
    EXPECT_FALSE(REFLECTION_LIST.HKLREF(i, 1) == REFLECTION_LIST.HKLREF(i - 1, 1) &&
                 REFLECTION_LIST.HKLREF(i, 2) == REFLECTION_LIST.HKLREF(i - 1, 2) &&
                 REFLECTION_LIST.HKLREF(i, 3) == REFLECTION_LIST.HKLREF(i - 1, 3) &&
                 REFLECTION_LIST.ANGOBS(i, 2) == REFLECTION_LIST.ANGOBS(i - 1, 2))
        << i;
}

// A work file that cannot be read at all fails at every tick without moving
// on: the run ends at the first tick instead of ticking for ever.
TEST_F(Preprocess, UnreadableWorkFileEndsTheRun) {
  example();
  EXPECT_EQ(play(start() + "end\n"), -1);
  EXPECT_EQ(run_on_work_file("", 1), "");
  EXPECT_EQ(REFLECTION_LIST.NREF, 0);
  EXPECT_EQ(FIT_COUNTERS.FIT_COUNT(1), 0);
  ASSERT_FALSE(platform::boxes().empty());
  EXPECT_EQ(platform::boxes().back().text, "    0 Reflections stored for fitting");
  EXPECT_EQ(platform::timer_code(), 0);
}

// A list of 1000 is full: the 1001st strong reflection ends the run with the
// error box, the list holds 1000 rows, and neither the count box nor the
// refinement entries follow.
TEST_F(Preprocess, TheThousandAndFirstStrongReflectionEndsTheRun) {
  example();
  // The example's reflections four times over, numbered on: some 1400 measurements.
  const std::string one = slurp(dir_ + "alanine.rfl");
  const std::size_t data = one.find("DATA\n") + 5;
  std::string big = one.substr(0, data);
  int iseq = 0;
  for (int copy = 0; copy < 4; ++copy) {
    std::size_t at = data;
    while (at < one.size()) {
      const std::size_t end = one.find('\n', at) + 1;
      std::string line = one.substr(at, end - at);
      if (line[0] == 'R') {
        char num[12];
        std::snprintf(num, sizeof num, "%6d", ++iseq);
        line.replace(1, 6, num);
      }
      big += line;
      at = end;
    }
  }
  write("big.rfl", big);
  EXPECT_EQ(play(start("big.rfl") +
                 "expect status widget 3 32 0\n"
                 "menu \"Utilities/Preprocess\"\n"
                 "set widget 5 2 3\n"
                 "press \"Preprocessing Control\" \"Go\"\n"
                 "ticks until-stopped\n"
                 "expect timer stopped\n"
                 "expect status code 101 1\n"
                 "expect status widget 3 32 0\n"
                 "end\n"),
            -1);
  EXPECT_EQ(REFLECTION_LIST.NREF, 1000);
  EXPECT_EQ(REFLECTION_LIST.PREPROCESSED, 0);
  EXPECT_EQ(boxes_after_load(), std::vector<std::string>{"Kalvoro: Too many reflections: Increase I/sig"});
  EXPECT_LT(CURRENT_REFLECTION.ISEQ, iseq);  // it stopped before the end of the data
}

// Closed before "Go": the question, and on Yes the program ends with no run
// to sum up (no list, no count box).
TEST_F(Preprocess, ClosingTheMasterWindowBeforeGoAsksAndEndsNoRun) {
  example();
  EXPECT_EQ(play(start() +
                 "menu \"Utilities/Preprocess\"\n"
                 "close\n"
                 "expect box \"KALVORO\" \"Are you sure you want to exit the program?\"\n"
                 "answer no\n"
                 "expect shown \"Preprocessing Control\"\n"
                 "close\n"
                 "answer yes\n"),
            0);
  EXPECT_EQ(total_fits(), 0);
  EXPECT_EQ(REFLECTION_LIST.PREPROCESSED, 0);
  for (const std::string& box : boxes_after_load())
    EXPECT_EQ(box.find("Reflections stored for fitting"), std::string::npos) << box;
}

// As during an automatic run: the exit question first; No and the run goes
// on, Yes and the run ends as its "Exit" does (the list kept and counted),
// then the program.
TEST_F(Preprocess, ClosingTheMasterWindowDuringTheRunAsksFirst) {
  example();
  EXPECT_EQ(play(start() +
                 "menu \"Utilities/Preprocess\"\n"
                 "press \"Preprocessing Control\" \"Go\"\n"
                 "ticks 5\n"
                 "close\n"
                 "expect box \"KALVORO\" \"Are you sure you want to exit the program?\"\n"
                 "answer no\n"
                 "ticks 2\n"
                 "close\n"
                 "answer yes\n"),
            0);
  EXPECT_EQ(total_fits(), 7);
  const std::vector<std::string> boxes = boxes_after_load();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("Reflections stored for fitting"), std::string::npos) << boxes.back();
}

// End to end from a script: the example data set read with a header matrix
// that is plainly wrong, "Preprocess", then "Calc UB"; the refined cell is the
// generator's (6.032 12.343 5.784, all angles 90), whatever the header said.
TEST_F(Preprocess, CalcUbAfterPreprocessRecoversTheTrueCellFromAWrongHeader) {
  const std::string examples = std::string(KALVORO_SOURCE_DIR) + "/examples/";
  std::string rfl = slurp(examples + "alanine.rfl");
  // The header's three "U" rows replaced by the matrix of another crystal:
  // a cell some 5 % larger, turned by several degrees.
  const std::string wrong =
      "U   0.1000000  -0.0500000  -0.0800000\n"
      "U   0.0600000   0.0600000  -0.0700000\n"
      "U   0.1000000   0.0200000   0.1300000\n";
  const auto u = rfl.find("\nU ") + 1;
  const auto a = rfl.find("\nA ", u) + 1;
  rfl.replace(u, a - u, wrong);
  // Its a* column alone gives a = 1 / |(0.10, 0.06, 0.10)| = 6.51 A, not 6.032.
  ASSERT_GT(1.0 / std::sqrt(0.1 * 0.1 + 0.06 * 0.06 + 0.1 * 0.1) - 6.032, 0.4);
  write("wrong.rfl", rfl);
  write("alanine.par", slurp(examples + "alanine.par"));

  EXPECT_EQ(play("open \"Open Input Data File\" \"wrong.rfl\"\n"
                 "press \"Input Data file Format\" \"OK\"\n"
                 "browse \"alanine.par\"\n"
                 "expect box \"KALVORO\" \"Data File read in successfully\"\n"
                 "menu \"Utilities/Preprocess\"\n"
                 "press \"Preprocessing Control\" \"Go\"\n"
                 "ticks until-stopped\n"
                 "menu \"Utilities/Calc UB\"\n"
                 "press \"Unit Cell Refinement\" \"Refine\"\n"
                 "expect shown \"Cell Refinement Results\"\n"
                 "press \"Cell Refinement Results\" \"Ok\"\n"
                 "end\n"),
            -1);
  const double truth[7] = {6.032, 12.343, 5.784, 90.0, 90.0, 90.0, 6.032 * 12.343 * 5.784};
  ASSERT_GE(REFLECTION_LIST.NREF, 100);
  EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
  for (int k = 1; k <= 7; ++k) {
    EXPECT_GT(ORIENTATION.CELLESD(k), 0.0f) << k;
    EXPECT_LE(std::fabs(ORIENTATION.CELL(k) - truth[k - 1]), 3.0 * ORIENTATION.CELLESD(k)) << "cell " << k;
  }
}

}  // namespace
}  // namespace kalvoro
