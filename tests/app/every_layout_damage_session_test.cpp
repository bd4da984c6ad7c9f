// Every layout's example file, damaged as users' files are, opened in the
// real program with "Open data file" (a log open, the Standard example data
// set in use before) and its data set exported with "Write Std datafile":
// - blank lines (empty, blanks, a tab) between reflections, after the header
//   and at the end of the file: every reflection is read, nothing reported;
// - a record of the second reflection cut short, text past the end of its
//   main record, or its main record missing: that reflection is left out, and
//   every line of it (no other) is reported in the log; every other
//   reflection is read with its counts;
// - an empty file, and each of the other six layouts' files: refused, the file
//   dialogue comes again, and the data set in use before stays in use whole.
// The export is read back by a reader of the Standard layout's columns and
// compared with the export of the undamaged file.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/session_run.h"
#include "app/std_file_read.h"

namespace kalvoro::testing {
namespace {

const std::string LAYOUTS = std::string(KALVORO_SOURCE_DIR) + "/tests/data/layouts/";

// A layout's example file and where its reflections stand in it.
struct Fixture {
  const char* layout;  // its toggle in "Input Data file Format"
  const char* file;    // in tests/data/layouts/
  const char* name;    // the name it is given in the session
  bool asks_step;      // the layout carries no omega step: the program asks for it
  int header;          // lines before the first reflection
  int reflections;
  // The lines of reflection k (1-based): a reflection's lines follow one another.
  std::vector<int> sizes;  // lines of each reflection
  int main_line;           // which of a reflection's lines holds its indices (1-based)
  std::vector<int> passed = {};  // reflections the layout marks to be passed over: reported, not lost
};

const Fixture FIXTURES[] = {
    // The Stoe example converted: "R" and eight "S" records each.
    {"Standard", "example_d00.work", "standard.rfl", false, 10, 7, {9, 9, 9, 9, 9, 9, 9}, 1},
    // Reflection record, then four "P" count records; an end record closes the file.
    {"Stoe", "example.d00", "stoe.d00", false, 5, 7, {5, 5, 5, 5, 5, 5, 5}, 1},
    // "R" (or "#"), two "Z", "E", nine "S".
    {"Xcalibur", "example.dca", "xcalibur.dca", false, 11, 7, {13, 13, 13, 13, 13, 13, 13}, 1},
    // Scan record and its coded counts (the fourth scan's take three lines).
    {"Xscans", "example.p4t", "xscans.p4t", false, 7, 7, {3, 3, 3, 4, 3, 3, 3}, 1},
    // Records 1 to 10; "$" ends the file. The third reflection's "X" flag
    // marks it to be passed over.
    {"Enraf CAD4", "example_cad4.dat", "cad4.dat", false, 8, 6, {10, 10, 10, 10, 10, 10}, 1, {3}},
    // Reflection record and four lines of ten counts; an end record of zeros.
    {"Phillips Febo", "example.feb", "febo.feb", true, 9, 5, {5, 5, 5, 5, 5}, 1},
    // Three count records, then the reflection record.
    {"Old Tarvel", "example_tarvel.dat", "tarvel.dat", true, 0, 4, {4, 4, 4, 4}, 4},
};

// A fixture is named by its layout in the test's messages.
void PrintTo(const Fixture& x, std::ostream* os) { *os << x.layout; }

// A line of a damaged file and the line of the example it came from (0: inserted).
struct Line {
  std::string text;
  int from;
};
using Lines = std::vector<Line>;

Lines lines_of_example(const Fixture& x) {
  Lines out;
  int n = 0;
  for (const std::string& l : lines_of(slurp(LAYOUTS + x.file))) out.push_back({l, ++n});
  return out;
}

// The first and last line of reflection k of the example.
std::pair<int, int> span(const Fixture& x, int k) {
  int first = x.header + 1;
  for (int i = 1; i < k; ++i) first += x.sizes[static_cast<std::size_t>(i - 1)];
  return {first, first + x.sizes[static_cast<std::size_t>(k - 1)] - 1};
}

// Where line `from` of the example stands in the damaged file (0: gone).
int place_of(const Lines& lines, int from) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].from == from) return static_cast<int>(i) + 1;
  return 0;
}

