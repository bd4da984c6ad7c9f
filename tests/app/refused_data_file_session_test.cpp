// "Open data file" on a file the program refuses, then cancelled: the data
// set in use goes on as it was, all of it, in the real program with its
// output files read back:
// - the parameter file chosen with the refused file is not kept: the run
//   after it writes, byte for byte, what a run with the data set's own
//   parameter file writes;
// - with "Skip weak reflns" on, the reading place of the data set in use
//   stays: the run after it writes each measurement once;
// - and a file whose reflections are all weak is no file without reflections
//   after "Preprocess" (which turns "Skip weak reflns" on) either.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "app/fit_orders.h"
#include "app/session_run.h"

namespace kalvoro::testing {
namespace {

const std::string LAYOUTS = std::string(KALVORO_SOURCE_DIR) + "/tests/data/layouts/";

// "Open data file" on a file refused in the Standard layout (the box says
// why), with a parameter file, then the file dialogue cancelled.
std::string refused(const std::string& file, const std::string& par) {
  return "menu \"File/Open data file\"\n"
         "open \"Open Input Data File\" \"" + file + "\"\n" +
         "toggle \"Input Data file Format\" \"Standard\" on\n"
         "press \"Input Data file Format\" \"OK\"\n"
         "browse \"" + par + "\"\n" +
         "open \"Open Input Data File\" cancel\n";
}

// The example with one reflection whose only count record is cut short: a
// Standard file of which no reflection can be read.
std::string unreadable_standard(const SessionFolder& f) {
  std::istringstream example(f.read("alanine.rfl"));
  std::string out;
  for (std::string l; std::getline(example, l);) {
    out += l + "\n";
    if (l.rfind("DATA", 0) == 0) break;
  }
  return out + "R     1   2   0   0    0.0000   13.5060    6.7530   41.2000   23.7000   3   0.02000   1.00000   0W\n"
               "S      12      13\n";
}

TEST(RefusedDataFileSession, TheParameterFileOfTheDataSetInUseStaysInUse) {
  SessionFolder f;
  f.write("other.par", slurp(LAYOUTS + "layouts.par"));
  f.write("empty.rfl", "");
  f.write("unreadable.rfl", unreadable_standard(f));
  const std::string run = RFINE_OUTPUT + AUTO + START + TO_THE_END + LEAVE;
  ASSERT_EQ(f.run(OPEN + run).status, 0);
  const std::string own = f.read("run.int");
  ASSERT_FALSE(own.empty());
  // The other parameter file gives other results: the test can tell them apart.
  std::remove(f.path("run.int").c_str());
  std::string with_other = OPEN;
  with_other.replace(with_other.find("alanine.par"), 11, "other.par");
  ASSERT_EQ(f.run(with_other + run).status, 0);
  ASSERT_NE(f.read("run.int"), own);

  for (const char* file : {"empty.rfl", "unreadable.rfl"}) {
    SCOPED_TRACE(file);
    std::remove(f.path("run.int").c_str());
    const SessionResult r = f.run(OPEN + refused(file, "other.par") + run);
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    EXPECT_TRUE(f.read("run.int") == own) << "the refused file's parameter file was used";
  }
}

TEST(RefusedDataFileSession, WithSkipWeakTheReadingPlaceStaysAndEachMeasurementIsWrittenOnce) {
  SessionFolder f;
  f.write("unreadable.rfl", unreadable_standard(f));
  const std::string SKIP_WEAK = "toggle \"Fitting Controls & Results\" \"Skip weak reflns\" on\n";
  const std::string EXIT_FIT = "press code 101\n";
  const SessionResult r = f.run(OPEN + RFINE_OUTPUT + AUTO + SKIP_WEAK + START + ticks(40) + STOP + EXIT_FIT +
                                refused("unreadable.rfl", "alanine.par") + AUTO + START + TO_THE_END + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_NE(r.transcript.find("No reflection could be read from the data file in this format"), std::string::npos)
      << r.transcript;
  // by_key fails on a key written twice.
  const std::map<long, Rfine> keys = by_key(read_rfine(f.read("run.int")));
  EXPECT_GT(keys.size(), 300u);
  EXPECT_LT(keys.size(), static_cast<std::size_t>(EXAMPLE));
}

TEST(RefusedDataFileSession, AFileOfWeakReflectionsIsReadAfterPreprocess) {
  SessionFolder f;
  std::istringstream example(f.read("alanine.rfl"));
  std::string weak;
  int reflections = 0;
  for (std::string l; std::getline(example, l);) {
    if (l.size() >= 98 && l[0] == 'R') {
      l[97] = 'W';  // the type, column 98 of the "R" record
      ++reflections;
    }
    weak += l + "\n";
  }
  f.write("weak.rfl", weak);
  f.write("weak2.rfl", weak);
  // "Preprocess" of a data set of weak reflections fits none of them, and
  // leaves "Skip weak reflns" on.
  std::string open_weak = OPEN;
  open_weak.replace(open_weak.find("alanine.rfl"), 11, "weak.rfl");
  const SessionResult r = f.run(open_weak +
                                "menu \"Utilities/Preprocess\"\n"
                                "press \"Preprocessing Control\" \"Go\"\n"
                                "ticks until-stopped\n"
                                "menu \"File/Open data file\"\n"
                                "open \"Open Input Data File\" \"weak2.rfl\"\n"
                                "press \"Input Data file Format\" \"OK\"\n"
                                "browse \"alanine.par\"\n"
                                "expect box \"KALVORO\" \"Data File read in successfully\"\n" +
                                LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  // The log's type summary of weak.rfl counts every reflection as weak.
  const std::string log = f.read("run.log");
  const std::string key = "WEAK REFLECTIONS NOT RESCANNED:";
  const std::size_t at = log.rfind(key);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(std::atoi(log.substr(at + key.size(), 20).c_str()), reflections) << log.substr(at, 80);
}

}  // namespace
}  // namespace kalvoro::testing
