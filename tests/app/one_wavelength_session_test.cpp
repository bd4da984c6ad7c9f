// One wavelength declared in the parameter file: one line everywhere, on
// the real executable, whatever the second wavelength field of the WAVEL
// line holds. A data set generated with a single line (no alpha2 peak at
// all) is reduced to a "Shelx hkl" file; every way of declaring one
// wavelength must give the reduction of "WAVEL 1 0.70930 0.0 0.0": the same
// records, each near the truth the data were made from, no alpha2 ratio
// rejection in the log and no alpha2 marker in the scan plot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fit_orders.h"
#include "session_run.h"
#include "support/reduction_set.h"

namespace kalvoro::testing {
namespace {

namespace kt = kalvoro_test;

struct Reduced {
  std::map<std::string, kt::Hklf4> records;  // by "h k l"
  std::string log;
  std::string plot;  // the scan plot of the 21st reflection or so
  int within = 0;    // records within 4 esds of the true intensity
};

std::string key_of(int h, int k, int l) {
  return std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l);
}

// Reduces a set of 200 single-line reflections declared with these WAVEL
// values; before "Start", extra plays what the user does in the fitting
// dialogue.
Reduced reduce(const char* wavel_values, const std::string& extra, std::vector<kt::TrueReflection>& truth) {
  SessionFolder f;
  kt::ReductionSpec spec;
  spec.reflections = 200;
  spec.misset_every = 0;
  spec.iratio = 0.0;
  spec.wavel_values = wavel_values;
  truth = kt::write_reduction_set(f.path("set.rfl"), f.path("set.par"), spec);
  const SessionResult r = f.run(
      "open \"Open Input Data File\" \"set.rfl\"\n"
      "press \"Input Data file Format\" \"OK\"\n"
      "browse \"set.par\"\n"
      "expect box \"KALVORO\" \"Data File read in successfully\"\n"
      "menu \"File/Open log file\"\nbrowse \"set.log\"\n"
      "menu \"File/Open output file\"\n"
      "open \"Open Output Data File\" \"set.hkl\" filter 2\n" +
      AUTO + extra + START + ticks(20) + "svg \"scan.svg\"\n" + TO_THE_END + LEAVE);
  EXPECT_EQ(r.status, 0) << r.output << r.transcript;
  Reduced out;
  out.log = f.read("set.log");
  out.plot = f.read("scan.svg");
  std::map<std::string, const kt::TrueReflection*> by_hkl;
  for (const kt::TrueReflection& t : truth)
    if (t.std_index == 0) by_hkl[key_of(t.h, t.k, t.l)] = &t;
  for (const std::string& line : lines_of(f.read("set.hkl"))) {
    const kt::Hklf4 h = kt::read_hklf4(line);
    EXPECT_TRUE(h.ok) << line;
    const std::string key = key_of(h.h, h.k, h.l);
    // A standard's indices stand twice or more in the file: they are kept once.
    out.records.emplace(key, h);
    const auto t = by_hkl.find(key);
    if (t == by_hkl.end()) continue;
    const double truth_lp = t->second->intensity * kt::lp_no_mono(t->second->twotheta);
    if (std::fabs(h.i - truth_lp) < 4.0 * h.sigma) ++out.within;
  }
  return out;
}

// The peak markers of a scan plot: its lines in the markers' colour (the
// graphics layer's colour index 7, drawn as #c0a000).
int marker_strokes(const std::string& svg) {
  int n = 0;
  for (const std::string& l : lines_of(svg))
    if (l.find("<line") != std::string::npos && l.find("stroke=\"#c0a000\"") != std::string::npos) ++n;
  return n;
}

// The count of a reject reason in the last fit summary of the log.
int reason_count(const std::string& log, const std::string& label) {
  int n = -1;
  for (const std::string& l : lines_of(log)) {
    const std::size_t at = l.find(label);
    if (at != std::string::npos) n = std::atoi(l.substr(at + label.size()).c_str());
  }
  return n;
}

TEST(OneWavelengthSession, OneDeclaredWavelengthFitsOneLineWhateverTheSecondFieldHolds) {
  std::vector<kt::TrueReflection> truth;
  const Reduced plain = reduce("1 0.70930 0.0 0.0", "", truth);
  int reflections = 0;
  for (const kt::TrueReflection& t : truth) reflections += t.std_index == 0;
  ASSERT_EQ(reflections, 200);
  // Nearly all of a clean single-line set passes, each near its truth.
  ASSERT_GE(static_cast<int>(plain.records.size()), 185) << plain.log;
  EXPECT_GE(plain.within, static_cast<int>(plain.records.size()) * 95 / 100);

  struct Case {
    const char* what;
    const char* wavel_values;
    std::string extra;
  };
  const Case cases[] = {
      {"the alpha2 wavelength and ratio left on the line", "1 0.70930 0.71359 0.5", ""},
      {"the alpha2 wavelength left on the line, ratio 0", "1 0.70930 0.71359 0.0", ""},
      {"the Iratio switched to refined in the dialogue", "1 0.70930 0.71359 0.5", "toggle widget 4 36 on\n"},
      {"the Iratio start value typed into the dialogue", "1 0.70930 0.71359 0.5",
       "toggle widget 4 66 off\nset widget 4 26 0.5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reduced one = reduce(c.wavel_values, c.extra, truth);
    EXPECT_EQ(one.records.size(), plain.records.size()) << one.log;
    int same = 0;
    for (const auto& [key, r] : one.records) {
      const auto p = plain.records.find(key);
      if (p != plain.records.end() && std::fabs(p->second.i - r.i) <= 0.01 * r.sigma + 0.02) ++same;
    }
    EXPECT_GE(same, static_cast<int>(plain.records.size()) - 2);
    EXPECT_GE(one.within, static_cast<int>(one.records.size()) * 95 / 100);
    EXPECT_EQ(reason_count(one.log, "ALPHA1/2 RATIO OUT OF RANGE"), 0) << one.log;
    EXPECT_NE(one.log.find("IRATIO     FIXED AT 0.00"), std::string::npos) << one.log;
    EXPECT_EQ(marker_strokes(one.plot), marker_strokes(plain.plot)) << one.plot;
  }
  EXPECT_EQ(marker_strokes(plain.plot), 1) << plain.plot;
}

}  // namespace
}  // namespace kalvoro::testing
