// The example's work file damaged between two commands of one session of the
// real executable: the session waits at "Open parameter file" reading a FIFO
// while the test damages one reflection of alanine.rfl (the work file of a
// Standard data set), then hands it the parameter file. The command that
// meets the damage ends or passes over it and says so; the next command never
// fits or writes a reflection that was not read whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fit_orders.h"
#include "paused_session.h"

namespace kalvoro::testing {
namespace {

enum class Spot { COUNTS, ANGLE, ISEQ };

// Damages reflection ISEQ of the folder's alanine.rfl in place (the program
// holds the file open): a letter in its first count, in its 2theta, or in
// its sequence number.
void damage(const SessionFolder& f, int iseq, Spot spot) {
  const std::string text = f.read("alanine.rfl");
  std::size_t at = 0;
  for (std::size_t p = 0; p < text.size(); p = text.find('\n', p) + 1) {
    if (text[p] == 'R' && std::atoi(text.substr(p + 1, 6).c_str()) == iseq) {
      at = spot == Spot::COUNTS ? text.find('\n', p) + 1 + 5 : p + (spot == Spot::ANGLE ? 34 : 5);
      break;
    }
    if (text.find('\n', p) == std::string::npos) break;
  }
  ASSERT_NE(at, 0u) << "no reflection " << iseq;
  std::fstream file(f.path("alanine.rfl"), std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(at));
  file.put('x');
}

// The records of the example reduced whole, by key, in a session of its own.
std::map<long, Rfine> clean_records() {
  SessionFolder f;
  const SessionResult r = f.run(OPEN + RFINE_OUTPUT + AUTO + START + TO_THE_END + LEAVE);
  EXPECT_EQ(r.status, 0) << r.output;
  return by_key(read_rfine(f.read("run.int")));
}

const std::string ERROR_ENDS_RUN = "expect box \"Kalvoro\" \"Error reading the reflection work file: the run ends\"\n";

// A run stopped at reflection 100; the counts of reflection 130 damaged; the
// next run meets them and ends; the command after that starts with the
// reflection after the damaged one (read whole) and fits and writes it and
// the rest as a clean reduction does (each fit starts from the one before,
// so the results agree to within a small part of their esds; the fits of
// weak scans may end either way). Nothing is written for 130, which the old
// reader had left current as 130's record with 129's counts.
TEST(DamagedWorkFile, AfterTheRunThatMetTheDamageTheNextRunStartsBehindIt) {
  const std::map<long, Rfine> clean = clean_records();
  SessionFolder f;
  const SessionResult r = run_paused(
      f,
      OPEN + RFINE_OUTPUT + AUTO + START + ticks(99) + STOP + "press code 101\n" + PAUSE + AUTO + START +
          "ticks until-stopped\n" + ERROR_ENDS_RUN + AUTO + START + TO_THE_END + LEAVE,
      [&f] { damage(f, 130, Spot::COUNTS); });
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::map<long, Rfine> keys = by_key(read_rfine(f.read("run.int")));
  EXPECT_EQ(keys.size(), std::size_t(EXAMPLE - 1));
  EXPECT_EQ(keys.count(1300), 0u);
  int agree = 0;
  for (const auto& k : keys) {
    SCOPED_TRACE(k.first);
    ASSERT_EQ(clean.count(k.first), 1u);
    const Rfine& c = clean.at(k.first);
    const bool same = k.second.flags == c.flags && std::fabs(k.second.i - c.i) <= 0.1 * c.sigma &&
                      std::fabs(k.second.sigma - c.sigma) <= 0.01 * c.sigma;
    agree += same;
    // The reflection read first after the damage, and the strong ones after it.
    if (k.first == 1310 || (k.first > 1310 && k.first <= 1400 && c.flags[0] != 'W')) {
      EXPECT_TRUE(same) << k.second.i << " " << k.second.flags << " against " << c.i << " " << c.flags;
    }
  }
  EXPECT_GE(agree, (EXAMPLE - 1) * 95 / 100);
}

// The same damage met by a run, then the manual fit: "Accept" writes the
// reflection after the damaged one, with its own result; the ISEQ look-up of
// the damaged reflection ends the command with a message and writes nothing.
TEST(DamagedWorkFile, AcceptAfterTheDamageWritesTheReflectionReadWhole) {
  const std::map<long, Rfine> clean = clean_records();
  SessionFolder f;
  const SessionResult r = run_paused(
      f,
      OPEN + RFINE_OUTPUT + AUTO + START + ticks(99) + STOP + "press code 101\n" + PAUSE + AUTO + START +
          "ticks until-stopped\n" + ERROR_ENDS_RUN +
          "menu \"Integrate/Manual profile fit\"\n"
          "press code 111\n"  // "Accept": the reflection after the damaged one
          "set code 108 130\npress code 108\n"
          "expect box \"Kalvoro\" \"Error reading the reflection work file: the command ends\"\n" + LEAVE,
      [&f] { damage(f, 130, Spot::COUNTS); });
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::map<long, Rfine> keys = by_key(read_rfine(f.read("run.int")));
  EXPECT_EQ(keys.size(), std::size_t(130));  // 1 to 129 by the runs, 131 by "Accept"
  EXPECT_EQ(keys.count(1300), 0u);
  ASSERT_EQ(keys.count(1310), 1u);
  EXPECT_NEAR(keys.at(1310).i, clean.at(1310).i, 0.1 * clean.at(1310).sigma);
  EXPECT_NEAR(keys.at(1310).sigma, clean.at(1310).sigma, 0.01 * clean.at(1310).sigma);
  EXPECT_EQ(keys.at(1310).flags.substr(1, 2), "F ");
}

// "Calc Background" and "Preprocess" pass over a damaged reflection and say
// in a box how many reflections they used and where the reading failed.
TEST(DamagedWorkFile, CalcBackgroundAndPreprocessSayWhereTheReadingFailed) {
  struct Case {
    Spot spot;
    const char* where;
  };
  const Case cases[] = {
      {Spot::COUNTS, "reflection 200"},
      {Spot::ANGLE, "reflection 200"},
      {Spot::ISEQ, "after reflection 199"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    SessionFolder f;
    const std::string tail = std::string(", 1 could not be read (the first: ") + c.where + ")";
    const SessionResult r = run_paused(
        f,
        OPEN + PAUSE +
            "menu \"Utilities/Calc Background\"\n"
            "expect box \"Kalvoro\" \"Work file damaged: 384 reflections used" + tail + "\"\n"
            "press \"Fixed Background Options\" \"Quit\"\n"
            "menu \"Utilities/Preprocess\"\n"
            "press \"Preprocessing Control\" \"Go\"\n"
            "ticks until-stopped\n"
            "expect box \"Kalvoro\" \"Work file damaged: 384 reflections used" + tail + "\"\n" + LEAVE,
        [&f, &c] { damage(f, 200, c.spot); });
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  }
}

}  // namespace
}  // namespace kalvoro::testing
