// "Auto profile fit" run on a generated data set with known intensities,
// played by a session script on the program's own windows: the integrated
// data file read back by an independent reader (HKLF 4 columns for "Shelx
// hkl", the Rfine columns for the flags), the counters against the flags,
// strong reflections, the second pass, Stop and Start, the look-ups, the
// plot, and the faults mended (a read error, an empty work file, a second
// run, look-ups while running).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "data/par_file.h"
#include "data/work_file.h"
#include "fitting/autofit.h"
#include "geometry/cell.h"
#include "shell/program_end.h"
#include "support/files.h"
#include "support/gui_fixture.h"
#include "support/reduction_set.h"
#include "textio/channels.h"

namespace kalvoro::test {
namespace {

namespace kt = kalvoro_test;
namespace tio = kalvoro::textio;

// What one Rfine record says (columns of the layout: 3I3, 4F8.3, 1X, F11,
// 1X, F7, F7.0, 2X, 6A1, I3).
struct RfineRecord {
  int h, k, l;
  double i, sigma;
  long key;  // 10 ISEQ + STD_INDEX
  std::string flags;
};

RfineRecord read_rfine(const std::string& line) {
  RfineRecord r{};
  auto num = [&line](std::size_t from, std::size_t width) {
    return std::strtod(line.substr(from, width).c_str(), nullptr);
  };
  r.h = static_cast<int>(num(0, 3));
  r.k = static_cast<int>(num(3, 3));
  r.l = static_cast<int>(num(6, 3));
  r.i = num(42, 11);
  r.sigma = num(54, 7);
  r.key = static_cast<long>(num(61, 7));
  r.flags = line.size() >= 76 ? line.substr(70, 6) : "";
  return r;
}

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A script item giving the timer n ticks.
std::string ticks(std::size_t n) { return "ticks " + std::to_string(n) + "\n"; }

class AutofitRun : public GuiTest {
 protected:
  std::string rfl, par, out, log;
  std::vector<kt::TrueReflection> truth;

  void TearDown() override {
    for (int u : {UNIT::WORK, UNIT::PARAMETERS, UNIT::OUTPUT, UNIT::LOG}) tio::close(u);
    GuiTest::TearDown();
  }

  // The data set as the program has it after reading it: parameter file,
  // header with its orientation matrix, first reflection loaded.
  void load(const kt::ReductionSpec& spec, int32 format, bool with_log = true,
            const std::function<void(std::vector<std::string>&)>& damage = {}) {
    rfl = testing::own_path(".rfl");
    par = testing::own_path(".par");
    out = testing::own_path(format == OUTPUT_FORMAT::SHELX_HKL ? ".hkl" : ".int");
    log = testing::own_path(".log");
    truth = kt::write_reduction_set(rfl, par, spec);
    if (damage) {
      std::vector<std::string> l = lines_of(rfl);
      damage(l);
      testing::write_lines(rfl, l);
    }
    ASSERT_TRUE(tio::open(UNIT::PARAMETERS, par, tio::OpenMode::READ_ONLY));
    READ_PAR_FILE();
    ASSERT_TRUE(tio::open(UNIT::WORK, rfl, tio::OpenMode::READ_ONLY));
    PROGRAM_STATE.WORK_UNIT = UNIT::WORK;
    int32 status = 0;
    READ_STD_HEADER(UNIT::WORK, status);
    ASSERT_EQ(ORIENTATION.UB_FLAG, 1);
    OMTOB();
    RECIP_CELL_FROM_UB();
    FIND_DATA_LINE(UNIT::WORK, status);
    status = 0;
    READ_STD_REFLECTION(UNIT::WORK, ACCESS_MODE::NEXT, 0, Vec<int32, 3>{}, status);
    std::remove(out.c_str());
    ASSERT_TRUE(tio::open(UNIT::OUTPUT, out, tio::OpenMode::NEW_OR_REPLACE));
    PROGRAM_STATE.OUTPUT_OPEN = 1;
    PROGRAM_STATE.OUTPUT_FORMAT = format;
    PROGRAM_STATE.OUTPUT_FILE = out;
    if (with_log) {
      std::remove(log.c_str());
      ASSERT_TRUE(tio::open(UNIT::LOG, log, tio::OpenMode::APPEND, true));
      PROGRAM_STATE.LOG_OPEN = 1;
    }
  }

  // Runs the command under the script; "" when the script fitted it.
  static std::string run(const std::string& script) { return run_scripted(script, [] { AUTOFIT(); }); }

