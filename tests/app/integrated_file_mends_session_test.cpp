// What the integrated data file receives, on the real executable from session
// scripts, read back by readers of the test's own (and gfortran's F7.0 for the
// key): sequence keys of seven digits, the reflections left out as too wide
// reported once, "Accept" of fits the limits rejected and of fits that refined
// nothing, the extension that a name typed without one gets under each
// filter, and "Rfine extended" kept for the next file opened.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fit_orders.h"

namespace kalvoro::testing {
namespace {

// The example's header and its first n reflections, renumbered from first on
// (ISEQ in columns 2 to 7) and with the counts of the first `scaled` of them
// multiplied by factor (I8 fields after "S").
std::string example_part(const SessionFolder& f, int n, int first, int scaled = 0, long factor = 1) {
  std::string out;
  int seen = 0;
  for (const std::string& l : lines_of(f.read("alanine.rfl"))) {
    if (!l.empty() && l[0] == 'R') {
      if (++seen > n) break;
      char iseq[16];
      std::snprintf(iseq, sizeof iseq, "%6d", first + seen - 1);
      out += "R" + std::string(iseq) + l.substr(7) + "\n";
      continue;
    }
    if (!l.empty() && l[0] == 'S' && seen >= 1 && seen <= scaled) {
      std::string s = "S";
      for (std::size_t at = 1; at + 8 <= l.size(); at += 8) {
        char field[16];
        std::snprintf(field, sizeof field, "%8ld", std::atol(l.substr(at, 8).c_str()) * factor);
        s += field;
      }
      out += s + "\n";
      continue;
    }
    out += l + "\n";
  }
  return out;
}

// The standard index of each of the example's first n reflections (the I4
// field in columns 94 to 97 of its "R" record).
std::vector<int> standard_indices(const SessionFolder& f, int n) {
  std::vector<int> out;
  for (const std::string& l : lines_of(f.read("alanine.rfl")))
    if (!l.empty() && l[0] == 'R' && static_cast<int>(out.size()) < n)
      out.push_back(std::atoi(l.substr(93, 4).c_str()));
  return out;
}

// How many lines of the transcript hold text.
int occurrences(const std::string& transcript, const std::string& text) {
  int n = 0;
  for (const std::string& l : lines_of(transcript)) n += l.find(text) != std::string::npos;
  return n;
}

// The keys of a "Rfine" file as gfortran's F7.0 reads them from the record
// layout; empty (with a message) when gfortran is not there.
std::vector<long> keys_read_by_gfortran(const SessionFolder& f, const std::string& file) {
  const std::string opening = "  open (10, file='" + file + "', status='old')\n";
  const std::string program =
      "program rfine_keys\n"
      "  implicit none\n"
      "  integer :: h, k, l, mark, ios\n"
      "  real :: a(4), fi, sig, key\n"
      "  character :: flags(6)\n" +
      opening +
      "  do\n"
      "    read (10, '(3I3,4F8.3,1X,F11.0,1X,F7.0,F7.0,2X,6A1,I3)', iostat=ios) &\n"
      "      h, k, l, a, fi, sig, key, flags, mark\n"
      "    if (ios < 0) exit\n"
      "    if (ios > 0) then\n"
      "      write (*, '(A)') 'unreadable'\n"
      "      exit\n"
      "    end if\n"
      "    write (*, '(I10)') nint(key)\n"
      "  end do\n"
      "end program rfine_keys\n";
  f.write("rfine_keys.f90", program);
  const std::string compile = "cd '" + f.dir() + "' && gfortran -o rfine_keys rfine_keys.f90 >/dev/null 2>&1";
  if (std::system(compile.c_str()) != 0) {
    std::printf("gfortran is not installed: the keys are not read with an F7.0 edit\n");
    return {};
  }
  std::FILE* p = popen(("cd '" + f.dir() + "' && ./rfine_keys").c_str(), "r");
  std::vector<long> keys;
  char buf[64];
  while (p && std::fgets(buf, sizeof buf, p)) {
    EXPECT_EQ(std::string(buf).find("unreadable"), std::string::npos);
    keys.push_back(std::atol(buf));
  }
  if (p) pclose(p);
  return keys;
}

const std::string OPEN_PART =
    "open \"Open Input Data File\" \"part.rfl\"\n"
    "press \"Input Data file Format\" \"OK\"\n"
    "browse \"alanine.par\"\n"
    "menu \"File/Open log file\"\n"
    "browse \"run.log\"\n";

// ISEQ 99994 to 100005: every key stands in its F7.0 field, the seven-digit
// ones without their point, and reads back as 10 x ISEQ + standard index by
// a plain number parser and by gfortran's F7.0 alike; no reflection is
// reported, and the log counts what the file holds.
TEST(IntegratedFileMends, SevenDigitKeysAreWrittenAndReadBack) {
  SessionFolder f;
  f.write("part.rfl", example_part(f, 12, 99994));
  const SessionResult r = f.run(OPEN_PART + RFINE_OUTPUT + AUTO + START + TO_THE_END + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::vector<int> std_index = standard_indices(f, 12);
  std::vector<long> expected;
  for (int n = 0; n < 12; ++n) expected.push_back(10L * (99994 + n) + std_index[static_cast<std::size_t>(n)]);

  const std::vector<std::string> lines = lines_of(f.read("run.int"));
  ASSERT_EQ(lines.size(), 12u) << f.read("run.int");
  std::vector<long> keys;
  for (const std::string& l : lines) {
    ASSERT_EQ(l.size(), 79u) << l;
    const std::string field = l.substr(61, 7);
    EXPECT_EQ(field.find('*'), std::string::npos) << l;
    char* end = nullptr;
    keys.push_back(std::strtol(field.c_str(), &end, 10));
    // The point stays where the digits leave room for it.
    EXPECT_EQ(std::string(end), keys.back() < 1000000 ? "." : "") << l;
    EXPECT_EQ(l.substr(68, 2), "  ") << l;
  }
  EXPECT_EQ(keys, expected);
  const std::vector<long> fortran = keys_read_by_gfortran(f, "run.int");
  if (!fortran.empty()) {
    EXPECT_EQ(fortran, expected);
  }

  EXPECT_EQ(occurrences(r.transcript, "Output format exceeded"), 0) << r.transcript;
  const std::string log = f.read("run.log");
  EXPECT_EQ(log.find("NOT WRITTEN"), std::string::npos) << log;
  EXPECT_EQ(summary_totals(log).back(), 12);
}

const std::string SHELX_OUTPUT =
    "menu \"File/Open output file\"\n"
    "open \"Open Output Data File\" \"run.hkl\" filter 2\n";
const std::string MANUAL = "menu \"Integrate/Manual profile fit\"\n";
const std::string ACCEPT = "press code 111\n";

// Three reflections whose intensities no Shelx field holds (their counts
// times 30000, which their I8 fields still hold; the fit of one of them may
// fail on such counts): one box at the end of the run for all of them, the
// log's count of them, and the file holds every other accepted fit. "Accept" of one of them in the manual fit:
// its own box.
TEST(IntegratedFileMends, ReflectionsNotWrittenAreReportedOncePerRunAndCountedInTheLog) {
  SessionFolder f;
  f.write("part.rfl", example_part(f, 40, 1, 3, 30000));
  const std::string NO_BACKGROUND_OR_ETA_LIMIT = "toggle widget 4 71 off\ntoggle widget 4 75 off\n";
  const std::string REPORTED =
      "expect box \"Kalvoro\" \"Output format exceeded, reflection    1 not written\"\n";
  const SessionResult r =
      f.run(OPEN_PART + SHELX_OUTPUT + AUTO + NO_BACKGROUND_OR_ETA_LIMIT + START + TO_THE_END + MANUAL +
            "set code 108 1\npress code 108\n" + ACCEPT + REPORTED + "press code 101\n" + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::string log = f.read("run.log");
  const std::vector<int> not_written =
      summary_counts(log, " REFLECTIONS NOT WRITTEN (A VALUE TOO WIDE FOR ITS FIELD)");
  ASSERT_EQ(not_written.size(), 1u) << log;
  EXPECT_GE(not_written[0], 2);
  EXPECT_LE(not_written[0], 3);
  // The run's one box, then the one of "Accept".
  std::vector<std::string> boxes;
  for (const std::string& l : lines_of(r.transcript))
    if (l.find("Output format exceeded") != std::string::npos) boxes.push_back(l);
  ASSERT_EQ(boxes.size(), 2u) << r.transcript;
  EXPECT_NE(boxes[0].find("\"Output format exceeded: " + std::to_string(not_written[0]) +
                          " reflections not written, the first 1\""),
            std::string::npos)
      << boxes[0];
  const std::vector<Hklf4> records = read_hklf4(f.read("run.hkl"));
  const int left_out = summary_counts(log, " REFLECTIONS LEFT OUT OF THE SHELX FILE").back();
  EXPECT_EQ(static_cast<int>(records.size()) + left_out + not_written[0], 40);
  for (const Hklf4& h : records) EXPECT_LT(h.i, 999999.0);
}

// "Accept" in the manual fit, into "Shelx hkl": "0 0 2" (ISEQ 154), which
// the eta limit rejects, is written with the intensity its fit refined, the
// same as the fit gives with the eta limit off (a second session); the next
// reflection, refitted from a width of 0 (a least-squares error), is not
// written, the box says why, and the reflection stays on screen.
TEST(IntegratedFileMends, AcceptWritesTheFitsOwnIntensityOrNothingWhenTheFitRefinedNothing) {
  SessionFolder f;
  const SessionResult r =
      f.run(OPEN + SHELX_OUTPUT + MANUAL + "set code 108 154\npress code 108\n" + ACCEPT +
            "expect value code 108 155\n"
            "set widget 4 22 0\npress code 104\n" +
            ACCEPT +
            "expect box \"Kalvoro\" \"Reflection 155 not written: its fit gave no intensity "
            "(a least-squares error)\"\n"
            "expect value code 108 155\n"
            "press code 101\n" +
            LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  // The reference, in the same folder: a file of its own.
  const SessionResult reference =
      f.run(OPEN +
            "menu \"File/Open output file\"\n"
            "open \"Open Output Data File\" \"reference.hkl\" filter 2\n" +
            MANUAL + "toggle widget 4 75 off\n" + "set code 108 154\npress code 108\n" + ACCEPT +
            "press code 101\n" + LEAVE);
  ASSERT_EQ(reference.status, 0) << reference.output << reference.transcript;

  const std::vector<Hklf4> written = read_hklf4(f.read("run.hkl"));
  const std::vector<Hklf4> accepted = read_hklf4(f.read("reference.hkl"));
  ASSERT_EQ(written.size(), 1u) << f.read("run.hkl");
  ASSERT_EQ(accepted.size(), 1u) << f.read("reference.hkl");
  EXPECT_EQ(written[0].h * 100 + written[0].k * 10 + written[0].l, 2);
  EXPECT_GT(accepted[0].i, 10.0 * accepted[0].sigma);
  EXPECT_NEAR(written[0].i, accepted[0].i, 0.01 * accepted[0].i);
  EXPECT_NEAR(written[0].sigma, accepted[0].sigma, 0.05 * accepted[0].sigma);
}

// A name typed without extension under each filter of "Open output file":
// "Rfine" makes it result.int with "Rfine" records, "Shelx" result.hkl with
// HKLF 4 records, "All Formats" the default result.int.
TEST(IntegratedFileMends, ANameWithoutExtensionTakesTheChosenFiltersExtension) {
  struct FilterCase {
    int filter;
    const char* file;
    const char* format;
    std::size_t record_length;  // Shelx with the direction cosines of the header's matrix
  };
  const FilterCase cases[] = {
      {1, "result.int", "Rfine", 79}, {2, "result.hkl", "Shelx", 80}, {3, "result.int", "Rfine", 79}};
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.filter);
    SessionFolder f;
    const std::string open =
        "menu \"File/Open output file\"\n"
        "open \"Open Output Data File\" \"result\" filter " +
        std::to_string(c.filter) + "\n";
    const std::string shown = "expect text widget 1 45 \"" + std::string(c.format) + "\"\n";
    const SessionResult r =
        f.run(OPEN + open + shown + AUTO + START + ticks(3) + STOP + "press code 101\n" + LEAVE);
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    EXPECT_FALSE(f.exists(c.filter == 2 ? "result.int" : "result.hkl"));
    const std::vector<std::string> lines = lines_of(f.read(c.file));
    ASSERT_EQ(lines.size(), 4u) << f.read(c.file);
    for (const std::string& l : lines) EXPECT_EQ(l.size(), c.record_length) << l;
    if (c.filter == 2) {
      EXPECT_EQ(read_hklf4(f.read(c.file)).size(), 4u);
    } else {
      EXPECT_EQ(read_rfine(f.read(c.file)).size(), 4u);
    }
  }
}

// "Rfine extended" chosen while the open file's records fix its layout is
// the format of the next file opened: its dialogue preselects "Rfine", the
// .int file it opens is "Rfine extended", the defaults file keeps 2, and so
// the .int file of the next session is "Rfine extended" too.
TEST(IntegratedFileMends, RfineExtendedIsKeptForTheNextFileOpened) {
  SessionFolder f;
  const std::string RUN_A_LITTLE = AUTO + START + ticks(1) + STOP + "press code 101\n";
  const SessionResult r = f.run(OPEN + RFINE_OUTPUT + RUN_A_LITTLE +
                                "menu \"Parameters/Output format\"\n"
                                "toggle \"Output Format\" \"Rfine extended\" on\n"
                                "press \"Output Format\" \"Save + Exit\"\n"
                                "expect box \"Kalvoro\" \"Output file already open: the new format applies "
                                "to the next file opened\"\n"
                                "menu \"File/Open output file\"\n"
                                "expect dialogue \"Open Output Data File\" filter 1\n"
                                "open \"Open Output Data File\" \"next\"\n"
                                "expect hidden \"Output Format\"\n"
                                "expect text widget 1 45 \"Rfine\"\n" +
                                RUN_A_LITTLE + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_NE(f.read(DEFAULTS_FILE).find("FORMATS:     1    2"), std::string::npos) << f.read(DEFAULTS_FILE);
  const SessionResult again = f.run(OPEN +
                                    "menu \"File/Open output file\"\n"
                                    "open \"Open Output Data File\" \"third.int\"\n" +
                                    RUN_A_LITTLE + LEAVE);
  ASSERT_EQ(again.status, 0) << again.output << again.transcript;
  for (const char* file : {"next.int", "third.int"}) {
    SCOPED_TRACE(file);
    const std::vector<std::string> lines = lines_of(f.read(file));
    ASSERT_EQ(lines.size(), 8u) << f.read(file);
    expect_rfine_extended_groups(lines);
  }
  EXPECT_EQ(lines_of(f.read("run.int")).size(), 2u);  // the first file keeps its plain records
}

}  // namespace
}  // namespace kalvoro::testing
