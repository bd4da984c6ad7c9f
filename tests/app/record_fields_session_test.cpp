// Values at and past the edges of their fields, written by the real
// executable on generated data sets and read back: the integrated data file
// in each format holds a record only where every value stands in its
// columns (the others go into the "not written" box and the log's count), so
// that the program can append to the file it wrote; the log's and the
// experiment file's cell lines keep a blank between every two values however
// large the cell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/fit_orders.h"
#include "app/record_layouts.h"
#include "support/reduction_set.h"

namespace kalvoro::testing {
namespace {

namespace kt = kalvoro_test;

// The data set's reflections, with the indices of some replaced (columns 8
// to 19 of the "R" record, 3I4): the fit does not look at the indices, so
// each scan stays what it was generated as.
struct Indices {
  int iseq;
  int h, k, l;
};

std::string with_indices(const std::string& rfl, const std::vector<Indices>& changed) {
  std::string out;
  for (std::string l : lines_of(rfl)) {
    if (!l.empty() && l[0] == 'R' && l.size() >= 19)
      for (const Indices& c : changed)
        if (std::stoi(l.substr(1, 6)) == c.iseq) {
          char field[16];
          std::snprintf(field, sizeof field, "%4d%4d%4d", c.h, c.k, c.l);
          l.replace(7, 12, field);
        }
    out += l + "\n";
  }
  return out;
}

// The indices each record of the file holds, read by the columns of its
// layout: 3I3 of an "Rfine" record, 3I4 of HKLF 4; "Rfine extended" further
// records are checked for their labels and passed over.
std::vector<Indices> indices_in(const std::string& text, int32 format) {
  std::vector<Indices> out;
  const std::vector<std::string> lines = lines_of(text);
  const bool shelx = format == OUTPUT_FORMAT::SHELX_HKL;
  const std::size_t group = format == OUTPUT_FORMAT::RFINE_EXTENDED ? 4 : 1;
  if (group == 4) expect_rfine_extended_groups(lines);
  for (std::size_t n = 0; n < lines.size(); n += group) {
    const std::string& l = lines[n];
    if (shelx) {
      EXPECT_TRUE(whole_hklf4(l)) << l;
    } else {
      EXPECT_GE(rfine_key(l), 0) << l;
    }
    const int w = shelx ? 4 : 3;
    if (static_cast<int>(l.size()) < 3 * w) continue;
    out.push_back(
        {0, std::atoi(l.substr(0, static_cast<std::size_t>(w)).c_str()),
         std::atoi(l.substr(static_cast<std::size_t>(w), static_cast<std::size_t>(w)).c_str()),
         std::atoi(l.substr(static_cast<std::size_t>(2 * w), static_cast<std::size_t>(w)).c_str())});
  }
  return out;
}

bool has(const std::vector<Indices>& in, const Indices& c) {
  for (const Indices& i : in)
    if (i.h == c.h && i.k == c.k && i.l == c.l) return true;
  return false;
}

// The opening of a session on a generated data set and its parameter file.
std::string open_set(const std::string& name) {
  return "open \"Open Input Data File\" \"" + name +
         ".rfl\"\n"
         "press \"Input Data file Format\" \"OK\"\n"
         "browse \"" +
         name + ".par\"\n";
}

// The output file and how a session chooses its format: by the extension,
// or in the "Output Format" dialogue for a name that decides none.
struct Format {
  const char* what;
  int32 code;
  const char* file;
  int filter;
  const char* dialogue;  // after the name (and the answer "Append" to an existing file)
};

const Format FORMATS[] = {
    {"Rfine", OUTPUT_FORMAT::RFINE, "run.int", 1, ""},
    {"Rfine extended", OUTPUT_FORMAT::RFINE_EXTENDED, "run.ext", 1,
     "toggle \"Output Format\" \"Rfine extended\" on\npress \"Output Format\" \"Save + Exit\"\n"},
    {"Shelx hkl", OUTPUT_FORMAT::SHELX_HKL, "run.hkl", 2, ""},
};

std::string reduce_into(const Format& fmt, bool append) {
  return open_set("set") +
         "menu \"File/Open log file\"\n"
         "browse \"run.log\"\n"
         "menu \"File/Open output file\"\n"
         "open \"Open Output Data File\" \"" +
         std::string(fmt.file) + "\" filter " + std::to_string(fmt.filter) + "\n" +
         (append ? "answer no\n" : "") + fmt.dialogue + AUTO + START + TO_THE_END;
}

// Indices at the edges of the "Rfine" I3 fields (-99, 999) and of the HKLF 4
// I4 fields (-999, 9999, the most the work file holds), on eight strong
// reflections. An "Rfine" file cannot hold the last three: they are left out
// and said so; an HKLF 4 file holds them all. Then a second session appends
// a second run to the file the first wrote, which every format takes.
TEST(RecordFieldsSession, IndicesPastTheirFieldsAreNotWrittenAndTheFileTakesAppends) {
  const std::vector<Indices> EDGES = {{2, -99, 999, 0}, {4, -100, 1, 1}, {6, 1, 1000, 2}, {8, -999, 9999, 3}};
  for (const Format& fmt : FORMATS) {
    SCOPED_TRACE(fmt.what);
    SessionFolder f;
    kt::ReductionSpec spec;
    spec.reflections = 8;
    spec.strong_every = 1;
    spec.misset_every = 0;
    spec.time_every = 0;
    spec.standards_every = 0;
    kt::write_reduction_set(f.path("set.rfl"), f.path("set.par"), spec);
    f.write("set.rfl", with_indices(f.read("set.rfl"), EDGES));
    const bool shelx = fmt.code == OUTPUT_FORMAT::SHELX_HKL;
    const std::string left_out =
        shelx ? "expect no box\n"
              : "expect box \"Kalvoro\" \"Output format exceeded: 3 reflections not written, the first 4\"\n";
    for (const bool append : {false, true}) {
      SCOPED_TRACE(append ? "appended to" : "new");
      const SessionResult r = f.run(reduce_into(fmt, append) + left_out + LEAVE);
      ASSERT_EQ(r.status, 0) << r.output << r.transcript;
      EXPECT_EQ(r.transcript.find("records of no output format"), std::string::npos) << r.transcript;
      const std::string text = f.read(fmt.file);
      EXPECT_EQ(text.find('*'), std::string::npos) << text;
      const std::vector<Indices> in = indices_in(text, fmt.code);
      // Each run wrote the reflections that stand in the columns, the
      // second after the first.
      const std::size_t per_run = shelx ? 8 : 5;
      EXPECT_EQ(in.size(), (append ? 2 : 1) * per_run) << text;
      for (const Indices& c : EDGES) {
        const bool fits = shelx || (c.h >= -99 && c.h <= 999 && c.k >= -99 && c.k <= 999);
        EXPECT_EQ(has(in, c), fits) << c.h << " " << c.k << " " << c.l;
      }
      const std::vector<int> not_written =
          summary_counts(f.read("run.log"), " REFLECTIONS NOT WRITTEN (A VALUE TOO WIDE FOR ITS FIELD)");
      if (shelx) {
        EXPECT_TRUE(not_written.empty());
      } else {
        ASSERT_FALSE(not_written.empty());
        EXPECT_EQ(not_written.back(), 3);
      }
    }
  }
}

// The Standard layout's copy of a data set holds what the work file holds:
// a reflection at the edges of its fields (sequence number 999999, indices
// -999 and 9999, angles -999.9999 and 9999.9999, a time factor of
// 999.99999) is written back into the same columns, without asterisks.
TEST(RecordFieldsSession, TheStandardCopyHoldsValuesAtTheEdgesOfTheWorkFile) {
  SessionFolder f;
  kt::ReductionSpec spec;
  spec.reflections = 3;
  spec.standards_every = 0;
  kt::write_reduction_set(f.path("set.rfl"), f.path("set.par"), spec);
  std::string edges;
  for (std::string l : lines_of(f.read("set.rfl"))) {
    if (!l.empty() && l[0] == 'R' && std::stoi(l.substr(1, 6)) == 2) {
      l.replace(1, 18, "999999-9999999-999");
      l.replace(49, 20, " -999.9999 9999.9999");
      l.replace(83, 10, " 999.99999");
    }
    edges += l + "\n";
  }
  f.write("set.rfl", edges);
  const SessionResult r = f.run(open_set("set") +
                                "menu \"File/Write Std datafile\"\n"
                                "open \"Create Standard Data File\" \"copy\"\n"
                                "expect box \"KALVORO\" \"Standard data file written successfully\"\n" +
                                LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::string copy = f.read("copy.rfl");
  EXPECT_EQ(copy.find('*'), std::string::npos) << copy;
  bool seen = false;
  for (const std::string& l : lines_of(copy)) {
    if (l.empty() || l[0] != 'R' || l.substr(1, 6) != "999999") continue;
    seen = true;
    EXPECT_EQ(l.substr(7, 12), "-9999999-999") << l;
    EXPECT_NEAR(std::stod(l.substr(49, 10)), -999.9999, 1e-3) << l;
    EXPECT_NEAR(std::stod(l.substr(59, 10)), 9999.9999, 1e-3) << l;
    EXPECT_NEAR(std::stod(l.substr(83, 10)), 999.99999, 1e-4) << l;
  }
  EXPECT_TRUE(seen) << copy;
}

// The numbers of every line of text that starts with key (blanks before it
// passed over), each split at blanks only.
std::vector<std::vector<double>> numbers_after(const std::string& text, const std::string& key) {
  std::vector<std::vector<double>> out;
  for (std::string l : lines_of(text)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    const std::size_t first = l.find_first_not_of(' ');
    if (first == std::string::npos || l.compare(first, key.size(), key) != 0) continue;
    std::istringstream in(l.substr(first + key.size()));
    std::vector<double> v;
    for (std::string word; in >> word;) {
      char* end = nullptr;
      const double x = std::strtod(word.c_str(), &end);
      EXPECT_EQ(*end, '\0') << "not one number: \"" << word << "\" in \"" << l << "\"";
      v.push_back(x);
    }
    out.push_back(v);
  }
  return out;
}

// A session on 60 generated reflections of the cell, the lowest in 2theta
// (all three index directions among them), the data file changed by edit:
// "Preprocess" and "Calc UB" with a log (run.log), then an experiment file
// (big.exp).
SessionResult refined_in(const SessionFolder& f, const kalvoro::blref::Cell& cell,
                         std::string (*edit)(const std::string&) = nullptr) {
  kt::ReductionSpec spec;
  spec.reflections = 60;
  spec.strong_every = 2;
  spec.misset_every = 0;
  spec.by_shells = true;
  spec.cell = cell;
  kt::write_reduction_set(f.path("big.rfl"), f.path("big.par"), spec);
  if (edit) f.write("big.rfl", edit(f.read("big.rfl")));
  return f.run(open_set("big") +
               "menu \"File/Open log file\"\n"
               "browse \"run.log\"\n"
               "menu \"Utilities/Preprocess\"\n"
               "press \"Preprocessing Control\" \"Go\"\n"
               "ticks until-stopped\n"
               "menu \"Utilities/Calc UB\"\n"
               "press \"Unit Cell Refinement\" \"Refine\"\n"
               "press \"Cell Refinement Results\" \"Ok\"\n"
               "menu \"File/Create Exp file\"\n"
               "browse \"big.exp\" title \"Create Experiment File\"\n" +
               LEAVE);
}

// A cell of 24 x 26 x 28 A (17,472 A^3, over 10,000: its volume fills the
// F10.4 of the CELL lines and used to run into gamma). Every cell line of the
// log (the fit summaries with the data file's matrix, the refinement's CELL
// and ESDs) and of the experiment file splits at blanks into its seven
// values, which are the generated cell's; the UB lines into three.
TEST(RecordFieldsSession, CellLinesKeepABlankBetweenEveryTwoValues) {
  SessionFolder f;
  const SessionResult r = refined_in(f, {"orthorhombic", 24.0, 26.0, 28.0, 90.0, 90.0, 90.0});
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::string log = f.read("run.log"), exp = f.read("big.exp");
  const double cell[7] = {24.0, 26.0, 28.0, 90.0, 90.0, 90.0, 24.0 * 26.0 * 28.0};
  struct Lines {
    const char* what;
    const std::string* text;
    const char* key;
    std::size_t at_least;  // lines of this kind
    std::size_t values;
    bool the_cell;  // the values are the generated cell's
  };
  const Lines cases[] = {
      {"log: fit summary and refinement", &log, "CELL", 2, 7, true},
      {"log: refinement esds", &log, "ESDs", 1, 7, false},
      {"log: fit summary matrix", &log, "UB ", 3, 3, false},
      {"experiment file", &exp, "CELL", 2, 7, true},
      {"experiment file matrix", &exp, "UB ", 6, 3, false},
  };
  for (const Lines& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::vector<double>> found = numbers_after(*c.text, c.key);
    EXPECT_GE(found.size(), c.at_least) << *c.text;
    for (const std::vector<double>& v : found) {
      ASSERT_EQ(v.size(), c.values) << *c.text;
      if (!c.the_cell) continue;
      for (std::size_t k = 0; k < 7; ++k)
        EXPECT_NEAR(v[k], cell[k], k < 3 ? 0.01 : k < 6 ? 0.05 : 5.0) << "value " << k + 1;
    }
  }
  EXPECT_EQ(log.find("**"), log.find(std::string(60, '*'))) << "asterisks other than the banner lines";
  EXPECT_EQ(exp.find("**"), exp.find(std::string(60, '*')));
}

// The data set with every index multiplied by SCALE: the same angles belong
// to a cell SCALE times larger (900 x 1080 x 1200 A), whose indices run past
// -99 (the first 60 reflections by shells reach h = -2, k and l = -3).
constexpr int SCALE = 60;
std::string indices_scaled(const std::string& rfl) {
  std::string out;
  for (std::string l : lines_of(rfl)) {
    if (!l.empty() && l[0] == 'R' && l.size() >= 19) {
      char field[16];
      std::snprintf(field, sizeof field, "%4d%4d%4d", SCALE * std::stoi(l.substr(7, 4)),
                    SCALE * std::stoi(l.substr(11, 4)), SCALE * std::stoi(l.substr(15, 4)));
      l.replace(7, 12, field);
    }
    out += l + "\n";
  }
  return out;
}

// A cell of 900 x 1080 x 1200 A (1.2 billion A^3, too wide for F10.4 even
// without decimals) refined from reflections with indices from -180 to 180:
// each row of the refinement's table reads as three indices and seven
// angles, the cell lines as seven values.
TEST(RecordFieldsSession, RefinementTableRowsOfLargeIndicesReadValueByValue) {
  SessionFolder f;
  const SessionResult r = refined_in(f, kt::reduction_cell(), indices_scaled);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::string log = f.read("run.log");
  const std::string table = log.substr(log.find("OM(UB)   DEL-OM"));
  int rows = 0, past_99 = 0, first_past_99 = 0;
  for (std::string l : lines_of(table.substr(table.find('\n') + 1))) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.find_first_not_of(' ') == std::string::npos) {
      if (rows > 0) break;  // the empty line after the rows; the one after the head comes first
      continue;
    }
    std::istringstream in(l);
    std::vector<double> v;
    for (std::string word; in >> word;) v.push_back(std::strtod(word.c_str(), nullptr));
    ASSERT_EQ(v.size(), 10u) << l;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(std::fmod(v[static_cast<std::size_t>(k)], SCALE), 0.0) << l;
      past_99 += v[static_cast<std::size_t>(k)] < -99.0;
    }
    first_past_99 += v[0] < -99.0;  // its sign in column 1 of the record, the log's carriage control
    ++rows;
  }
  EXPECT_GT(rows, 10);
  EXPECT_GT(past_99, 0) << "no index past -99: nothing was tested";
  EXPECT_GT(first_past_99, 0) << "no row starts with an index past -99 (or its sign was lost)";
  const std::vector<std::vector<double>> cells = numbers_after(log, "CELL");
  ASSERT_FALSE(cells.empty());
  const double truth[7] = {
      15.0 * SCALE, 18.0 * SCALE, 20.0 * SCALE, 90.0, 90.0, 90.0, 15.0 * 18.0 * 20.0 * SCALE * SCALE * SCALE};
  ASSERT_EQ(cells.back().size(), 7u);
  for (std::size_t k = 0; k < 7; ++k)
    EXPECT_NEAR(cells.back()[k], truth[k], truth[k] * 1e-3) << "value " << k + 1;
  EXPECT_EQ(log.find("**"), log.find(std::string(60, '*')));
}

}  // namespace
}  // namespace kalvoro::testing
