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
      char iseq[8];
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
    if (!l.empty() && l[0] == 'R' && static_cast<int>(out.size()) < n) out.push_back(std::atoi(l.substr(93, 4).c_str()));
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
  f.write("rfine_keys.f90",
          "program rfine_keys\n"
          "  implicit none\n"
          "  integer :: h, k, l, mark, ios\n"
          "  real :: a(4), fi, sig, key\n"
          "  character :: flags(6)\n"
          "  open (10, file='" + file + "', status='old')\n"
          "  do\n"
          "    read (10, '(3I3,4F8.3,1X,F11.0,1X,F7.0,F7.0,2X,6A1,I3)', iostat=ios) h, k, l, a, fi, sig, key, flags, mark\n"
          "    if (ios < 0) exit\n"
          "    if (ios > 0) then\n"
          "      write (*, '(A)') 'unreadable'\n"
          "      exit\n"
          "    end if\n"
          "    write (*, '(I10)') nint(key)\n"
          "  end do\n"
          "end program rfine_keys\n");
  if (std::system(("cd '" + f.dir() + "' && gfortran -o rfine_keys rfine_keys.f90 >/dev/null 2>&1").c_str()) != 0) {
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

// Three reflections whose intensities no Shelx field holds (their counts
// times 50000; the fit of one of them may fail on such counts): one box at
// the end of the run for all of them, the log's count of them, and the file
// holds every other accepted fit. "Accept" of one of them in the manual fit:
// its own box.
TEST(IntegratedFileMends, ReflectionsNotWrittenAreReportedOncePerRunAndCountedInTheLog) {
  SessionFolder f;
  f.write("part.rfl", example_part(f, 40, 1, 3, 50000));
  const SessionResult r = f.run(OPEN_PART +
                                "menu \"File/Open output file\"\n"
                                "open \"Open Output Data File\" \"run.hkl\" filter 2\n" +
                                AUTO + "toggle widget 4 71 off\ntoggle widget 4 75 off\n" +  // no background or eta limit
                                START + TO_THE_END +
                                "menu \"Integrate/Manual profile fit\"\n"
                                "set code 108 1\npress code 108\n"
                                "press code 111\n"
                                "expect box \"Kalvoro\" \"Output format exceeded, reflection    1 not written\"\n"
                                "press code 101\n" +
                                LEAVE);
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
  EXPECT_EQ(static_cast<int>(records.size()) + summary_counts(log, " REFLECTIONS LEFT OUT OF THE SHELX FILE").back() +
                not_written[0],
            40);
  for (const Hklf4& h : records) EXPECT_LT(h.i, 999999.0);
}

}  // namespace
}  // namespace kalvoro::testing
