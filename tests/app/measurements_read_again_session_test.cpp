// The same measurements read again, in one session of the real executable,
// from another file that holds them: the data file grown by the rest of the
// collection, the same file with other line ends, the program's own
// "Write Std datafile" copy, a converted layout read with another omega step
// or attenuator factor. Each measurement keeps one record in the integrated
// data file, with the latest fit; a data file that holds a measurement twice
// keeps both. Every file is read back by the column readers of fit_orders.h.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fit_orders.h"

namespace kalvoro::testing {
namespace {

const std::string WHOLE_RUN = AUTO + START + TO_THE_END;
const std::string READ_OK = "expect box \"KALVORO\" \"Data File read in successfully\"\n";

std::string open_data(const std::string& name, const std::string& par = "alanine.par") {
  return "menu \"File/Open data file\"\n"
         "open \"Open Input Data File\" \"" + name + "\"\n"
         "press \"Input Data file Format\" \"OK\"\n"
         "browse \"" + par + "\"\n" + READ_OK;
}

std::string export_to(const std::string& name) {
  return "menu \"File/Write Std datafile\"\n"
         "open \"Create Standard Data File\" \"" + name + "\"\n"
         "expect box \"KALVORO\" \"Standard data file written successfully\"\n";
}

// A Standard file cut into its header (up to and with the "DATA" line) and
// its reflections, each an "R" record with the "S" count records after it.
struct StandardFile {
  std::string header;
  std::vector<std::string> reflections;
  std::string first(std::size_t n) const {
    std::string out = header;
    for (std::size_t k = 0; k < n && k < reflections.size(); ++k) out += reflections[k];
    return out;
  }
};

StandardFile cut(const std::string& text) {
  StandardFile f;
  bool data = false;
  for (const std::string& l : lines_of(text)) {
    if (!data) {
      f.header += l + "\n";
      data = l.rfind("DATA", 0) == 0;
    } else if (l.rfind("R", 0) == 0) {
      f.reflections.push_back(l + "\n");
    } else if (!f.reflections.empty()) {
      f.reflections.back() += l + "\n";
    }
  }
  return f;
}

std::string with_crlf(const std::string& text) {
  std::string out;
  for (const std::string& l : lines_of(text)) out += l + "\r\n";
  return out;
}

std::string example_text() { return slurp(std::string(KALVORO_SOURCE_DIR) + "/examples/alanine.rfl"); }

// The same lines as want; the first that differs is shown.
void expect_same_lines(const std::string& got, const std::string& want) {
  const std::vector<std::string> g = lines_of(got), w = lines_of(want);
  EXPECT_EQ(g.size(), w.size()) << "lines";
  for (std::size_t n = 0; n < g.size() && n < w.size(); ++n)
    if (g[n] != w[n]) {
      ADD_FAILURE() << "line " << n + 1 << ":\n  got  '" << g[n] << "'\n  want '" << w[n] << "'";
      return;
    }
  EXPECT_EQ(got.size(), want.size()) << "bytes";
}

struct ReadAgain {
  const char* name;
  std::string first;   // the data file of the first run
  std::string second;  // the file read again (the empty text: the first run's Standard export)
};

// The example reduced, then read again from another file that holds its
// measurements (all of them, or, for a grown file, the first 150 before):
// the file holds each of the 385 measurements once, in the order of a
// single run, each record as a single run of the example writes it; the
// second run's log counts the 385 it wrote.
TEST(MeasurementsReadAgain, EachMeasurementKeepsOneRecordWhateverFileItIsReadFrom) {
  const std::string example = example_text();
  const StandardFile parts = cut(example);
  ASSERT_EQ(parts.reflections.size(), std::size_t(EXAMPLE));
  SessionFolder single;
  const SessionResult alone = single.run(OPEN + RFINE_OUTPUT + WHOLE_RUN + LEAVE);
  ASSERT_EQ(alone.status, 0) << alone.output << alone.transcript;
  const std::string want = single.read("run.int");
  ASSERT_EQ(by_key(read_rfine(want)).size(), std::size_t(EXAMPLE));

  const ReadAgain cases[] = {
      {"grown by the rest of the collection", parts.first(150), example},
      {"converted to CR LF line ends", example, with_crlf(example)},
      {"a CR LF file converted to LF line ends, grown", with_crlf(parts.first(200)), example},
      {"the first run's Standard export", example, ""},
  };
  for (const ReadAgain& c : cases) {
    SCOPED_TRACE(c.name);
    SessionFolder f;
    f.write("first.rfl", c.first);
    if (!c.second.empty()) f.write("second.rfl", c.second);
    const std::string second = c.second.empty() ? export_to("export.rfl") + open_data("export.rfl")
                                                : open_data("second.rfl");
    const SessionResult r = f.run("open \"Open Input Data File\" \"first.rfl\"\n"
                                  "press \"Input Data file Format\" \"OK\"\nbrowse \"alanine.par\"\n" +
                                  READ_OK + "menu \"File/Open log file\"\nbrowse \"run.log\"\n" + RFINE_OUTPUT +
                                  WHOLE_RUN + second + WHOLE_RUN + LEAVE);
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    if (c.second.empty()) {
      ASSERT_EQ(cut(f.read("export.rfl")).reflections.size(), std::size_t(EXAMPLE));
    }
    const std::string got = f.read("run.int");
    EXPECT_EQ(by_key(read_rfine(got)).size(), std::size_t(EXAMPLE));
    expect_same_lines(got, want);
    const std::vector<int> totals = summary_totals(f.read("run.log"));
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_EQ(totals.back(), EXAMPLE);
  }
}

// A data file that holds every measurement twice (the example, then the
// example again: the same values and numbers) keeps both of each: 770
// records, the second of each measurement after the first. The example read
// again alone replaces the first of each, and the doubled file read again
// replaces all 770: each record stands once, where it stood.
TEST(MeasurementsReadAgain, AMeasurementHeldTwiceByTheDataFileKeepsBothRecords) {
  const std::string example = example_text();
  const StandardFile parts = cut(example);
  std::string twice = example;
  for (const std::string& r : parts.reflections) twice += r;
  SessionFolder f;
  f.write("twice.rfl", twice);
  const std::string first_run = "open \"Open Input Data File\" \"twice.rfl\"\n"
                                "press \"Input Data file Format\" \"OK\"\nbrowse \"alanine.par\"\n" +
                                READ_OK + RFINE_OUTPUT + WHOLE_RUN;
  SessionResult r = f.run(first_run + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::string doubled = f.read("run.int");
  const std::vector<Rfine> records = read_rfine(doubled);
  ASSERT_EQ(records.size(), 2u * EXAMPLE);
  for (int n = 0; n < EXAMPLE; ++n) {
    const Rfine &one = records[static_cast<std::size_t>(n)], &two = records[static_cast<std::size_t>(EXAMPLE + n)];
    EXPECT_EQ(one.key, two.key) << n;
    EXPECT_DOUBLE_EQ(one.i, two.i) << n;
  }

  std::remove(f.path("run.int").c_str());
  r = f.run(first_run + open_data("alanine.rfl") + WHOLE_RUN + open_data("twice.rfl") + WHOLE_RUN + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  expect_same_lines(f.read("run.int"), doubled);
}

// The items that open a converted layout's example (tests/data/layouts)
// with a parameter file, answering the step question when one is given.
std::string open_layout(const std::string& file, const char* layout, const std::string& par,
                        const std::string& step) {
  std::string items = "menu \"File/Open data file\"\nopen \"Open Input Data File\" \"" + file + "\"\n" +
                      "toggle \"Input Data file Format\" \"" + layout + "\" on\n" +
                      "press \"Input Data file Format\" \"OK\"\nbrowse \"" + par + "\"\n";
  if (!step.empty())
    items += "expect shown \"Kalvoro\"\nset \"Kalvoro\" \"Input omega step size:\" " + step +
             "\npress \"Kalvoro\" \"Ok\"\n";
  return items + READ_OK;
}

struct ConvertedAgain {
  const char* name;
  std::string first;   // the items that open the data set of the first run
  std::string second;  // those that open it again
  bool other_fits;     // the second reading fits otherwise (another step, another attenuator factor)
};

// A converted layout read again with what the user or the parameter file
// gives otherwise (the omega step the user types for the Old Tarvel layout,
// the parameter file's attenuator factor in a filtered Phillips Febo
// reflection's time factor), or its Standard export read back: one record
// per measurement, with the latest fit, in the place of the first run's.
TEST(MeasurementsReadAgain, AConvertedLayoutReadAgainOrItsExportKeepsOneRecordEach) {
  const std::string layouts = std::string(KALVORO_SOURCE_DIR) + "/tests/data/layouts/";
  const std::string par = slurp(layouts + "layouts.par");
  const std::string tarvel = open_layout("example_tarvel.dat", "Old Tarvel", "layouts.par", "0.02");
  const std::string cad4 = open_layout("example_cad4.dat", "Enraf CAD4", "layouts.par", "");
  const std::string exported = export_to("export.rfl") + open_layout("export.rfl", "Standard", "layouts.par", "");
  const ConvertedAgain cases[] = {
      {"Old Tarvel with another step", tarvel,
       open_layout("example_tarvel.dat", "Old Tarvel", "layouts.par", "0.03"), true},
      {"Phillips Febo with another attenuator factor",
       open_layout("example.feb", "Phillips Febo", "layouts.par", "0.02"),
       open_layout("example.feb", "Phillips Febo", "atten.par", "0.02"), true},
      {"Old Tarvel and its Standard export", tarvel, exported, false},
      {"CAD4 and its Standard export", cad4, exported, false},
  };
  const std::string start = std::string("open \"Open Input Data File\" \"alanine.rfl\"\n") +
                            "press \"Input Data file Format\" \"OK\"\nbrowse \"alanine.par\"\n" + READ_OK +
                            RFINE_OUTPUT;
  for (const ConvertedAgain& c : cases) {
    SCOPED_TRACE(c.name);
    SessionFolder f;
    for (const char* name : {"example_tarvel.dat", "example_cad4.dat", "example.feb", "layouts.par"})
      f.write(name, slurp(layouts + name));
    f.write("atten.par", par.substr(0, par.find("ATTEN  16.5")) + "ATTEN  20.0" +
                             par.substr(par.find("ATTEN  16.5") + 11));
    ASSERT_NE(f.read("atten.par"), par);
    SessionResult r = f.run(start + c.first + WHOLE_RUN + LEAVE);
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    const std::vector<Rfine> once = read_rfine(f.read("run.int"));
    ASSERT_GE(once.size(), 4u);

    std::remove(f.path("run.int").c_str());
    r = f.run(start + c.first + WHOLE_RUN + c.second + WHOLE_RUN + LEAVE);
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    const std::vector<Rfine> again = read_rfine(f.read("run.int"));
    ASSERT_EQ(again.size(), once.size());
    int other = 0;
    for (std::size_t n = 0; n < again.size(); ++n) {
      EXPECT_EQ(again[n].key, once[n].key) << n;
      other += again[n].i != once[n].i;
    }
    EXPECT_EQ(other > 0, c.other_fits) << other << " of " << once.size() << " fits changed";
  }
}

}  // namespace
}  // namespace kalvoro::testing
