// How the real executable keeps the integrated data file: two data sets into
// one open file, a second run on a nearly full file system, a program killed
// while it rewrites the file, a link and the file's permissions, and records
// appended to files the program did not write. Every file is read back by the
// column reader of record_layouts.h.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fit_orders.h"
#include "record_layouts.h"
#include "store_sessions.h"

namespace kalvoro::testing {
namespace {

std::string open_data(const std::string& name) {
  return "menu \"File/Open data file\"\n"
         "open \"Open Input Data File\" \"" + name + "\"\n"
         "press \"Input Data file Format\" \"OK\"\n"
         "browse \"alanine.par\"\n"
         "expect box \"KALVORO\" \"Data File read in successfully\"\n";
}

// The "Rfine" keys of the text, each line a whole record ending in eol.
std::vector<long> rfine_keys(const std::string& text, const std::string& eol = "\n") {
  bool ends_ok = false;
  std::vector<long> keys;
  for (const std::string& l : lines_ending_in(text, eol, &ends_ok)) {
    const long key = rfine_key(l);
    EXPECT_GE(key, 0) << "not a whole Rfine record: '" << l << "'";
    keys.push_back(key);
  }
  EXPECT_TRUE(ends_ok) << "a line without its line end";
  return keys;
}

std::vector<std::string> file_lines(const std::string& text) {
  bool ends_ok = false;
  return lines_ending_in(text, "\n", &ends_ok);
}

// The Shelx file's lines: whole HKLF 4 records, each ending in a line feed,
// a run of them first_width wide, then the rest then_width wide. Returns how
// many the first run holds.
std::size_t shelx_runs(const std::string& text, std::size_t first_width, std::size_t then_width) {
  bool ends_ok = false;
  const std::vector<std::string> lines = lines_ending_in(text, "\n", &ends_ok);
  EXPECT_TRUE(ends_ok);
  std::size_t first = 0;
  while (first < lines.size() && lines[first].size() == first_width) ++first;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    EXPECT_TRUE(whole_hklf4(lines[n])) << "'" << lines[n] << "'";
    if (n >= first) {
      EXPECT_EQ(lines[n].size(), then_width) << n;
    }
  }
  return first;
}

// A data set is told from another by the bytes of its data file, not by the
// file's name or identity: another data set (the example's counts doubled)
// keeps its records beside the first one's, and a byte-identical copy under
// another name is the same data set, whose records it replaces.
TEST(IntegratedStore, TwoDataFilesKeepTheirRecordsAndTheSameFileReopenedReplacesItsOwn) {
  SessionFolder single;
  const SessionResult one = single.run(OPEN + RFINE_OUTPUT + WHOLE_RUN + LEAVE);
  ASSERT_EQ(one.status, 0) << one.output << one.transcript;
  const std::string alone = single.read("run.int");
  ASSERT_EQ(rfine_keys(alone).size(), std::size_t(EXAMPLE));

  std::string doubled;
  for (const std::string& l : file_lines(single.read("alanine.rfl"))) {
    if (l.rfind("S", 0) != 0) {
      doubled += l + "\n";
      continue;
    }
    doubled += "S";
    for (std::size_t at = 1; at + 8 <= l.size(); at += 8) {
      char field[16];
      std::snprintf(field, sizeof field, "%8ld", 2 * std::atol(l.substr(at, 8).c_str()));
      doubled += field;
    }
    doubled += "\n";
  }
  SessionFolder f;
  f.write("second.rfl", doubled);
  f.copy_example("alanine.rfl", "copy.rfl");
  const std::string two_sets = OPEN + RFINE_OUTPUT + WHOLE_RUN + open_data("second.rfl") + WHOLE_RUN;
  SessionResult r = f.run(two_sets + open_data("copy.rfl") + WHOLE_RUN + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::string both = f.read("run.int");
  const std::vector<long> both_keys = rfine_keys(both);
  ASSERT_EQ(both_keys.size(), 2u * EXAMPLE);
  EXPECT_EQ(both.substr(0, alone.size()), alone) << "the first data set's records, then the second's";
  EXPECT_NE(both.substr(alone.size()), alone) << "the second data set's records are its own fits";
  for (int n = 0; n < EXAMPLE; ++n)
    EXPECT_EQ(both_keys[static_cast<std::size_t>(n)], both_keys[static_cast<std::size_t>(EXAMPLE + n)]) << n;

  // The first data file opened again, now with an orientation matrix: its
  // records are replaced where they stand, the second's stay as they were.
  std::remove(f.path("run.int").c_str());
  r = f.run(two_sets + open_data("alanine.rfl") + PREPROCESS_AND_CALC_UB + AUTO + FROM_THE_FIRST + START +
            TO_THE_END + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::string again = f.read("run.int");
  const std::vector<long> keys = rfine_keys(again);
  ASSERT_EQ(keys.size(), 2u * EXAMPLE);
  const std::vector<std::string> lines = file_lines(again), before = file_lines(alone), second = file_lines(both);
  int changed = 0;
  for (int n = 0; n < EXAMPLE; ++n) {
    EXPECT_EQ(keys[static_cast<std::size_t>(n)], rfine_key(before[static_cast<std::size_t>(n)])) << n;
    changed += lines[static_cast<std::size_t>(n)] != before[static_cast<std::size_t>(n)];
    EXPECT_EQ(lines[static_cast<std::size_t>(EXAMPLE + n)], second[static_cast<std::size_t>(EXAMPLE + n)]) << n;
  }
  EXPECT_GT(changed, 0) << "the refit with the matrix changed no record of the first data set";
}

// The second run after "Calc UB" lengthens every Shelx record (32 columns
// without a matrix, 80 with one): on a file system with room for the first
// run and not for the second, the program ends on the write error and the
// file holds the first run's records, each whole. The box and the log say
// which file, the system's reason, how many records it holds and how many
// results were not written.
TEST(IntegratedStore, AFullDiskLeavesEveryRecordWhole) {
  SessionFolder f;
  example_without_ub(f);
  const std::string script = open_noub_into("disk/run.hkl") +
                             // The output file's folder is the current one now: the log beside the full disk.
                             "menu \"File/Open log file\"\nbrowse \"../run.log\"\n" +
                             WHOLE_RUN + PREPROCESS_AND_CALC_UB + AUTO + FROM_THE_FIRST + START + TO_THE_END + LEAVE;
  // 64 KiB with 40 filled: the first run's 12 KiB fit, the second's 28 do not.
  const int status = run_on_small_disk(f, script, 64, 40);
  if (status < 0) GTEST_SKIP() << "no small file system can be mounted here (needs unshare and tmpfs)";
  // The end comes inside the run's ticks, which the script then misses (3).
  const std::string transcript = f.read("transcript.txt");
  EXPECT_EQ(status, 3) << f.read("output.txt") << transcript;
  EXPECT_NE(transcript.find("end 1 \"ERROR WRITING INTEGRATED DATA FILE\""), std::string::npos) << transcript;
  // The first run's records, each whole, then what the second added (a fit
  // rejected before, accepted now) before the disk was full.
  const std::string after = f.read("after/run.hkl");
  EXPECT_GT(shelx_runs(after, 32, 80), 300u);
  const std::size_t records = file_lines(after).size();
  const std::string why = "Error writing the integrated data file " + f.path("disk/run.hkl") +
                          ": No space left on device. It holds " + std::to_string(records) + " records, each whole; ";
  const std::string shown = "error \"Kalvoro\" \"" + why;
  const std::size_t box = transcript.find(shown);
  ASSERT_NE(box, std::string::npos) << why << "\n" << transcript;
  const int lost = std::atoi(transcript.substr(box + shown.size()).c_str());
  EXPECT_GT(lost, 0) << transcript.substr(box);
  EXPECT_NE(transcript.find(std::to_string(lost) + " results were not written.\"", box), std::string::npos);
  const std::string log = f.read("run.log");
  EXPECT_NE(log.find("\n ERROR WRITING INTEGRATED DATA FILE " + f.path("disk/run.hkl") + ": No space left on device"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\n IT HOLDS " + std::to_string(records) + " RECORDS, EACH WHOLE; " + std::to_string(lost) +
                     " RESULTS WERE NOT WRITTEN"),
            std::string::npos)
      << log;
  // Nothing of the failed rewrite is left beside the file.
  EXPECT_FALSE(std::system(("ls -A '" + f.path("after") + "' | grep -q kalvoro-").c_str()) == 0);
}

// The program's end in the middle of a second run writes the replacements it
// holds: the records refitted with the matrix, the rest as the first run wrote them.
TEST(IntegratedStore, TheProgramsEndWritesTheReplacementsItHolds) {
  SessionFolder f;
  example_without_ub(f);
  const SessionResult r = f.run(open_noub_into("run.hkl") + WHOLE_RUN + PREPROCESS_AND_CALC_UB + AUTO +
                                FROM_THE_FIRST + START + ticks(40) + "end\n");
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::string text = f.read("run.hkl");
  const std::size_t refitted = shelx_runs(text, 80, 32);
  EXPECT_GT(refitted, 30u);
  EXPECT_GT(lines_of(text).size(), refitted + 300);
}

// A file of Rfine records with no record of the example, count lines long.
std::string foreign_rfine(int count) {
  std::string out;
  char line[96];
  for (int n = 1; n <= count; ++n) {
    std::snprintf(line, sizeof line, "%3d%3d%3d%8.3f%8.3f%8.3f%8.3f %11.7f %7.5f%6d.  %-6s%3d\n", n % 7, -(n % 5),
                  n % 11, 20.0 + n % 30, 0.012, -170.0, 30.0, 43.5920639 + n % 13, 1.81634, 500000 + n, "NF1", 0);
    out += line;
  }
  return out;
}

// Killed (SIGKILL) at random moments of sessions that rewrite a large file
// again and again (every "Stop" writes the replaced records), the file holds
// what was there before, byte for byte, and after it whole records, each
// measurement once.
TEST(IntegratedStore, AProgramKilledWhileItRewritesTheFileLeavesEveryRecordWhole) {
  SessionFolder f;
  const std::string old = foreign_rfine(20000);
  std::string script = OPEN + RFINE_OUTPUT + "answer no\n" + WHOLE_RUN + AUTO + FROM_THE_FIRST;
  for (int n = 0; n < 40; ++n) script += START + ticks(9) + STOP;
  script += START + TO_THE_END + LEAVE;
  f.write("session.script", script);
  auto play = [&](int kill_after_ms) {
    f.write("run.int", old);
    return play_killed(f, kill_after_ms);
  };
  auto check = [&](const std::string& when) -> std::size_t {
    SCOPED_TRACE(when);
    const std::string now = f.read("run.int");
    if (now.size() < old.size()) {
      ADD_FAILURE() << "the file lost records it held";
      return 0;
    }
    EXPECT_EQ(now.compare(0, old.size(), old), 0) << "records that stood in the file were changed";
    const std::vector<long> keys = rfine_keys(now.substr(old.size()));
    EXPECT_LE(keys.size(), std::size_t(EXAMPLE));
    EXPECT_EQ(std::set<long>(keys.begin(), keys.end()).size(), keys.size()) << "a measurement held twice";
    return keys.size();
  };
  const auto whole = play(-1);
  ASSERT_TRUE(WIFEXITED(whole.first) && WEXITSTATUS(whole.first) == 0) << whole.first;
  EXPECT_EQ(check("not killed"), std::size_t(EXAMPLE));
  // Kill moments spread over the second run, where the rewrites are.
  std::srand(31);
  int stale = 0;
  for (int k = 0; k < 8; ++k) {
    const int at = static_cast<int>(whole.second / 3 + std::rand() % (whole.second * 2 / 3 + 1));
    const auto killed = play(at);
    if (!WIFSIGNALED(killed.first)) continue;  // the run ended first
    check("killed after " + std::to_string(at) + " ms");
    // A kill during a rewrite leaves its temporary file beside the output.
    stale += std::system(("ls -A '" + f.dir() + "' | grep -q '^.run.int.kalvoro-'").c_str()) == 0;
    std::system(("rm -f '" + f.dir() + "'.run.int.kalvoro-*").c_str());
  }
  std::printf("kills that left a temporary file: %d\n", stale);
}

// A symbolic link stays a link to the file it names, the file keeps its
// permissions, and the in-use check follows the file after a rewrite.
TEST(IntegratedStore, ARewriteKeepsTheLinkThePermissionsAndTheInUseCheck) {
  SessionFolder f;
  f.write("real.int", "");
  ASSERT_EQ(::chmod(f.path("real.int").c_str(), 0640), 0);
  ASSERT_EQ(::symlink("real.int", f.path("link.int").c_str()), 0);
  const SessionResult r =
      f.run(OPEN + "menu \"File/Open output file\"\nopen \"Open Output Data File\" \"link.int\" filter 1\n"
                   "answer yes\n" + WHOLE_RUN + AUTO + FROM_THE_FIRST + START + TO_THE_END +
            "menu \"File/Open log file\"\nbrowse \"real.int\"\n"
            "expect box \"ERROR\" \"" + std::string("This file is in use by the program: choose another") + "\"\n"
            "browse cancel\n" + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  struct stat link {}, real {};
  ASSERT_EQ(::lstat(f.path("link.int").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(::stat(f.path("real.int").c_str(), &real), 0);
  EXPECT_EQ(real.st_mode & 07777, 0640u);
  EXPECT_EQ(rfine_keys(f.read("real.int")).size(), std::size_t(EXAMPLE));
}

struct AppendCase {
  const char* name;
  std::string file;        // output file name (its extension chooses the format)
  std::string before;      // what the file holds
  std::string filter;      // the filter chosen
  std::string eol;         // the line end the whole file must keep
  bool hklf4;              // the layout of the records
};

// Records appended to a file the program did not write take its line ends
// and start on a line of their own.
TEST(IntegratedStore, AppendedRecordsTakeTheFilesLineEndsAndStartOnALineOfTheirOwn) {
  const std::string rfine2 = foreign_rfine(2);
  std::string crlf;
  for (const std::string& l : file_lines(rfine2)) crlf += l + "\r\n";
  const std::string hklf = "   1   2   3   12.50    1.20   1\n  -1   0   4  100.00    3.00   1\n";
  const AppendCase cases[] = {
      {"no line end after the last record", "old.int", rfine2.substr(0, rfine2.size() - 1), "1", "\n", false},
      {"CRLF line ends", "old.int", crlf, "1", "\r\n", false},
      {"CRLF without the last line end", "old.int", crlf.substr(0, crlf.size() - 2), "1", "\r\n", false},
      {"HKLF 4 appended as Shelx hkl", "old.hkl", hklf, "2", "\n", true},
      {"an empty file takes any format", "old.int", "", "1", "\n", false},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.name);
    SessionFolder f;
    f.write(c.file, c.before);
    const SessionResult r = f.run(OPEN + "menu \"File/Open output file\"\nopen \"Open Output Data File\" \"" + c.file +
                                  "\" filter " + c.filter + "\nanswer no\n" + AUTO +
                                  START + ticks(20) + STOP + "press \"KALVORO V3.5\" \"Exit\"\n" + LEAVE);
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    const std::string after = f.read(c.file);
    bool ends_ok = false;
    const std::vector<std::string> lines = lines_ending_in(after, c.eol, &ends_ok);
    EXPECT_TRUE(ends_ok) << after;
    bool old_ends = false;
    const std::vector<std::string> old_lines = lines_ending_in(c.before, "\n", &old_ends);
    const std::size_t kept = old_lines.size();
    ASSERT_GT(lines.size(), kept + 10);
    for (std::size_t n = 0; n < lines.size(); ++n) {
      if (n < kept) {
        EXPECT_EQ(lines[n], old_lines[n]);
      }
      EXPECT_TRUE(c.hklf4 ? whole_hklf4(lines[n]) : rfine_key(lines[n]) >= 0) << "'" << lines[n] << "'";
    }
  }
}

// An HKLF 4 file opened for appending while "Rfine" is chosen: a question
// offers "Shelx hkl"; "No" gives the file dialogue again, and the file is as
// it was.
TEST(IntegratedStore, AnotherLayoutIsNotAppended) {
  const std::string hklf = "   1   2   3   12.50    1.20   1\n  -1   0   4  100.00    3.00   1\n";
  SessionFolder f;
  f.write("old.int", hklf);
  const SessionResult r = f.run(
      OPEN + "menu \"File/Open output file\"\nopen \"Open Output Data File\" \"old.int\" filter 1\nanswer no\n"
             "answer no\n"
             "expect box \"Open output file\" \"The file holds Shelx hkl records: Rfine records cannot be appended to "
             "it. Append Shelx hkl records to it (Yes), or choose again (No)\"\n"
             "open \"Open Output Data File\" cancel\n" + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_EQ(f.read("old.int"), hklf);
}

}  // namespace
}  // namespace kalvoro::testing