void insert_before(Lines& lines, int from, const std::string& text) {
  const int at = place_of(lines, from);
  lines.insert(lines.begin() + (at == 0 ? static_cast<long>(lines.size()) : at - 1), Line{text, 0});
}

std::string text_of(const Lines& lines) {
  std::string out;
  for (const Line& l : lines) out += l.text + "\n";
  return out;
}

// What becomes of the second reflection, which a damage hits.
enum class Second {
  KEPT,          // read with its values, nothing reported
  LOST,          // left out, every line of it reported
  KEPT_OR_LOST,  // either, as the layout takes such a record; never read wrong
};

struct Damage {
  const char* name;
  std::function<void(const Fixture&, Lines&)> make;
  Second second;
};

const Damage DAMAGES[] = {
    {"an empty line between reflections",
     [](const Fixture& x, Lines& l) { insert_before(l, span(x, 3).first, ""); }, Second::KEPT},
    {"a line of blanks between reflections",
     [](const Fixture& x, Lines& l) { insert_before(l, span(x, 3).first, "      "); }, Second::KEPT},
    {"a tab-only line between reflections",
     [](const Fixture& x, Lines& l) { insert_before(l, span(x, 3).first, "\t"); }, Second::KEPT},
    {"a line of blanks right after the header",
     [](const Fixture& x, Lines& l) { insert_before(l, span(x, 1).first, "   "); }, Second::KEPT},
    {"a trailing blank line", [](const Fixture&, Lines& l) { l.push_back({"", 0}); }, Second::KEPT},
    {"the last record of the second reflection cut short",
     [](const Fixture& x, Lines& l) {
       std::string& t = l[static_cast<std::size_t>(place_of(l, span(x, 2).second) - 1)].text;
       t.resize(t.find_last_not_of(' ') / 2 + 1);
     },
     Second::LOST},
    // Past column 120, beyond the width every layout reads: a record read
    // cut there would give wrong values. A layout that passes over what lies
    // after the fields it reads keeps the reflection; one that tells its
    // records apart by their shape reports it.
    {"text past the width of the second reflection's main record",
     [](const Fixture& x, Lines& l) {
       std::string& t = l[static_cast<std::size_t>(place_of(l, span(x, 2).first + x.main_line - 1) - 1)].text;
       t.resize(120, ' ');
       t += "    7";
     },
     Second::KEPT_OR_LOST},
    {"the second reflection's main record missing",
     [](const Fixture& x, Lines& l) { l.erase(l.begin() + place_of(l, span(x, 2).first + x.main_line - 1) - 1); },
     Second::LOST},
};

// --- Sessions ----------------------------------------------------------------------

const std::string BASE = "base.rfl";  // the data set in use before: the Standard fixture

std::string choose(const std::string& file, const std::string& layout, bool step) {
  return "open \"Open Input Data File\" \"" + file + "\"\n" + "toggle \"Input Data file Format\" \"" + layout +
         "\" on\n" + "press \"Input Data file Format\" \"OK\"\n" + "browse \"layouts.par\"\n" +
         (step ? "set \"Kalvoro\" \"Input omega step size:\" 0.02\npress \"Kalvoro\" \"Ok\"\n" : "");
}

const std::string START = choose(BASE, "Standard", false) +
                          "expect box \"KALVORO\" \"Data File read in successfully\"\n"
                          "menu \"File/Open log file\"\nbrowse \"run.log\"\n"
                          "menu \"File/Open data file\"\n";

struct Outcome {
  SessionResult run;
  StdFile exported;
  std::string log;
};

