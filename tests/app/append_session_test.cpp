// Appending to an integrated data file, on the real executable from session
// scripts, every file read back by readers of the test's own: new records go
// before the HKLF 4 end record, which stays last through runs, replacements,
// a full disk and kills; a large file chosen for appending is refused fast in
// little memory; a file of another format's records offers that format; and
// the "Rfine extended" values too wide for F9.4 read back by gfortran's F9.4.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fit_orders.h"
#include "record_layouts.h"
#include "store_sessions.h"

namespace kalvoro::testing {
namespace {

const std::string END_RECORD = "   0   0   0    0.00    0.00   0";
// The end record and a blank line after it: what must end the file.
const std::string TAIL = END_RECORD + "\n\n";

const std::string ASK_APPEND = "answer no\n";  // "Overwrite (YES) or Append (No)"

// HKLF 4 records that are none of the example's (h from 31 up).
std::string foreign_hklf4(int count) {
  std::string out;
  char line[64];
  for (int n = 1; n <= count; ++n) {
    std::snprintf(line, sizeof line, "%4d%4d%4d%8.2f%8.2f%4d\n", 31 + n % 50, -(n % 7), n % 11, 10.0 + n % 97,
                  1.0 + n % 5, 1);
    out += line;
  }
  return out;
}

// The records an HKLF 4 reader takes from the text, as SHELX reads them:
// (3I4, 2F8.2, I4) line by line up to the first record whose indices are
// all zero (a blank line reads so too), or the end of the text.
std::vector<std::string> read_as_hklf4_reader(const std::string& text) {
  std::vector<std::string> out;
  bool ends_ok = false;
  for (const std::string& l : lines_ending_in(text, "\n", &ends_ok)) {
    const std::string padded = l + std::string(12, ' ');
    const int h = std::atoi(padded.substr(0, 4).c_str()), k = std::atoi(padded.substr(4, 4).c_str()),
              m = std::atoi(padded.substr(8, 4).c_str());
    if (h == 0 && k == 0 && m == 0) break;
    out.push_back(l);
  }
  return out;
}

// What stands between the old text and the tail: whole HKLF 4 records, each
// ending in its line feed. Fails the test when the file does not start with
// old or end with the tail.
std::vector<std::string> between(const std::string& now, const std::string& old, const std::string& tail) {
  if (now.size() < old.size() + tail.size()) {
    ADD_FAILURE() << "the file lost what it held: " << now.size() << " bytes";
    return {};
  }
  EXPECT_EQ(now.compare(0, old.size(), old), 0) << "the old records were changed";
  EXPECT_EQ(now.compare(now.size() - tail.size(), tail.size(), tail), 0)
      << "the file does not end with its end record: '" << now.substr(now.size() - std::min<std::size_t>(200, now.size()))
      << "'";
  bool ends_ok = false;
  const std::vector<std::string> lines =
      lines_ending_in(now.substr(old.size(), now.size() - old.size() - tail.size()), "\n", &ends_ok);
  EXPECT_TRUE(ends_ok) << "a record cut short";
  for (const std::string& l : lines) EXPECT_TRUE(whole_hklf4(l)) << "not a whole record: '" << l << "'";
  return lines;
}

// An HKLF 4 file ending with the end record and a blank line, appended to
// by a part of a run without a matrix (32 columns), then, after "Calc UB",
// by a run over the whole data set, stopped now and then: each "Stop" writes
// the records it replaced, 80 columns now (the file written anew, longer),
// and the run goes on appending the records of reflections not reached
// before. The new records stand before the end record, which stays last,
// and are those a new file gets from the same session; an HKLF 4 reader
// reads them all.
TEST(Append, RecordsGoBeforeTheEndRecordWhichStaysLastThroughReplacements) {
  const std::string old = foreign_hklf4(3);
  std::string session = AUTO + START + ticks(100) + STOP + "press \"KALVORO V3.5\" \"Exit\"\n" +
                        PREPROCESS_AND_CALC_UB + AUTO + FROM_THE_FIRST + START;
  for (int n = 0; n < 6; ++n) session += ticks(40) + STOP + START;
  session += TO_THE_END + LEAVE;
  SessionFolder fresh;
  example_without_ub(fresh);
  const SessionResult one = fresh.run(open_noub_into("new.hkl") + session);
  ASSERT_EQ(one.status, 0) << one.output << one.transcript;
  const std::string records = fresh.read("new.hkl");
  ASSERT_GT(lines_of(records).size(), 300u);

  SessionFolder f;
  example_without_ub(f);
  f.write("old.hkl", old + TAIL);
  const SessionResult r = f.run(open_noub_into("old.hkl") + ASK_APPEND + session);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::string now = f.read("old.hkl");
  const std::vector<std::string> added = between(now, old, TAIL);
  EXPECT_EQ(now, old + records + TAIL);
  for (const std::string& l : added) EXPECT_EQ(l.size(), 80u) << l;
  EXPECT_EQ(read_as_hklf4_reader(now).size(), lines_of(old).size() + added.size());
}

// The same with CR LF line ends, an end record of indices alone and no line
// end after it: the records take the file's line ends and the end record
// keeps its form, last.
TEST(Append, AnEndRecordOfIndicesAloneWithoutLineEndStaysLast) {
  SessionFolder f;
  std::string old;
  for (const std::string& l : lines_of(foreign_hklf4(2))) old += l + "\r\n";
  const std::string tail = "   0   0   0";
  f.write("old.hkl", old + tail);
  const SessionResult r = f.run(OPEN + "menu \"File/Open output file\"\n"
                                       "open \"Open Output Data File\" \"old.hkl\" filter 2\n" +
                                ASK_APPEND + AUTO + START + ticks(30) + STOP + "press \"KALVORO V3.5\" \"Exit\"\n" +
                                LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::string now = f.read("old.hkl");
  ASSERT_GT(now.size(), old.size() + tail.size());
  EXPECT_EQ(now.compare(0, old.size(), old), 0);
  EXPECT_EQ(now.substr(now.size() - tail.size()), tail);
  bool ends_ok = false;
  const std::vector<std::string> added =
      lines_ending_in(now.substr(old.size(), now.size() - old.size() - tail.size()), "\r\n", &ends_ok);
  EXPECT_TRUE(ends_ok);
  EXPECT_GT(added.size(), 10u);
  for (const std::string& l : added) EXPECT_TRUE(whole_hklf4(l)) << l;
}

// Appending on a file system that fills up in the middle of the run: the
// program ends on the write error, and the file holds its old records, the
// records written before the disk was full, each whole, and the end record
// last. Tried at several fillings, so that the disk fills at different
// places of a record.
TEST(Append, AFullDiskLeavesTheEndRecordLastAndEveryRecordWhole) {
  const std::string old = foreign_hklf4(40);
  int ended_on_the_error = 0;
  for (const int filler : {52, 54, 56}) {
    SCOPED_TRACE("filler " + std::to_string(filler) + " KiB");
    SessionFolder f;
    example_without_ub(f);
    f.write("old.hkl", old + TAIL);
    const std::string script = open_noub_into("disk/old.hkl") + ASK_APPEND + WHOLE_RUN + LEAVE;
    const int status = run_on_small_disk(f, script, 64, filler, "cp old.hkl disk/old.hkl");
    if (status < 0) GTEST_SKIP() << "no small file system can be mounted here (needs unshare and tmpfs)";
    const std::string transcript = f.read("transcript.txt");
    if (transcript.find("end 1 \"ERROR WRITING INTEGRATED DATA FILE\"") != std::string::npos) ++ended_on_the_error;
    between(f.read("after/old.hkl"), old, TAIL);
    EXPECT_FALSE(std::system(("ls -A '" + f.path("after") + "' | grep -q kalvoro-").c_str()) == 0);
  }
  EXPECT_GT(ended_on_the_error, 0) << "the disk never filled: the test tells nothing";
}

// Killed (SIGKILL) at random moments of sessions that append to a large
// HKLF 4 file ending with its end record and rewrite it again and again
// (every "Stop" of the second run writes the replaced records): the file
// holds what it held before, byte for byte, then whole records, then the end
// record, last.
TEST(Append, AProgramKilledWhileItAppendsOrRewritesLeavesTheEndRecordLast) {
  SessionFolder f;
  const std::string old = foreign_hklf4(20000);
  std::string script = OPEN + "menu \"File/Open output file\"\nopen \"Open Output Data File\" \"old.hkl\" filter 2\n" +
                       ASK_APPEND + WHOLE_RUN + AUTO + FROM_THE_FIRST;
  for (int n = 0; n < 30; ++n) script += START + ticks(9) + STOP;
  script += START + TO_THE_END + LEAVE;
  f.write("session.script", script);
  auto play = [&](int kill_after_ms) {
    f.write("old.hkl", old + TAIL);
    return play_killed(f, kill_after_ms);
  };
  const auto whole = play(-1);
  ASSERT_TRUE(WIFEXITED(whole.first) && WEXITSTATUS(whole.first) == 0) << whole.first;
  const std::size_t all = between(f.read("old.hkl"), old, TAIL).size();
  EXPECT_GT(all, 300u);
  std::srand(47);
  int killed = 0;
  for (int k = 0; k < 10; ++k) {
    const int at = static_cast<int>(std::rand() % (whole.second + 1));
    const auto run = play(at);
    if (!WIFSIGNALED(run.first)) continue;  // the run ended first
    ++killed;
    SCOPED_TRACE("killed after " + std::to_string(at) + " ms");
    EXPECT_LE(between(f.read("old.hkl"), old, TAIL).size(), all);
    std::system(("rm -f '" + f.dir() + "'.old.hkl.kalvoro-*").c_str());
  }
  EXPECT_GT(killed, 0);
}

// Runs the program on the folder's session script with its own process, and
// returns its exit status, wall time (s) and peak resident memory (KiB).
struct Measured {
  int status = -1;
  double seconds = 0;
  long max_rss_k = 0;
};

Measured run_measured(const SessionFolder& f, const std::string& script) {
  f.write("session.script", script);
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = start_program(f, "output.txt", true);
  Measured m;
  int st = 0;
  struct rusage ru {};
  if (wait4(pid, &st, 0, &ru) != pid) return m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  m.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  m.max_rss_k = ru.ru_maxrss;
  return m;
}

// A file with a line far longer than any record chosen for appending: a
// 300 MB file of one line (sparse), and one of records whose last line
// takes 200 MB. Each is refused at once, in the memory the program needs
// without it, and left as it was.
TEST(Append, ALargeFileOfALongLineIsRefusedFastInLittleMemory) {
  SessionFolder f;
  const std::string refused =
      "expect box \"Kalvoro\" \"The file holds records of no output format: nothing can be appended to it. "
      "Overwrite it or choose another file\"\n";
  const std::string start = OPEN + "menu \"File/Open output file\"\n";
  // The program's memory on a small file of the same kind.
  f.write("small.int", std::string(100, 'x') + "\n");
  const Measured small = run_measured(
      f, start + "open \"Open Output Data File\" \"small.int\" filter 1\n" + ASK_APPEND + refused +
             "open \"Open Output Data File\" cancel\n" + LEAVE);
  ASSERT_EQ(small.status, 0) << f.read("transcript.txt");

  f.write("records.hkl", foreign_hklf4(30000));
  const std::int64_t records = static_cast<std::int64_t>(f.read("records.hkl").size());
  const struct {
    const char* name;
    const char* filter;
    std::int64_t size;
  } large[] = {{"one_line.int", "1", 300LL << 20}, {"records.hkl", "2", records + (200LL << 20)}};
  f.write("one_line.int", "");
  for (const auto& file : large) {
    SCOPED_TRACE(file.name);
    ASSERT_EQ(::truncate(f.path(file.name).c_str(), file.size), 0);  // the rest of the file's bytes are zero
    const Measured m = run_measured(
        f, start + "open \"Open Output Data File\" \"" + file.name + "\" filter " + file.filter + "\n" +
               ASK_APPEND + refused +
               "open \"Open Output Data File\" cancel\n" + LEAVE);
    ASSERT_EQ(m.status, 0) << f.read("output.txt") << f.read("transcript.txt");
    std::printf("%s: refused in %.2f s, peak memory %ld KiB (%ld KiB on a small file)\n", file.name, m.seconds,
                m.max_rss_k, small.max_rss_k);
    EXPECT_LT(m.seconds, 4.0);
    EXPECT_LT(m.max_rss_k, small.max_rss_k + 16 * 1024) << "the file's line was held";
    struct stat st {};
    ASSERT_EQ(::stat(f.path(file.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, file.size);
  }
  EXPECT_EQ(f.read("records.hkl").compare(0, static_cast<std::size_t>(records), foreign_hklf4(30000)), 0);
}

// A file of one format's records chosen for appending while another format
// is chosen (by the name, the filter or "Output format"): a question offers
// the file's own format. "No" leaves the file as it was and the dialogue
// comes again; "Yes" appends records of the file's format, whatever chose
// the other one: a ".int" name asks for no format, so without the offer
// "Rfine extended" records could not be appended to a ".int" file while
// "Rfine" was wanted, nor "Shelx hkl" records at all.
struct OfferCase {
  const char* name;
  std::string file;
  std::string filter;
  std::string before;      // items before the output file is chosen
  std::string holds;       // the format the file holds
  std::string chosen;      // the format the name and filter chose
  std::string text;        // what the file holds
};

std::string rfine_records(int count, int mark) {
  std::string out;
  char line[96];
  for (int n = 1; n <= count; ++n) {
    std::snprintf(line, sizeof line, "%3d%3d%3d%8.3f%8.3f%8.3f%8.3f %11.7f %7.5f%6d.  %-6s%3d\n", n % 7, -(n % 5),
                  n % 11, 20.0 + n % 30, 0.012, -170.0, 30.0, 43.5920639 + n % 13, 1.81634, 500000 + n, "NF1", mark);
    out += line;
    if (mark == 3)
      out += "FACTORS       0.9000    1.1000    1.0000    0.0200\n"
             "PARAMETERS   10.0000    0.2000  100.0000    0.0100    0.5000    0.5000\n"
             "SIGMAS        1.0000    0.0100    5.0000    0.0010    0.0500    0.0500    6.2500\n";
  }
  return out;
}

TEST(Append, AFileOfAnotherFormatsRecordsOffersItsFormat) {
  const std::string EXTENDED_WANTED =
      "menu \"Parameters/Output format\"\n"
      "toggle \"Output Format\" \"Rfine extended\" on\n"
      "press \"Output Format\" \"Save + Exit\"\n";
  const OfferCase cases[] = {
      {"Rfine extended records in a .int file, Rfine wanted", "old.int", "1", "", "Rfine extended", "Rfine",
       rfine_records(3, 3)},
      {"Rfine records in a .int file, Rfine extended wanted", "old.int", "1", EXTENDED_WANTED, "Rfine",
       "Rfine extended", rfine_records(3, 0)},
      {"Shelx records in a .int file", "old.int", "3", "", "Shelx hkl", "Rfine", foreign_hklf4(3)},
      {"Rfine records in a .hkl file", "old.hkl", "2", "", "Rfine", "Shelx hkl", rfine_records(3, 0)},
  };
  for (const OfferCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string offer = "expect box \"Open output file\" \"The file holds " + c.holds + " records: " +
                              c.chosen + " records cannot be appended to it. Append " + c.holds +
                              " records to it (Yes), or choose again (No)\"\n";
    const std::string choose = "menu \"File/Open output file\"\nopen \"Open Output Data File\" \"" + c.file +
                               "\" filter " + c.filter + "\n" + ASK_APPEND;
    SessionFolder f;
    f.write(c.file, c.text);
    // "No": the dialogue again, the file as it was.
    SessionResult r = f.run(OPEN + c.before + choose + "answer no\n" + offer +
                            "open \"Open Output Data File\" cancel\n" + LEAVE);
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    EXPECT_EQ(f.read(c.file), c.text);
    // "Yes": records of the file's format after its own.
    r = f.run(OPEN + c.before + choose + "answer yes\n" + offer + "expect text widget 1 45 \"" +
              (c.holds == "Shelx hkl" ? "Shelx" : "Rfine") + "\"\n" + AUTO + START + ticks(20) + STOP +
              "press \"KALVORO V3.5\" \"Exit\"\n" + LEAVE);
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    const std::string now = f.read(c.file);
    ASSERT_EQ(now.compare(0, c.text.size(), c.text), 0);
    bool ends_ok = false;
    const std::vector<std::string> added = lines_ending_in(now.substr(c.text.size()), "\n", &ends_ok);
    EXPECT_TRUE(ends_ok);
    ASSERT_GT(added.size(), 4u);
    if (c.holds == "Shelx hkl") {
      for (const std::string& l : added) EXPECT_TRUE(whole_hklf4(l)) << l;
    } else if (c.holds == "Rfine") {
      for (const std::string& l : added) EXPECT_EQ(l.size() == 79 ? l.substr(76) : l, "  0") << l;
    } else {
      expect_rfine_extended_groups(added);
    }
  }
}

// "Rfine extended" of the example: the fits rejected for their eta carry
// values too wide for F9.4 with four decimals (eta in the thousands, chi2 and
// the esd of eta in the hundred thousands). Each is written with fewer
// decimals, never as asterisks, and gfortran's F9.4 read of every FACTORS,
// PARAMETERS and SIGMAS record gives the value written.
TEST(Append, RfineExtendedValuesTooWideForFourDecimalsReadBackWithFortransF94) {
  SessionFolder f;
  const SessionResult r = f.run(OPEN +
                                "menu \"File/Open output file\"\n"
                                "open \"Open Output Data File\" \"run.out\" filter 3\n"
                                "toggle \"Output Format\" \"Rfine extended\" on\n"
                                "press \"Output Format\" \"Save + Exit\"\n" +
                                WHOLE_RUN + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_EQ(r.transcript.find("Output format exceeded"), std::string::npos) << r.transcript;
  const std::string text = f.read("run.out");
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 4u * EXAMPLE);
  expect_rfine_extended_groups(lines);
  EXPECT_EQ(text.find('*'), std::string::npos);
  // The values as written, by the columns of the records: 10 columns each from column 11.
  std::vector<double> written;
  int fewer = 0;
  for (const std::string& l : lines) {
    if (l.size() == 79) continue;
    for (std::size_t at = 10; at + 10 <= l.size(); at += 10) {
      const std::string field = l.substr(at, 10);
      EXPECT_EQ(field[0], ' ') << l;
      written.push_back(std::strtod(field.c_str(), nullptr));
      const std::size_t point = field.find('.');
      ASSERT_NE(point, std::string::npos) << l;
      fewer += field.size() - point - 1 < 4;
    }
  }
  EXPECT_GT(fewer, 3) << "no value too wide for four decimals: the test tells nothing";

  const std::string program =
      "program extended\n"
      "  implicit none\n"
      "  character(len=128) :: line\n"
      "  double precision :: v(7)\n"
      "  integer :: n, k, ios\n"
      "  open (10, file='run.out', status='old')\n"
      "  do\n"
      "    read (10, '(A)', iostat=ios) line\n"
      "    if (ios /= 0) exit\n"
      "    n = 0\n"
      "    if (line(1:10) == 'FACTORS   ') n = 4\n"
      "    if (line(1:10) == 'PARAMETERS') n = 6\n"
      "    if (line(1:10) == 'SIGMAS    ') n = 7\n"
      "    if (n == 0) cycle\n"
      "    read (line, '(10X,7(1X,F9.4))', iostat=ios) (v(k), k = 1, n)\n"
      "    if (ios /= 0) then\n"
      "      write (*, '(A)') 'unreadable'\n"
      "      cycle\n"
      "    end if\n"
      "    do k = 1, n\n"
      "      write (*, '(ES25.16)') v(k)\n"
      "    end do\n"
      "  end do\n"
      "end program extended\n";
  f.write("extended.f90", program);
  if (std::system(("cd '" + f.dir() + "' && gfortran -o extended extended.f90 >/dev/null 2>&1").c_str()) != 0) {
    std::printf("gfortran is not installed: the records are not read with an F9.4 edit\n");
    return;
  }
  std::FILE* p = popen(("cd '" + f.dir() + "' && ./extended").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<double> read;
  char buf[64];
  while (std::fgets(buf, sizeof buf, p)) {
    EXPECT_EQ(std::string(buf).find("unreadable"), std::string::npos);
    read.push_back(std::strtod(buf, nullptr));
  }
  pclose(p);
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t n = 0; n < read.size(); ++n)
    EXPECT_NEAR(read[n], written[n], 1e-9 * std::max(1.0, std::fabs(written[n]))) << n;
}

}  // namespace
}  // namespace kalvoro::testing
