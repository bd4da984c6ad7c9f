// Damaged copies of the Enraf CAD4, Phillips Febo, Old Tarvel and Xcalibur
// examples, read as the data-file reading reads them (the account of lines
// open after the header). Whatever a file holds, no reader ends the program,
// every line after the header is taken, blank, the end record or reported,
// and every reflection handed over fits the work file. Damaged line by line
// (a blank line put in, a line lost, cut short or run past its width), every
// reflection the damage does not touch is read with its counts, and none is
// made up; a file of another layout is refused at its header.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "damage.h"
#include "data/layout_readers.h"
#include "input_layout_fixture.h"
#include "layout_fixture.h"
#include "line_account.h"

namespace kalvoro::testing {
namespace {

const std::string LAYOUTS = std::string(KALVORO_SOURCE_DIR) + "/tests/data/layouts/";

struct Layout {
  const char* example;
  void (*header)(int32&);
  void (*reflection)(int32&);
};
const Layout MY_LAYOUTS[] = {{"example_cad4.dat", READ_CAD4_HEADER, READ_CAD4_REFLECTION},
                             {"example.feb", READ_FEBO_HEADER, READ_FEBO_REFLECTION},
                             {"example_tarvel.dat", READ_OLD_TARVEL_HEADER, READ_OLD_TARVEL_REFLECTION},
                             {"example.dca", READ_XCALIBUR_HEADER, READ_XCALIBUR_REFLECTION}};

// A reflection as read: its indices and counts, and the lines of the call that returned it.
struct Scan {
  std::vector<int32> hkl_and_counts;
  std::int64_t first = 0, last = 0;
  bool operator==(const Scan& o) const { return hkl_and_counts == o.hkl_and_counts; }
};

struct Outcome {
  std::string end;  // the message the program ended with, "" when it did not
  int32 header_status = 0;
  std::string header_problem;
  std::int64_t header_lines = 0;
  std::vector<Scan> scans;
  std::vector<int32> statuses;
  LedgerReport report;
};

class LayoutDamage : public LayoutTest {
 protected:
  // Reads the bytes in the layout as the program does, from fresh records
  // and the instrument a parameter file gives.
  Outcome read_bytes(const Layout& layout, const std::string& bytes) {
    Outcome out;
    reset_records();
    RESET_CAD4_HEADER();
    RESET_OLD_TARVEL_REFERENCE();
    INSTRUMENT.WAVEL(1) = 0.7093f;
    INSTRUMENT.ATTEN = 16.5f;
    PROGRAM_STATE.DATA_FILE = "damaged.dat";
    textio::close(UNIT::INPUT);
    write_bytes(path_, bytes);
    EXPECT_TRUE(textio::open(UNIT::INPUT, path_, textio::OpenMode::READ_ONLY));
    out.end = ends_with([&] {
      out.header_problem = header_problem_after(layout.header, out.header_status);
      if (out.header_status != 0) return;
      out.header_lines = textio::record_number(UNIT::INPUT);
      CURRENT_REFLECTION.ISEQ = 0;
      LEDGER_BEGIN(UNIT::INPUT);
      for (int call = 0; call < 5000; ++call) {
        const std::int64_t before = textio::record_number(UNIT::INPUT);
        int32 status = 0;
        layout.reflection(status);
        out.statuses.push_back(status);
        if (status == 11 || status == 12) break;
        if (status != 0) continue;
        const CurrentReflection& r = CURRENT_REFLECTION;
        Scan s{{r.HKL(1), r.HKL(2), r.HKL(3)}, before + 1, textio::record_number(UNIT::INPUT)};
        for (int i = 1; i <= r.NSTEPS && i <= MAX_STEPS; ++i) s.hkl_and_counts.push_back(static_cast<int32>(r.COUNTS(i)));
        out.scans.push_back(s);
      }
      out.report = LEDGER_END(UNIT::INPUT);
    });
    if (!out.end.empty()) build_step_window();
    return out;
  }
  Outcome read_lines(const Layout& layout, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& l : lines) bytes += l + "\n";
    return read_bytes(layout, bytes);
  }
};

TEST_F(LayoutDamage, SeededDamageNeverEndsTheProgramAndEveryLineIsAccountedFor) {
  Rng rng(18);
  int reflections = 0, refused = 0;
  for (const Layout& layout : MY_LAYOUTS) {
    const std::string base = slurp(LAYOUTS + layout.example);
    for (int trial = 0; trial < 250; ++trial) {
      SCOPED_TRACE(std::string(layout.example) + " trial " + std::to_string(trial));
      const std::string bytes = damaged(base, rng);
      const Outcome o = read_bytes(layout, bytes);
      ASSERT_EQ(o.end, "");
      if (o.header_status != 0) {
        ++refused;
        EXPECT_NE(o.header_problem, "");
        continue;
      }
      ASSERT_FALSE(o.statuses.empty());
      EXPECT_TRUE(o.statuses.back() == 11 || o.statuses.back() == 12) << "no end of the data after 5000 calls";
      for (int32 s : o.statuses) ASSERT_TRUE(s == 0 || s == 11 || s == 12 || s == 13) << s;
      EXPECT_EQ(o.report.unmarked, 0);
      reflections += static_cast<int>(o.scans.size());
    }
  }
  // The damage leaves most files readable in part, and refuses some headers.
  EXPECT_GT(reflections, 1500);
  EXPECT_GT(refused, 20);
}

// Whether want appears in got in order (got may hold more).
bool in_order(const std::vector<Scan>& want, const std::vector<Scan>& got) {
  std::size_t j = 0;
  for (const Scan& s : got)
    if (j < want.size() && s == want[j]) ++j;
  return j == want.size();
}

TEST_F(LayoutDamage, EveryLineDamagedInTurnLosesOnlyItsOwnReflection) {
  struct LineDamage {
    const char* name;
    bool loses;  // may cost the reflection the line is in
    std::vector<std::string> (*apply)(std::vector<std::string>, std::size_t);
  };
  const LineDamage damages[] = {
      {"an empty line before it", false,
       [](std::vector<std::string> l, std::size_t i) {
         l.insert(l.begin() + static_cast<long>(i), "");
         return l;
       }},
      {"a line of blanks and a tab before it", false,
       [](std::vector<std::string> l, std::size_t i) {
         l.insert(l.begin() + static_cast<long>(i), {"    ", "\t"});
         return l;
       }},
      {"lost", true,
       [](std::vector<std::string> l, std::size_t i) {
         l.erase(l.begin() + static_cast<long>(i));
         return l;
       }},
      {"cut short", true,
       [](std::vector<std::string> l, std::size_t i) {
         l[i].resize(l[i].size() / 2);
         return l;
       }},
      {"run past its width", true,
       [](std::vector<std::string> l, std::size_t i) {
         l[i] += std::string(100, ' ') + "1234";
         return l;
       }},
  };
  for (const Layout& layout : MY_LAYOUTS) {
    SCOPED_TRACE(layout.example);
    const std::vector<std::string> lines = lines_of_file(LAYOUTS + layout.example);
    const Outcome sound = read_lines(layout, lines);
    ASSERT_EQ(sound.header_status, 0);
    ASSERT_GE(sound.scans.size(), 4u);
    EXPECT_EQ(sound.report.lost, 0);
    EXPECT_EQ(read_lines(layout, join(lines, {"", " \t"})).scans, sound.scans) << "blank lines at the end";
    for (auto i = static_cast<std::size_t>(sound.header_lines); i < lines.size(); ++i) {
      const auto line = static_cast<std::int64_t>(i + 1);
      for (const LineDamage& d : damages) {
        SCOPED_TRACE("line " + std::to_string(line) + " " + d.name);
        const Outcome o = read_lines(layout, d.apply(lines, i));
        ASSERT_EQ(o.end, "");
        ASSERT_EQ(o.header_status, 0) << o.header_problem;
        EXPECT_EQ(o.report.unmarked, 0);
        // No reflection made up; the untouched ones all read.
        for (const Scan& s : o.scans) EXPECT_TRUE(in_order({s}, sound.scans)) << "a reflection not in the file";
        std::vector<Scan> untouched;
        for (const Scan& s : sound.scans)
          if (!d.loses || line < s.first || line > s.last) untouched.push_back(s);
        EXPECT_TRUE(in_order(untouched, o.scans)) << o.scans.size() << " of " << sound.scans.size() << " read";
        // A reflection lost is reported.
        if (o.scans.size() < sound.scans.size()) {
          EXPECT_GT(o.report.lost, 0);
        }
      }
    }
  }
}

// Each reader refuses the example files of the other six layouts, and an
// empty file, at its header: with why, never by ending the program.
TEST_F(LayoutDamage, FilesOfOtherLayoutsAreRefusedAtTheHeader) {
  const char* const others[] = {"example_cad4.dat", "example.feb", "example_tarvel.dat", "example.dca",
                                "example.d00", "example.p4t"};
  const std::string standard = slurp(std::string(KALVORO_SOURCE_DIR) + "/examples/alanine.rfl");
  for (const Layout& layout : MY_LAYOUTS) {
    std::vector<std::pair<std::string, std::string>> files = {{"alanine.rfl", standard}, {"an empty file", ""}};
    for (const char* other : others)
      if (std::strcmp(other, layout.example) != 0) files.emplace_back(other, slurp(LAYOUTS + other));
    for (const auto& [name, bytes] : files) {
      SCOPED_TRACE(std::string(layout.example) + " reader on " + name);
      const Outcome o = read_bytes(layout, bytes);
      EXPECT_EQ(o.end, "");
      EXPECT_NE(o.header_status, 0);
      EXPECT_NE(o.header_problem, "");
    }
  }
}

}  // namespace
}  // namespace kalvoro::testing