// Opens `file` in the layout after the base data set and exports what is in
// use then (after a refusal the dialogue is cancelled). Where the layout asks
// for the omega step, the question is answered when it comes: a file refused
// before its header was read is not asked about.
Outcome open_and_export(SessionFolder& f, const std::string& file, const std::string& layout, bool asks_step,
                        bool refused) {
  const std::string after = (refused ? "open \"Open Input Data File\" cancel\n" : "") + EXPORT_AND_EXIT;
  Outcome o;
  std::remove(f.path("out.rfl").c_str());
  std::remove(f.path("run.log").c_str());
  o.run = f.run(START + choose(file, layout, asks_step) + after);
  if (asks_step && o.run.status != 0) {
    std::remove(f.path("out.rfl").c_str());
    std::remove(f.path("run.log").c_str());
    o.run = f.run(START + choose(file, layout, false) + after);
  }
  o.exported = read_standard(f.read("out.rfl"));
  o.log = f.read("run.log");
  return o;
}

// The lines of the data file that the log reports ("  lines 13-14 (why)").
std::set<int> reported_lines(const std::string& log) {
  static const std::regex run(R"(^\s+lines? (\d+)(?:-(\d+))? \(.*\)\r?$)");
  std::set<int> out;
  for (const std::string& l : lines_of(log)) {
    std::smatch m;
    if (!std::regex_match(l, m, run)) continue;
    const int a = std::stoi(m[1]), b = m[2].matched ? std::stoi(m[2]) : a;
    for (int n = a; n <= b; ++n) out.insert(n);
  }
  return out;
}

// A reflection as exported, without its sequence number (counted by some
// readers, so it moves up when a reflection before is left out).
std::string values_of(const StdReflection& r) {
  std::string s = std::to_string(r.hkl[0]) + " " + std::to_string(r.hkl[1]) + " " + std::to_string(r.hkl[2]);
  for (double a : r.angles) s += " " + std::to_string(a);
  s += " " + std::to_string(r.nsteps) + " " + std::to_string(r.step) + " " + std::to_string(r.time_factor) + " " +
       std::to_string(r.std_index) + " " + r.type + " |";
  for (long c : r.counts) s += " " + std::to_string(c);
  return s;
}

std::vector<std::string> values_of(const StdFile& f) {
  std::vector<std::string> out;
  for (const StdReflection& r : f.reflections) out.push_back(values_of(r));
  return out;
}

// (followed, where lines were passed over, by the lines in the same box)
const std::string READ_WHOLE = "box \"KALVORO\" \"Data File read in successfully";
const std::string READ_IN_PART = "box \"Kalvoro\" \"Error Reading at least 1 reflection in data file  Not read: ";

class EveryLayout : public ::testing::TestWithParam<Fixture> {};