  std::vector<std::string> written() {
    tio::flush(UNIT::OUTPUT);
    return lines_of(out);
  }
  std::string log_text() {
    tio::close(UNIT::LOG);
    return testing::slurp(log);
  }
};

// The whole data set in one run to "Shelx hkl": every measurement written
// once, in order, with batch 1 and six direction cosines; accepted ones
// within four esds of the truth (times the Lorentz-polarisation factor);
// the strong ones all accepted; rejected ones with intensity 0 and esd f.
TEST_F(AutofitRun, ShelxFileHoldsTheTrueIntensitiesWithinTheirEsds) {
  kt::ReductionSpec spec;
  load(spec, OUTPUT_FORMAT::SHELX_HKL);
  // "Start" fits and writes the first reflection, each tick the next, and
  // the tick after the last meets the end of the work file.
  const std::string failure = run("press code 541\npress code 118\n" + ticks(truth.size()) +
                                  "expect box \"KALVORO\" \"End of File\"\n");
  ASSERT_EQ(failure, "");
  // The file holds the accepted fits only, in the order of the data set:
  // each record is the next reflection of the truth with its indices, the
  // ones passed over were rejected.
  const std::vector<std::string> lines = written();
  ASSERT_LE(lines.size(), truth.size());
  int accepted = 0, strong = 0, within = 0;
  std::size_t t_at = 0;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    SCOPED_TRACE(lines[n]);
    const kt::Hklf4 r = kt::read_hklf4(lines[n]);
    ASSERT_TRUE(r.ok);
    while (t_at < truth.size() && !(truth[t_at].h == r.h && truth[t_at].k == r.k && truth[t_at].l == r.l)) {
      EXPECT_NE(truth[t_at].type, 'S') << "strong reflection rejected";
      ++t_at;
    }
    ASSERT_LT(t_at, truth.size());
    const kt::TrueReflection& t = truth[t_at++];
    EXPECT_EQ(r.batch, 1);
    EXPECT_EQ(r.cosines, 6);
    const double f = kt::lp_no_mono(t.twotheta);
    if (t.type == 'S') ++strong;
    ++accepted;
    const double expected = t.intensity * f;
    if (std::fabs(r.i - expected) < 4.0 * r.sigma) ++within;
    EXPECT_LT(std::fabs(r.i - expected), 5.0 * r.sigma + 0.01 * expected) << "truth " << expected;
  }
  EXPECT_EQ(FIT_COUNTERS.FIT_COUNT(1) + FIT_COUNTERS.PASS2_OK, accepted);
  EXPECT_EQ(FIT_COUNTERS.SHELX_LEFT_OUT, static_cast<int>(truth.size()) - accepted);
  EXPECT_GE(strong, 10);
  EXPECT_GT(accepted, static_cast<int>(truth.size()) * 3 / 4);
  EXPECT_GE(within, accepted * 95 / 100);
  // The counters cover every fit of the run.
  const FitCounters& fc = FIT_COUNTERS;
  int fits = 0;
  for (int k = 1; k <= 11; ++k) fits += fc.FIT_COUNT(k);
  EXPECT_EQ(fits, static_cast<int>(truth.size()));
  const std::string text = log_text();
  EXPECT_NE(text.find("SUMMARY OF REFLECTIONS FIT WITH AUTOFIT UTILITY"), std::string::npos);
  EXPECT_NE(text.find(std::string(60, '*')), std::string::npos);
}

// Rfine to the same data set: the flags of the file and the counters agree;
// the mis-set reflections are rejected "P" in the first pass and come back
// in the second, at the omega of the orientation matrix.
TEST_F(AutofitRun, CountersMatchTheFlagsAndTheSecondPassRecoversMisSetReflections) {
  kt::ReductionSpec spec;
  load(spec, OUTPUT_FORMAT::RFINE);
  const std::string failure = run(
      "press code 541\n"
      "toggle widget 4 64 on\n"  // the D switch of POSITION: second passes from UB
      "press code 118\n" + ticks(truth.size()));
  ASSERT_EQ(failure, "");
  const std::vector<std::string> lines = written();
  ASSERT_EQ(lines.size(), truth.size());
  int first_accepted = 0, second = 0, second_ok = 0, first_rejected = 0;
  std::map<char, int> reasons;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const RfineRecord r = read_rfine(lines[n]);
    ASSERT_EQ(r.flags.size(), 6u) << lines[n];
    EXPECT_EQ(r.key, 10L * truth[n].iseq + truth[n].std_index);
    EXPECT_EQ(r.flags[0], truth[n].type);
    if (r.flags[3] == '2') {
      ++second;
      if (r.flags[1] == 'F') ++second_ok;
    } else {
      ASSERT_EQ(r.flags[3], '1') << lines[n];
      if (r.flags[1] == 'F') {
        ++first_accepted;
      } else {
        ++first_rejected;
        ++reasons[r.flags[2]];
      }
    }
      if (truth[n].position != 0.0) {
      EXPECT_EQ(r.flags.substr(1, 3), "F 2") << "mis-set reflection " << lines[n];
    }
  }
  const FitCounters& fc = FIT_COUNTERS;
  EXPECT_EQ(fc.FIT_COUNT(1), first_accepted);
  EXPECT_EQ(fc.PASS2_TRIED, second);
  EXPECT_EQ(fc.PASS2_OK, second_ok);
  int rejections = 0;
  for (int k = 2; k <= 11; ++k) rejections += fc.FIT_COUNT(k);
  EXPECT_EQ(rejections, first_rejected + second);
  // A first-pass rejection kept in the file carries its own reason's counter.
  for (const auto& [letter, count] : reasons)
    EXPECT_GE(fc.FIT_COUNT(REJECT_REASON::COUNT_INDEX(letter)), count) << letter;
  const int missets = spec.reflections / spec.misset_every;
  // Most of them for their position (a weak one may fail another test first).
  EXPECT_GE(fc.FIT_COUNT(REJECT_REASON::COUNT_INDEX('P')), missets - 2);
  EXPECT_GE(second_ok, missets);
  // The log's summary says the same.
  char refitted[80];
  std::snprintf(refitted, sizeof refitted, "%5d REFLECTIONS REFITTED, %5d RECOVERED", fc.PASS2_TRIED, fc.PASS2_OK);
  EXPECT_NE(log_text().find(refitted), std::string::npos) << refitted;
}

