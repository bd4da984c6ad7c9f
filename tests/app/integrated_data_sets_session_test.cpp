// Which measurements the real executable takes for the same one in the
// integrated data file: each measurement of a data file keeps its own record
// whatever its sequence number (two collection runs joined in one file, each
// numbered from 1), a data file replaced by an identical copy is the same
// data set, and another data set under the same file identity is another.
// Every file is read back by the column readers of fit_orders.h and
// record_layouts.h.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fit_orders.h"
#include "paused_session.h"
#include "record_layouts.h"

namespace kalvoro::testing {
namespace {

const std::string WHOLE_RUN = AUTO + START + TO_THE_END;
// Preprocess leaves the last reflection current: back to the first.
const std::string FROM_THE_FIRST = "set code 108 1\npress code 108\n";

std::string open_data(const std::string& name, const std::string& par = "alanine.par") {
  return "menu \"File/Open data file\"\n"
         "open \"Open Input Data File\" \"" + name + "\"\n"
         "press \"Input Data file Format\" \"OK\"\n"
         "browse \"" + par + "\"\n";
}

// The Standard file with every count doubled: "S" and up to ten I8 counts a
// line. Another data set, the same sequence numbers, indices and angles.
std::string doubled_counts(const std::string& rfl) {
  std::string out;
  for (const std::string& l : lines_of(rfl)) {
    if (l.rfind("S", 0) != 0) {
      out += l + "\n";
      continue;
    }
    std::string line = "S";
    for (std::size_t at = 1; at + 8 <= l.size(); at += 8) {
      char field[16];
      std::snprintf(field, sizeof field, "%8ld", 2 * std::atol(l.substr(at, 8).c_str()));
      line += field;
    }
    out += line + "\n";
  }
  return out;
}

// What follows the "DATA" line: the reflections.
std::string reflections_of(const std::string& rfl) { return rfl.substr(rfl.find("\nDATA\n") + 6); }

std::string the_example() { return slurp(std::string(KALVORO_SOURCE_DIR) + "/examples/alanine.rfl"); }

// The records of a whole run of the example alone (or of data in its place).
// The folder is the test's own: call it before the test's session folder is made.
std::vector<Rfine> example_run(const std::string& data = "") {
  SessionFolder f;
  if (!data.empty()) f.write("alanine.rfl", data);
  const SessionResult r = f.run(OPEN + RFINE_OUTPUT + WHOLE_RUN + LEAVE);
  EXPECT_EQ(r.status, 0) << r.output << r.transcript;
  return read_rfine(f.read("run.int"));
}

void expect_same_records(const std::vector<Rfine>& got, std::size_t from, const std::vector<Rfine>& want,
                         const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_GE(got.size(), from + want.size());
  for (std::size_t n = 0; n < want.size(); ++n) {
    const Rfine &g = got[from + n], &w = want[n];
    EXPECT_EQ(g.key, w.key) << n;
    EXPECT_EQ(g.h * 10000 + g.k * 100 + g.l, w.h * 10000 + w.k * 100 + w.l) << n;
    EXPECT_DOUBLE_EQ(g.i, w.i) << "record " << n << ", key " << w.key;
    EXPECT_EQ(g.flags, w.flags) << n;
  }
}

// Two collection runs joined into one Standard file, each numbered from 1:
// the example's 385 reflections, then the same 385 with their counts
// doubled. One run writes 770 records, each the fit of its own measurement
// (the first half as the example alone gives it, the second half with twice
// its intensities), and the log's classification sums to the 770 its header
// counts.
TEST(IntegratedDataSets, AJoinedDataFileWhoseNumbersRepeatKeepsEveryMeasurement) {
  const std::string example = the_example();
  const std::string doubled = doubled_counts(example);
  const std::vector<Rfine> alone = example_run();
  ASSERT_EQ(alone.size(), std::size_t(EXAMPLE));
  const std::vector<Rfine> doubled_alone = example_run(doubled);
  SessionFolder f;
  f.write("joined.rfl", example + reflections_of(doubled));
  const SessionResult r =
      f.run(open_data("joined.rfl").substr(std::string("menu \"File/Open data file\"\n").size()) + "menu \"File/Open log file\"\nbrowse \"run.log\"\n" + RFINE_OUTPUT + WHOLE_RUN +
            LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::vector<Rfine> records = read_rfine(f.read("run.int"));
  ASSERT_EQ(records.size(), 2u * EXAMPLE);
  expect_same_records(records, 0, alone, "the first run's measurements");
  expect_same_records(records, EXAMPLE, doubled_alone, "the second run's measurements");
  int twice = 0;
  for (int n = 0; n < EXAMPLE; ++n) {
    const Rfine &one = records[static_cast<std::size_t>(n)], &two = records[static_cast<std::size_t>(EXAMPLE + n)];
    if (one.accepted() && two.accepted() && one.i > 10.0) twice += std::abs(two.i / one.i - 2.0) < 0.1;
  }
  EXPECT_GT(twice, 280) << "the second half holds the doubled counts' fits";

  const std::string log = f.read("run.log");
  EXPECT_NE(log.find("TOTAL NUMBER OF REFLECTIONS:   770"), std::string::npos) << log;
  const std::vector<int> totals = summary_totals(log);
  ASSERT_FALSE(totals.empty()) << log;
  EXPECT_EQ(totals.back(), 2 * EXAMPLE) << log;
}

// The data file replaced by an identical copy (a new inode, as an editor's
// save or a sync tool leaves it) between two runs of one session: the second
// run replaces the first one's records, each measurement once.
TEST(IntegratedDataSets, ADataFileReplacedByAnIdenticalCopyIsTheSameDataSet) {
  SessionFolder f;
  struct stat before {}, after {};
  const SessionResult r = run_paused(f, OPEN + RFINE_OUTPUT + WHOLE_RUN + PAUSE + AUTO + FROM_THE_FIRST + START +
                                            TO_THE_END + LEAVE,
                                     [&] {
                                       ::stat(f.path("alanine.rfl").c_str(), &before);
                                       f.write("copy.rfl", f.read("alanine.rfl"));
                                       ::rename(f.path("copy.rfl").c_str(), f.path("alanine.rfl").c_str());
                                       ::stat(f.path("alanine.rfl").c_str(), &after);
                                     });
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  ASSERT_NE(before.st_ino, after.st_ino) << "the copy kept the file's identity: nothing was tested";
  const std::vector<Rfine> records = read_rfine(f.read("run.int"));
  EXPECT_EQ(records.size(), std::size_t(EXAMPLE));
  EXPECT_EQ(by_key(records).size(), std::size_t(EXAMPLE));
}

// The same file identity for two data sets, as when the file system gives a
// deleted data file's inode to the next one: the file is rewritten in place
// with another data set (the example's counts doubled) while the program
// waits, and opened again by the same name. Each data set keeps its own
// records: the first as its run wrote them, the second's after them.
TEST(IntegratedDataSets, AnotherDataSetUnderTheSameFileIdentityKeepsItsOwnRecords) {
  const std::string doubled = doubled_counts(the_example());
  const std::vector<Rfine> alone = example_run();
  const std::vector<Rfine> doubled_alone = example_run(doubled);
  SessionFolder f;
  struct stat before {}, after {};
  const SessionResult r =
      run_paused(f, OPEN + RFINE_OUTPUT + WHOLE_RUN + open_data("alanine.rfl", "pause.par") + WHOLE_RUN + LEAVE, [&] {
        ::stat(f.path("alanine.rfl").c_str(), &before);
        std::FILE* same = std::fopen(f.path("alanine.rfl").c_str(), "r+b");  // in place: the same inode
        ASSERT_NE(same, nullptr);
        std::fwrite(doubled.data(), 1, doubled.size(), same);
        std::fclose(same);
        ::stat(f.path("alanine.rfl").c_str(), &after);
      });
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  ASSERT_EQ(before.st_ino, after.st_ino);
  ASSERT_EQ(f.read("alanine.rfl"), doubled);
  const std::vector<Rfine> records = read_rfine(f.read("run.int"));
  ASSERT_EQ(records.size(), 2u * EXAMPLE);
  expect_same_records(records, 0, alone, "the first data set");
  expect_same_records(records, EXAMPLE, doubled_alone, "the second data set");
}

// A data file refused because it yields no reflection (the example's header
// and no reflection after it),
// the dialogue then cancelled: the data set in use before stays, and so does
// what tells its measurements apart. A second run of it replaces its own
// records: each measurement once, none keyed by the refused file.
TEST(IntegratedDataSets, ARefusedDataFileLeavesTheRecordsToTheDataSetInUse) {
  SessionFolder f;
  const std::string example = the_example();
  f.write("empty.rfl", example.substr(0, example.find("\nDATA\n") + 6));
  const SessionResult r = f.run(OPEN + RFINE_OUTPUT + WHOLE_RUN + open_data("empty.rfl") +
                                "expect box \"Kalvoro\" \"No reflection could be read from the data file in this "
                                "format\"\nopen \"Open Input Data File\" cancel\n" +
                                AUTO + FROM_THE_FIRST + START + TO_THE_END + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::vector<Rfine> records = read_rfine(f.read("run.int"));
  EXPECT_EQ(records.size(), std::size_t(EXAMPLE));
  EXPECT_EQ(by_key(records).size(), std::size_t(EXAMPLE));
}

}  // namespace
}  // namespace kalvoro::testing
