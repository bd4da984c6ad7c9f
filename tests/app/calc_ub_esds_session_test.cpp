// The cell esds of "Calc UB" with an omega zero or crystal offsets refined,
// in the real program: reflection lists generated here from the example's
// matrix with errors of 0.01 degrees on every angle (refinement_sets.h),
// listed by "Preprocess", refined, and the values and esds read back from the
// log, the results window and the CIF. They are those of one joint least
// squares of UB and the corrections (written in the test, in double
// precision: geometry/joint_reference.h), and over many lists they describe
// the scatter. Once the esds were those of UB alone on the corrected omegas:
// from four reflections alpha 0.02 against a scatter of 0.2, three lists in
// four off by more than 3 esds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/cif_read.h"
#include "app/refinement_sets.h"
#include "app/session_run.h"

namespace kalvoro::testing {
namespace {

const char* const CELL_NAMES[7] = {"a", "b", "c", "alpha", "beta", "gamma", "V"};

// Four reflections whose omega zero the matrix can hardly tell from a turn of
// the crystal (it scatters by a third of a degree), and twelve.
const std::vector<blref::V3> FOUR = {{1, 4, 0}, {1, 2, 0}, {0, 3, 1}, {2, 1, 1}};
const std::vector<blref::V3> TWELVE = {{1, 4, 0}, {1, 2, 0}, {0, 3, 1}, {2, 1, 1}, {3, 2, 0}, {1, 6, 1},
                                       {2, 0, 3}, {0, 2, 3}, {3, 5, 2}, {1, 8, 0}, {4, 1, 1}, {2, 7, 3}};

// The "Unit Cell Refinement" toggles of each refinement (the dialogue keeps
// them between showings, so every one is set).
std::string toggles(const jointref::Corrections& which) {
  return std::string("toggle \"Unit Cell Refinement\" \"Symmetry constrained\" off\n") +
         "toggle \"Unit Cell Refinement\" \"Refine crystal offsets\" " + (which.offsets ? "on" : "off") +
         "\n" + "toggle \"Unit Cell Refinement\" \"Refine omega zero\" " + (which.omega_zero ? "on" : "off") +
         "\n";
}

// Opens the data set name.rfl (first at start-up, later by "Open data file"),
// lists its reflections, refines, keeps the results window's layout in
// name.svg and writes the CIF.
std::string refine_set(const std::string& name, std::size_t reflections, const jointref::Corrections& which,
                       bool first) {
  char stored[64];
  std::snprintf(stored, sizeof stored, "%5zu Reflections stored for fitting", reflections);
  return std::string(first ? "" : "menu \"File/Open data file\"\n") + "open \"Open Input Data File\" \"" +
         name +
         ".rfl\"\n"
         "press \"Input Data file Format\" \"OK\"\n"
         "browse \"sets.par\"\n"
         "expect box \"KALVORO\" \"Data File read in successfully\"\n" +
         (first ? "menu \"File/Open log file\"\nbrowse \"run\" title \"Open Log File\"\n" : "") +
         "menu \"Utilities/Preprocess\"\n"
         "press \"Preprocessing Control\" \"Go\"\n"
         "ticks until-stopped\n"
         "expect box \"KALVORO\" \"" +
         stored +
         "\"\n"
         "menu \"Utilities/Calc UB\"\n" +
         toggles(which) +
         "press \"Unit Cell Refinement\" \"Refine\"\n"
         "svg \"" +
         name +
         ".svg\" layout \"Cell Refinement Results\"\n"
         "press \"Cell Refinement Results\" \"Ok\"\n"
         "menu \"File/Create Cif\"\n"
         "expect box \"KALVORO\" \"Cif created successfully\"\n";
}

const std::string EXIT = "menu \"File/Exit\"\nanswer yes\n";

// What one report of the log says: the cell, its esds (none for an exact
// fit), the omega zero and the offsets.
struct Report {
  std::vector<double> cell, esds, omega_zero, offsets;
};

// The reports of the log in order. Each ends with its offsets line.
std::vector<Report> reports(const std::string& log) {
  std::vector<Report> out;
  Report r;
  for (const std::string& l : lines_of(log)) {
    auto numbers = [&](const std::string& key) {
      std::istringstream in(l.substr(l.find(key) + key.size()));
      std::vector<double> v;
      for (double x; in >> x;) v.push_back(x);
      return v;
    };
    // Written with a blank of carriage control before them, which the log
    // does not keep.
    if (l.rfind("CELL ", 0) == 0) r.cell = numbers("CELL ");
    if (l.rfind("ESDs ", 0) == 0) r.esds = numbers("ESDs ");
    if (l.find("OMEGA-ZERO =") != std::string::npos) r.omega_zero = numbers("OMEGA-ZERO =");
    if (l.find("CRYSTAL OFFSETS =") != std::string::npos) {
      r.offsets = numbers("CRYSTAL OFFSETS =");
      out.push_back(r);
      r = Report{};
    }
  }
  return out;
}

// What the "Cell Refinement Results" window shows, read from its layout (svg
// ... layout): for the rows a to "Vol", the value under "Value" and the esd
// under "Esd" (NaN where that display is out of view), and whether "none"
// stands in the esds' place.
struct WindowCell {
  double value[7], esd[7];
  bool none = false;
};

WindowCell window_cell(const std::string& svg) {
  struct Item {
    int x, y;
    bool shown;
    std::string kind, text;
  };
  std::vector<Item> items;
  const std::vector<std::string> lines = lines_of(svg);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& l = lines[i];
    int x = 0, y = 0;
    if (l.rfind("<rect x=", 0) != 0 || std::sscanf(l.c_str(), "<rect x=\"%d\" y=\"%d\"", &x, &y) != 2)
      continue;
    const std::size_t t = l.find("<title>");
    if (t == std::string::npos) continue;
    const std::string& next = lines[i + 1];
    const std::size_t open = next.find('>'), close = next.rfind("</text>");
    if (next.rfind("<text", 0) != 0 || open == std::string::npos || close == std::string::npos) continue;
    items.push_back({x, y, l.find("stroke-dasharray") == std::string::npos,
                     l.substr(t + 7, l.find(' ', t) - t - 7), next.substr(open + 1, close - open - 1)});
  }
  auto label = [&](const std::string& text) {
    for (const Item& it : items)
      if (it.kind == "text" && it.shown && it.text == text) return it;
    ADD_FAILURE() << "no label \"" << text << "\" in the window\n" << svg;
    return Item{-1, -1, false, "", ""};
  };
  const int value_x = label("Value").x, esd_x = label("Esd").x;
  const char* const rows[7] = {"a", "b", "c", "alpha", "beta ", "gamma", "Vol  "};
  WindowCell w;
  for (int k = 0; k < 7; ++k) {
    const int y = label(rows[k]).y;
    w.value[k] = w.esd[k] = std::nan("");
    for (const Item& it : items) {
      if (it.kind != "value" || !it.shown || it.y != y) continue;
      if (it.x == value_x) w.value[k] = std::atof(it.text.c_str());
      if (it.x == esd_x) w.esd[k] = std::atof(it.text.c_str());
    }
  }
  for (const Item& it : items) w.none = w.none || (it.shown && it.text == "none");
  return w;
}

// The CIF's value(esd) of a data item, as written.
CifNumber cif_item(const std::string& cif, const std::string& item) {
  for (const std::string& l : lines_of(cif)) {
    std::istringstream in(l);
    std::string name, value;
    if (in >> name >> value && name == item) return cif_number(value);
  }
  ADD_FAILURE() << "no " << item << " in\n" << cif;
  return {};
}

// The log prints lengths to 5 decimals, angles to 3 and the volume to 4.
double log_unit(int k) { return k < 3 ? 1e-5 : k < 6 ? 1e-3 : 1e-4; }

// Omegas of the settings away from the bisecting position: with offsets
// refined, four reflections measured in bisecting position leave the offsets
// (nearly) undetermined beside UB; at these they fit exactly.
const std::vector<double> OFF_BISECTING = {3.0, -3.0, 2.5, -2.5, 2.0, -2.0, 3.5, -3.5, 1.5, -1.5, 3.0, -3.0};

struct Case {
  const char* name;
  const std::vector<blref::V3>& hkl;
  std::vector<double> omegas;  // of the settings; none: bisecting
  jointref::Corrections which;
  std::uint64_t seed;
};

// One list each: the refined values are the joint least squares', the esds
// too (log, results window and CIF). With offsets, four reflections fit
// UB and the offsets exactly: no esds, and the offsets are the exact fit's.
TEST(CalcUbEsdsSession, EsdsAreThoseOfTheJointLeastSquares) {
  const Case cases[] = {
      {"omega zero, 4 reflections", FOUR, {}, {true, false}, 11},
      {"omega zero, 12 reflections", TWELVE, {}, {true, false}, 12},
      {"offsets, 4 reflections", FOUR, OFF_BISECTING, {false, true}, 13},
      {"offsets, 12 reflections", TWELVE, OFF_BISECTING, {false, true}, 14},
      {"offsets and omega zero, 12 reflections", TWELVE, OFF_BISECTING, {true, true}, 15},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SessionFolder f;
    const std::vector<Measured> list = measured(k.hkl, k.seed, k.omegas);
    const jointref::Fit ref = jointref::joint_fit(observations(list), SET_WAVE1, k.which);
    ASSERT_TRUE(ref.ok);
    f.write("sets.par", set_parameter_file());
    f.write("set.rfl", set_data_file(list));
    const SessionResult r = f.run(refine_set("set", list.size(), k.which, true) + EXIT);
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    EXPECT_EQ(r.transcript.find("SINGULAR"), std::string::npos) << r.transcript;
    EXPECT_EQ(r.transcript.find("WARNING"), std::string::npos) << r.transcript;

    const std::vector<Report> log = reports(f.read("run.log"));
    ASSERT_EQ(log.size(), 1u) << f.read("run.log");
    const Report& rep = log[0];
    ASSERT_EQ(rep.cell.size(), 7u);
    ASSERT_EQ(rep.omega_zero.size(), 1u);
    ASSERT_EQ(rep.offsets.size(), 3u);
    // The corrections: the same minimum, to the printed digits.
    EXPECT_NEAR(rep.omega_zero[0], ref.omega0, 0.01 * ref.omega0_esd + 1e-4);
    for (int i = 0; i < 3; ++i) {
      // An exact fit has no esds: to 1 % of the value.
      const double esd = ref.dof > 0 ? ref.xoff_esd[i] : std::fabs(ref.xoff[i]);
      EXPECT_NEAR(rep.offsets[i], ref.xoff[i], 0.01 * esd + 1e-4) << "offset " << i + 1;
    }

    const std::string cif = f.read("set_kalvoro.cif");
    const WindowCell window = window_cell(f.read("set.svg"));
    EXPECT_EQ(window.none, ref.dof <= 0);
    for (int c = 0; c < 7; ++c) {
      SCOPED_TRACE(CELL_NAMES[c]);
      const double tol = ref.dof > 0 ? 0.01 * ref.cell_esd[c] : 1e-4 * EXAMPLE_CELL[c];
      EXPECT_NEAR(rep.cell[c], ref.cell[c], tol + log_unit(c));
      EXPECT_NEAR(window.value[c], ref.cell[c], tol + log_unit(c));
      const CifNumber n = cif_item(cif, CELL_TAGS[c]);
      if (ref.dof <= 0) {
        EXPECT_EQ(n.esd, 0.0);
        EXPECT_TRUE(std::isnan(window.esd[c]));
        continue;
      }
      // The joint esd, to 2 % (the esds are a double-precision
      // propagation on both sides; the rest is the 32-bit cell).
      ASSERT_EQ(rep.esds.size(), 7u);
      EXPECT_NEAR(rep.esds[c], ref.cell_esd[c], 0.02 * ref.cell_esd[c] + log_unit(c));
      EXPECT_NEAR(window.esd[c], ref.cell_esd[c], 0.02 * ref.cell_esd[c] + log_unit(c));
      // The CIF rounds the esd up to its last digit.
      EXPECT_GE(n.esd, 0.98 * ref.cell_esd[c] - n.unit / 2);
      EXPECT_LE(n.esd, 1.02 * ref.cell_esd[c] + n.unit);
      EXPECT_NEAR(n.value, ref.cell[c], n.unit / 2 + tol);
    }
    if (ref.dof <= 0) {
      EXPECT_TRUE(rep.esds.empty()) << "an exact fit has no esds";
    }
  }
}

// A Monte Carlo of the headline case: 40 lists of the same four reflections,
// omega zero refined, in one session, the esds read from the log. They
// describe the errors of the cell: at most a few lists lie more than 3 esds
// from the true cell (3 to 7 of the 40 in each value; with two degrees of
// freedom Student's t puts 9.5 % beyond 3), and the esds are half to four
// fifths of the rms error (the least squares counts every component of a
// diffraction vector alike, where 2theta errors weigh more along it than
// the other angles across it). With the esds of UB alone 36 lists were off
// by more than 3 esds in b, 29 in alpha, 32 in gamma, their esds a tenth of
// the rms error.
TEST(CalcUbEsdsSession, EsdsFollowTheScatterOverManyLists) {
  SessionFolder f;
  f.write("sets.par", set_parameter_file());
  constexpr int LISTS = 40;
  const jointref::Corrections which{true, false};
  std::string script;
  for (int n = 1; n <= LISTS; ++n) {
    const std::string name = "list" + std::to_string(n);
    f.write(name + ".rfl", set_data_file(measured(FOUR, 500 + n)));
    script += refine_set(name, FOUR.size(), which, n == 1);
  }
  const SessionResult r = f.run(script + EXIT);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::vector<Report> log = reports(f.read("run.log"));
  ASSERT_EQ(log.size(), static_cast<std::size_t>(LISTS));
  int beyond[7] = {};
  double sq_error[7] = {}, sq_esd[7] = {};
  for (const Report& rep : log) {
    ASSERT_EQ(rep.cell.size(), 7u);
    ASSERT_EQ(rep.esds.size(), 7u);
    for (int c = 0; c < 7; ++c) {
      const double error = rep.cell[c] - EXAMPLE_CELL[c];
      sq_error[c] += error * error;
      sq_esd[c] += rep.esds[c] * rep.esds[c];
      if (std::fabs(error) > 3.0 * rep.esds[c]) ++beyond[c];
    }
  }
  for (int c = 0; c < 7; ++c) {
    SCOPED_TRACE(CELL_NAMES[c]);
    EXPECT_LE(beyond[c], LISTS / 4);
    const double ratio = std::sqrt(sq_esd[c] / sq_error[c]);
    EXPECT_GT(ratio, 0.4);
    EXPECT_LT(ratio, 2.0);
  }
}

}  // namespace
}  // namespace kalvoro::testing