// Stop, look-ups typed while the timer runs, Start again, and a second run
// of the command: every measurement is written exactly once, in order.
TEST_F(AutofitRun, StopStartAndASecondRunWriteEachReflectionOnce) {
  kt::ReductionSpec spec;
  spec.reflections = 40;
  load(spec, OUTPUT_FORMAT::RFINE);
  std::string failure = run(
      "press code 541\n"
      "press code 118\n"
      "expect status widget 1 18 0\n"
      "expect status widget 1 1 0\n"
      "expect timer running\n"
      "ticks 5\n"
      "set widget 1 7 2 confirm\n"        // ISEQ look-up while running: ignored
      "set widget 1 5 \"0 0 0\" confirm\n"  // and by indices too
      "ticks 3\n"
      "press code 119\n"
      "expect timer stopped\n"
      "expect status widget 1 18 1\n"
      "expect status widget 1 1 1\n"
      "press code 118\n" +  // the reflection last written is current: not written again
      ticks(truth.size() - 8));
  ASSERT_EQ(failure, "");
  failure = run(
      "press code 541\n"
      "press code 118\n"  // the last reflection once more: not written again
      "ticks 1\n"
      "expect box \"KALVORO\" \"End of File\"\n");
  ASSERT_EQ(failure, "");
  const std::vector<std::string> lines = written();
  ASSERT_EQ(lines.size(), truth.size());
  for (std::size_t n = 0; n < lines.size(); ++n)
    EXPECT_EQ(read_rfine(lines[n]).key, 10L * truth[n].iseq + truth[n].std_index) << n;
}

// Before "Start" a look-up loads and refits a reflection without writing it;
// the run then starts there. The plot of a standard shows "STANDARD", the
// largest count, 64 steps of counts and profile and two markers.
TEST_F(AutofitRun, LookUpBeforeStartMovesTheRunAndThePlotShowsTheScan) {
  kt::ReductionSpec spec;
  spec.reflections = 20;
  load(spec, OUTPUT_FORMAT::RFINE);
  const std::string svg = testing::own_path(".svg");
  const std::string failure = run(
      "press code 541\n"
      "set widget 1 7 5 confirm\n"
      "expect value widget 1 7 5\n"
      "set widget 1 7 2 confirm\n"  // ISEQ 2: the second standard
      "svg \"" + svg + "\"\n"
      "press code 118\n" + ticks(truth.size() - 1));
  ASSERT_EQ(failure, "");
  const std::vector<std::string> lines = written();
  ASSERT_EQ(lines.size(), truth.size() - 1);  // from ISEQ 2 on
  EXPECT_EQ(read_rfine(lines.front()).key, 22L);
  const std::string picture = testing::slurp(svg);
  EXPECT_NE(picture.find(">STANDARD<"), std::string::npos);
  EXPECT_NE(picture.find(">Max Counts = "), std::string::npos);
  long segments = 0;
  for (std::size_t p = picture.find("<line"); p != std::string::npos; p = picture.find("<line", p + 1)) ++segments;
  EXPECT_EQ(segments, 1 + 2 * 63 + 2);  // baseline, two curves of 64 points, alpha1 and alpha2 markers
  // Counted: every written measurement once; the look-ups' refits were not written.
  int fits = 0;
  for (int k = 1; k <= 11; ++k) fits += FIT_COUNTERS.FIT_COUNT(k);
  EXPECT_EQ(fits, static_cast<int>(lines.size()));
}