TEST_P(EveryLayout, DamagedFileGivesTheSoundReflectionsAndReportsEveryOtherLine) {
  const Fixture& x = GetParam();
  SessionFolder f;
  f.write("layouts.par", slurp(LAYOUTS + "layouts.par"));
  f.write(BASE, slurp(LAYOUTS + "example_d00.work"));
  const Lines example = lines_of_example(x);
  ASSERT_EQ(span(x, x.reflections).second + 1 >= static_cast<int>(example.size()), true) << x.file;
  f.write(x.name, text_of(example));
  const Outcome whole = open_and_export(f, x.name, x.layout, x.asks_step, false);
  ASSERT_EQ(whole.run.status, 0) << whole.run.output << whole.run.transcript;
  ASSERT_EQ(whole.exported.fault, "");
  const std::vector<std::string> all = values_of(whole.exported);
  ASSERT_EQ(all.size(), static_cast<std::size_t>(x.reflections) - x.passed.size()) << whole.run.transcript;
  EXPECT_NE(whole.run.transcript.find(READ_WHOLE), std::string::npos) << whole.run.transcript;
  // The lines of the reflections passed over are reported in every case.
  std::set<int> passed;
  for (int k : x.passed)
    for (int n = span(x, k).first; n <= span(x, k).second; ++n) passed.insert(n);
  EXPECT_EQ(reported_lines(whole.log), passed) << whole.log;

  for (const Damage& d : DAMAGES) {
    SCOPED_TRACE(std::string(x.layout) + ": " + d.name);
    Lines lines = example;
    d.make(x, lines);
    f.write(x.name, text_of(lines));
    const Outcome o = open_and_export(f, x.name, x.layout, x.asks_step, false);
    ASSERT_EQ(o.run.status, 0) << o.run.output << o.run.transcript;
    ASSERT_EQ(o.exported.fault, "");
    std::vector<std::string> want = all;
    std::set<int> lost;
    for (int n : passed)
      if (const int at = place_of(lines, n)) lost.insert(at);
    const bool second_lost = d.second == Second::LOST ||
                             (d.second == Second::KEPT_OR_LOST && o.exported.reflections.size() < all.size());
    if (second_lost) {
      want.erase(want.begin() + 1);
      const auto [first, last] = span(x, 2);
      for (int n = first; n <= last; ++n)
        if (const int at = place_of(lines, n)) lost.insert(at);
    }
    // The sound reflections, each with its counts; none read wrong.
    EXPECT_EQ(values_of(o.exported), want) << text_of(lines) << o.run.transcript;
    // Every other line is reported, and no line of a sound reflection.
    EXPECT_EQ(reported_lines(o.log), lost) << o.log;
    EXPECT_NE(o.run.transcript.find(second_lost ? READ_IN_PART : READ_WHOLE), std::string::npos)
        << o.run.transcript;
  }
}

// A file refused: the box that says why, then the file dialogue again; the
// data set in use before is exported whole after the dialogue is cancelled.
void expect_refused(const Outcome& o, const StdFile& base, const std::string& why) {
  ASSERT_EQ(o.run.status, 0) << o.run.output << o.run.transcript;
  EXPECT_NE(o.run.transcript.find(why), std::string::npos) << o.run.transcript;
  EXPECT_EQ(o.run.transcript.find("Data File read in successfully", o.run.transcript.find(why)), std::string::npos)
      << o.run.transcript;
  EXPECT_EQ(values_of(o.exported), values_of(base));
}

TEST_P(EveryLayout, EmptyFileAndTheOtherLayoutsFilesAreRefusedAndTheDataSetInUseStays) {
  const Fixture& x = GetParam();
  SessionFolder f;
  f.write("layouts.par", slurp(LAYOUTS + "layouts.par"));
  f.write(BASE, slurp(LAYOUTS + "example_d00.work"));
  const StdFile base = read_standard(f.read(BASE));
  ASSERT_EQ(base.reflections.size(), 7u);
  f.write(x.name, "");
  expect_refused(open_and_export(f, x.name, x.layout, x.asks_step, true), base,
                 "box \"Kalvoro\" \"The data file is empty\"");
  for (const Fixture& other : FIXTURES) {
    if (&other == &x || std::string(other.layout) == x.layout) continue;
    SCOPED_TRACE(std::string(other.file) + " opened as " + x.layout);
    f.write(x.name, slurp(LAYOUTS + other.file));
    const Outcome o = open_and_export(f, x.name, x.layout, x.asks_step, true);
    const bool header = o.run.transcript.find("box \"KALVORO\" \"Error Reading File Header This file cannot be read in the " +
                                              std::string(x.layout) + " layout: line ") != std::string::npos;
    expect_refused(o, base, header ? "Error Reading File Header" : "box \"Kalvoro\" \"No reflection could be read");
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, EveryLayout, ::testing::ValuesIn(FIXTURES),
                         [](const ::testing::TestParamInfo<Fixture>& i) {
                           std::string n;
                           for (const char* c = i.param.layout; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
                           return n;
                         });

}  // namespace
}  // namespace kalvoro::testing