// A damaged reflection record ends the run with a message: the reflections
// before it are written, nothing after, and the timer is stopped.
TEST_F(AutofitRun, AReadErrorEndsTheRunWithAMessage) {
  kt::ReductionSpec spec;
  spec.reflections = 20;
  load(spec, OUTPUT_FORMAT::RFINE, true, [](std::vector<std::string>& l) {
    int seen = 0;
    for (std::string& line : l)
      if (!line.empty() && line[0] == 'R' && ++seen == 8) line.replace(7, 4, "  x!");
  });
  const std::string failure = run(
      "press code 541\n"
      "press code 118\n"
      "ticks 7\n"  // six more reflections, then the damaged eighth
      "expect box \"Kalvoro\" \"Error reading the reflection work file: the run ends\"\n"
      "expect timer stopped\n");
  ASSERT_EQ(failure, "");
  EXPECT_EQ(written().size(), 7u);
}

TEST_F(AutofitRun, AnEmptyWorkFileIsRefusedWithAMessage) {
  kt::ReductionSpec spec;
  spec.reflections = 0;
  spec.standards_every = 0;
  load(spec, OUTPUT_FORMAT::RFINE);
  const std::string failure = run("expect box \"Kalvoro\" \"No reflection is loaded: there is nothing to fit\"\n");
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(written().empty());
}

// The opening question: Cancel leaves at once, counters untouched; No runs
// without output; "Quit" of the peak defaults ends after the counters were zeroed.
TEST_F(AutofitRun, TheOpeningQuestionAndQuitOfThePeakDefaults) {
  kt::ReductionSpec spec;
  spec.reflections = 5;
  load(spec, OUTPUT_FORMAT::RFINE, false);
  tio::close(UNIT::OUTPUT);
  PROGRAM_STATE.OUTPUT_OPEN = 0;
  FIT_COUNTERS.FIT_COUNT(1) = 7;
  EXPECT_EQ(run("answer cancel\n"), "");
  EXPECT_EQ(FIT_COUNTERS.FIT_COUNT(1), 7);
  EXPECT_EQ(run("answer no\npress code 531\n"), "");
  EXPECT_EQ(FIT_COUNTERS.FIT_COUNT(1), 0);
  EXPECT_EQ(run("answer no\npress code 541\npress code 118\n" + ticks(truth.size())), "");
  EXPECT_EQ(FIT_COUNTERS.FIT_COUNT(1) + FIT_COUNTERS.FIT_COUNT(2) + FIT_COUNTERS.FIT_COUNT(7),
            static_cast<int32>(truth.size()));
}

// "Exit" before "Start" leaves without a summary; closing the master window
// during a run asks the exit question: No goes on with the run, Yes ends it
// with its summary and then the program.
TEST_F(AutofitRun, ExitLeavesWithoutSummaryAndClosingAsksFirst) {
  kt::ReductionSpec spec;
  spec.reflections = 5;
  load(spec, OUTPUT_FORMAT::RFINE, true);
  EXPECT_EQ(run("press code 541\npress code 101\n"), "");
  EXPECT_EQ(log_text().find("SUMMARY"), std::string::npos);
  ASSERT_TRUE(tio::open(UNIT::LOG, log, tio::OpenMode::APPEND, true));  // log_text closed it
  bool ended = false;
  const std::string failure =
      run_scripted("press code 541\npress code 118\nticks 1\nclose\nanswer no\nticks 1\nclose\nanswer yes\n", [&] {
        try {
          AUTOFIT();
        } catch (const ProgramEnded& e) {
          ended = true;
          EXPECT_EQ(e.status, 0);
        }
      });
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(ended);
  // Start and two ticks: three reflections fitted and summed up.
  EXPECT_EQ(FIT_COUNTERS.FIT_COUNT(1) + FIT_COUNTERS.FIT_COUNT(2) + FIT_COUNTERS.FIT_COUNT(7), 3);
  const std::string text = log_text();
  EXPECT_NE(text.find("SUMMARY OF REFLECTIONS FIT WITH AUTOFIT UTILITY"), std::string::npos) << text;
}

}  // namespace
}  // namespace kalvoro::test
