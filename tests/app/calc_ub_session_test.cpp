// "Calc UB" in the real program, from session scripts on the bundled example
// (L-alanine, a 6.032, b 12.343, c 5.784 A, its header carrying the matrix it
// was generated from; peak positions mis-set by 0.01 degrees, see
// tools/make_example.cpp) and on data sets made from it here: what the
// refinement keeps when a parameter beside UB cannot be determined or UB
// itself cannot be refined, the misfits it reports with an omega zero, and
// the refusal of a constrained refinement without a crystal system. The log
// and the CIF are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/cif_read.h"
#include "app/session_run.h"

namespace kalvoro::testing {
namespace {

const std::string OPEN_LOG = "menu \"File/Open log file\"\nbrowse \"run\" title \"Open Log File\"\n";
const std::string SINGULAR = "SINGULAR MATRIX IN LSQ FOR XTAL OFFSETS";
const std::string SINGULAR_OMEGA_ZERO = "SINGULAR MATRIX IN LSQ FOR OMEGA ZERO";
const std::string FAILED = "Problem with least squares procedure for unit-cell";
const std::string NO_SYSTEM = "Choose a crystal system for the symmetry-constrained refinement";
const std::string NO_ESDS = "ESDs            NONE: AN EXACT FIT (NO MORE OBSERVATIONS THAN PARAMETERS)";

std::string start(const std::string& data) {
  return "open \"Open Input Data File\" \"" + data + "\"\n"
         "press \"Input Data file Format\" \"OK\"\n"
         "browse \"alanine.par\"\n"
         "expect box \"KALVORO\" \"Data File read in successfully\"\n" +
         OPEN_LOG;
}

// Preprocess with an I/sigma threshold (the program's default when "").
std::string preprocess(const std::string& threshold = "") {
  return "menu \"Utilities/Preprocess\"\n" + (threshold.empty() ? "" : "set widget 5 2 " + threshold + "\n") +
         "press \"Preprocessing Control\" \"Go\"\n"
         "ticks until-stopped\n";
}

const std::string RESULTS_OK = "press \"Cell Refinement Results\" \"Ok\"\n";
const std::string CIF_AND_EXIT =
    "menu \"File/Create Cif\"\n"
    "expect box \"KALVORO\" \"Cif created successfully\"\n"
    "menu \"File/Exit\"\n"
    "answer yes\n";

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The value of a CIF data item (the token after its name); NaN when absent.
double cif_value(const std::string& cif, const std::string& item) {
  for (const std::string& l : lines_of(cif)) {
    std::istringstream in(l);
    std::string name, value;
    if (in >> name >> value && name == item) return std::stod(value);  // "6.0300(3)" reads as 6.03
  }
  return std::nan("");
}

using M3 = std::array<std::array<double, 3>, 3>;

// The orientation matrix of the CIF; false when it has none.
bool cif_matrix(const std::string& cif, M3& ub) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      ub[i][j] = cif_value(cif, "_diffrn_orient_matrix_UB_" + std::to_string(i + 1) + std::to_string(j + 1));
      if (std::isnan(ub[i][j])) return false;
    }
  return true;
}

// One row of the report's table: indices and observed angles, then the
// columns after them (OM(UB) ... DEL-OM).
struct Row {
  int h[3];
  double tth, omega, chi, phi;
  std::vector<double> rest;
};

// The rows of the last report in the log (lines of three indices and at
// least seven numbers after the table head).
std::vector<Row> last_table(const std::string& log) {
  std::vector<Row> rows;
  bool in_table = false;
  for (const std::string& l : lines_of(log)) {
    if (l.find("H   K   L  2TH(") != std::string::npos) {
      rows.clear();
      in_table = true;
      continue;
    }
    if (!in_table) continue;
    std::istringstream in(l);
    Row r;
    double tth_cal = 0;
    if (!(in >> r.h[0] >> r.h[1] >> r.h[2] >> r.tth >> tth_cal >> r.omega >> r.chi >> r.phi)) {
      if (!rows.empty()) in_table = false;
      continue;
    }
    for (double v; in >> v;) r.rest.push_back(v);
    rows.push_back(r);
  }
  return rows;
}

// The " ESDs" lines of the log's reports, in order (without the record's CR).
std::vector<std::string> esd_lines(const std::string& log) {
  std::vector<std::string> out;
  for (std::string l : lines_of(log)) {
    if (l.rfind("ESDs", 0) != 0) continue;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

// The number after "key =" on the last log line that holds it.
double report_value(const std::string& log, const std::string& key) {
  const std::vector<double> v = last_numbers(log, key);
  return v.empty() ? std::nan("") : v[0];
}

// The diffraction vector of setting angles in the Busing-Levy phi-axis
// frame (Busing & Levy 1967, eq. 22 ff.): |x| = 2 sin(theta) / lambda along
// the first row of Omega Chi Phi.
std::array<double, 3> bl_vector(const Row& r, double lambda) {
  const double rad = 3.14159265358979 / 180.0;
  const double co = std::cos(r.omega * rad), so = std::sin(r.omega * rad);
  const double cc = std::cos(r.chi * rad), sc = std::sin(r.chi * rad);
  const double cp = std::cos(r.phi * rad), sp = std::sin(r.phi * rad);
  const double len = 2.0 * std::sin(r.tth * 0.5 * rad) / lambda;
  return {len * (co * cc * cp - so * sp), len * (co * cc * sp + so * cp), len * co * sc};
}

// The example with every omega (columns 40 to 49 of a reflection record,
// F10.4) moved by shift: a diffractometer whose omega zero is -shift.
std::string omegas_shifted(const std::string& rfl, double shift) {
  std::string out;
  for (std::string l : lines_of(rfl)) {
    if (!l.empty() && l[0] == 'R' && l.size() >= 49) {
      char field[16];
      std::snprintf(field, sizeof field, "%10.4f", std::stod(l.substr(39, 10)) + shift);
      l.replace(39, 10, field);
    }
    out += l + "\n";
  }
  return out;
}

// The example with only its reflections of l = 0 (columns 16 to 19): every
// list from it lies in one plane of indices.
std::string only_l_zero(const std::string& rfl) {
  std::string out;
  bool keep = true;
  bool data = false;
  for (const std::string& l : lines_of(rfl)) {
    if (data && !l.empty() && l[0] == 'R') keep = std::stoi(l.substr(15, 4)) == 0;
    if (!data || keep) out += l + "\n";
    if (l.rfind("DATA", 0) == 0) data = true;
  }
  return out;
}

// The rows of a Standard file's header matrix ("U", 3F12.7).
M3 header_matrix(const std::string& rfl) {
  M3 u{};
  int row = 0;
  for (const std::string& l : lines_of(rfl)) {
    if (l.empty() || l[0] != 'U' || row == 3) continue;
    std::istringstream in(l.substr(1));
    in >> u[row][0] >> u[row][1] >> u[row][2];
    ++row;
  }
  EXPECT_EQ(row, 3) << rfl;
  return u;
}

// The example integrated into a Shelx file from its first reflection on.
const std::string SHELX_RUN =
    "menu \"File/Open output file\"\n"
    "open \"Open Output Data File\" \"run.hkl\" filter 2\n"
    "menu \"Integrate/Auto profile fit\"\n"
    "press \"Peak parameter default values\" \"Save + Exit\"\n"
    "set code 108 1\n"
    "press code 108\n"
    "press \"KALVORO V3.5\" \"Start\"\n"
    "ticks until-stopped\n"
    "expect box \"KALVORO\" \"End of File\"\n";

// Three reflections (Preprocess at I/sigma 150) cannot determine crystal
// offsets or an omega zero beside UB. Each choice that asks for them: the
// singular box of that correction once, the corrections stay 0 and the report
// says so, and the matrix refined from the three is kept. It takes the three observed diffraction vectors
// (from the report's angles, by the textbook formula) to their indices, which the header's matrix does not;
// the CIF carries it with its cell, the Standard export its rows, and every Shelx record its direction
// cosines (80 columns; for a cell of right angles the cosines of each beam are those of one unit vector, so
// their squares add up to 1).
TEST(CalcUbSession, ThreeListedReflectionsRefineTheMatrixAndKeepIt) {
  struct Case {
    const char* name;
    const char* toggles;
    const char* kind;
    const std::string& box;
    const char* undetermined;
  };
  const Case cases[] = {
      {"offsets", "toggle \"Unit Cell Refinement\" \"Refine crystal offsets\" on\n",
       "UNCONSTRAINED REFINEMENT WITH CRYSTAL OFFSETS", SINGULAR, "CRYSTAL OFFSETS NOT DETERMINED"},
      {"offsets and omega zero",
       "toggle \"Unit Cell Refinement\" \"Refine crystal offsets\" on\n"
       "toggle \"Unit Cell Refinement\" \"Refine omega zero\" on\n",
       "UNCONSTRAINED REFINEMENT WITH CRYSTAL OFFSETS", SINGULAR,
       "CRYSTAL OFFSETS AND OMEGA ZERO NOT DETERMINED"},
      {"omega zero", "toggle \"Unit Cell Refinement\" \"Refine omega zero\" on\n",
       "UNCONSTRAINED REFINEMENT WITH OMEGA ZERO", SINGULAR_OMEGA_ZERO, "OMEGA ZERO NOT DETERMINED"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SessionFolder f;
    const SessionResult r =
        f.run(start("alanine.rfl") + preprocess("150") +
              "expect box \"KALVORO\" \"    3 Reflections stored for fitting\"\n"
              "menu \"Utilities/Calc UB\"\n" +
              k.toggles +
              "press \"Unit Cell Refinement\" \"Refine\"\n"
              "expect box \"Kalvoro\" \"" +
              k.box +
              "\"\n"
              "expect shown \"Cell Refinement Results\"\n" +
              RESULTS_OK + "expect status \"KALVORO V3.5\" \"Delta-d/d\" 1\n" + SHELX_RUN +
              "menu \"File/Write Std datafile\"\n"
              "open \"Create Standard Data File\" \"reduced\"\n"
              "expect box \"KALVORO\" \"Standard data file written successfully\"\n" +
              CIF_AND_EXIT);
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    EXPECT_EQ(occurrences(r.transcript, "SINGULAR MATRIX"), 1) << r.transcript;
    EXPECT_EQ(occurrences(r.transcript, k.box), 1) << r.transcript;
    EXPECT_EQ(occurrences(r.transcript, FAILED), 0) << r.transcript;

    const std::string log = f.read("run.log");
    // The log's records end in CR LF.
    EXPECT_NE(log.find(std::string(k.kind) + "\r\n " + k.undetermined +
                       " BY THESE REFLECTIONS: KEPT AT 0, UB REFINED ALONE\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("FAILURE IN LEAST-SQUARES"), std::string::npos) << log;
    EXPECT_EQ(report_value(log, "         OMEGA-ZERO ="), 0.0);
    EXPECT_EQ(esd_lines(log), std::vector<std::string>{NO_ESDS}) << log;
    // The value lines of the corrections asked for say that they were not determined.
    const bool omega_zero = std::string(k.undetermined).find("OMEGA ZERO") != std::string::npos;
    const bool offsets = std::string(k.undetermined).find("OFFSETS") != std::string::npos;
    EXPECT_EQ(log.find("OMEGA-ZERO =  0.0000  NOT DETERMINED\r\n") != std::string::npos, omega_zero) << log;
    EXPECT_EQ(log.find("0.0000    0.0000    0.0000  NOT DETERMINED\r\n") != std::string::npos, offsets)
        << log;
    EXPECT_EQ(last_numbers(log, "    CRYSTAL OFFSETS ="), (std::vector<double>{0.0, 0.0, 0.0}));
    const std::vector<Row> rows = last_table(log);
    ASSERT_EQ(rows.size(), 3u) << log;

    const std::string cif = f.read("alanine_kalvoro.cif");
    M3 ub{};
    ASSERT_TRUE(cif_matrix(cif, ub)) << cif;
    EXPECT_EQ(cif_value(cif, "_cell_measurement_reflns_used"), 3.0) << cif;
    const double truth[3] = {6.032, 12.343, 5.784};
    for (int i = 0; i < 3; ++i) {
      const std::string item = std::string("_cell_length_") + "abc"[i];
      EXPECT_NEAR(cif_value(cif, item), truth[i], 0.01 * truth[i]) << item << "\n" << cif;
    }
    const M3 exported = header_matrix(f.read("reduced.rfl"));
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(exported[i][j], ub[i][j], 1.5e-7) << i << "," << j;

    int shelx = 0;
    for (const std::string& l : lines_of(f.read("run.hkl"))) {
      if (l.size() >= 4 && l.compare(0, 12, "   0   0   0") == 0) break;  // the closing record, if any
      ++shelx;
      ASSERT_EQ(l.size(), 80u) << l;
      double incident = 0, diffracted = 0;
      for (int c = 0; c < 6; ++c) {
        const double v = std::stod(l.substr(32 + 8 * c, 8));
        (c % 2 == 0 ? incident : diffracted) += v * v;
      }
      EXPECT_NEAR(incident, 1.0, 2e-3) << l;
      EXPECT_NEAR(diffracted, 1.0, 2e-3) << l;
    }
    EXPECT_GT(shelx, 300);

    const double lambda = cif_value(cif, "_cell_measurement_wavelength");
    for (const Row& row : rows) {
      const std::array<double, 3> x = bl_vector(row, lambda);
      for (int i = 0; i < 3; ++i) {
        const double uh = ub[i][0] * row.h[0] + ub[i][1] * row.h[1] + ub[i][2] * row.h[2];
        // Angles printed to 0.001 degrees and the matrix to 1e-7: 1e-5 of a
        // vector some 0.3 long. The header's matrix misses by up to 5e-5.
        EXPECT_NEAR(uh, x[i], 1.5e-5) << row.h[0] << " " << row.h[1] << " " << row.h[2] << " component " << i;
      }
    }
  }
}

// Every omega of the example moved by +0.08 degrees: "Refine omega zero"
// alone finds the omega zero, and the misfits it reports are those of the
// predictions that carry it, at the level of the generated mis-setting
// (normal, esd 0.01: 0.008 on average), where they were the omega zero
// itself (0.0788). The plain refinement before it, which has no omega zero,
// reports the part of the shift that no turn of the crystal absorbs (0.021).
// The table keeps its narrow layout.
TEST(CalcUbSession, OmegaZeroDataSetReportsMisfitsAtTheNoiseLevel) {
  SessionFolder f;
  f.write("shifted.rfl", omegas_shifted(f.read("alanine.rfl"), 0.08));
  const SessionResult r = f.run(start("shifted.rfl") + preprocess() +
                                "menu \"Utilities/Calc UB\"\n"
                                "press \"Unit Cell Refinement\" \"Refine\"\n" +
                                RESULTS_OK +
                                "menu \"Utilities/Calc UB\"\n"
                                "toggle \"Unit Cell Refinement\" \"Refine omega zero\" on\n"
                                "press \"Unit Cell Refinement\" \"Refine\"\n" +
                                RESULTS_OK +
                                "menu \"File/Exit\"\n"
                                "answer yes\n");
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_EQ(r.transcript.find("error "), std::string::npos) << r.transcript;
  const std::string log = f.read("run.log");
  std::vector<double> averages;
  for (const std::string& l : lines_of(log))
    if (l.rfind("AVERAGE DELTA-OMEGA =", 0) == 0) averages.push_back(std::stod(l.substr(21)));
  ASSERT_EQ(averages.size(), 2u) << log;
  EXPECT_GT(averages[0], 0.015) << log;

  const double omega0 = report_value(log, "         OMEGA-ZERO =");
  EXPECT_NEAR(omega0, 0.08, 0.003) << log;
  EXPECT_LT(averages[1], 0.012) << log;
  const std::vector<Row> rows = last_table(log);
  ASSERT_GT(rows.size(), 100u) << log;
  double sum = 0, largest = 0;
  for (const Row& row : rows) {
    ASSERT_EQ(row.rest.size(), 2u);  // OM(UB) and DEL-OM
    const double d = row.rest[1];
    // DEL-OM = OM(FIT) - (OM(UB) + OMEGA-ZERO), to the printed digits.
    EXPECT_NEAR(d, row.omega - row.rest[0] - omega0, 0.0016);
    sum += std::fabs(d);
    largest = std::max(largest, std::fabs(d));
  }
  EXPECT_NEAR(averages[1], sum / rows.size(), 0.0006);
  EXPECT_NEAR(report_value(log, "    MAX OMEGA ERROR ="), largest, 0.0006);
  EXPECT_LT(largest, 0.05);
}

// "Symmetry constrained" with no crystal system chosen: one box asks for a
// system, nothing is refined or written to the log, and the dialogue stays
// open for a system or "Quit".
TEST(CalcUbSession, SymmetryConstrainedWithoutASystemIsRefused) {
  struct Case {
    const char* name;
    const char* then;
    int reports;
  };
  const Case cases[] = {
      {"then quit", "press \"Unit Cell Refinement\" \"Quit\"\n", 0},
      {"then a system",
       "choose widget 6 24 \"Orthorhombic\"\n"
       "press \"Unit Cell Refinement\" \"Refine\"\n"
       "press \"Cell Refinement Results\" \"Ok\"\n",
       1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SessionFolder f;
    const SessionResult r = f.run(start("alanine.rfl") + preprocess() +
                                  "menu \"Utilities/Calc UB\"\n"
                                  "toggle \"Unit Cell Refinement\" \"Symmetry constrained\" on\n"
                                  "press \"Unit Cell Refinement\" \"Refine\"\n"
                                  "expect box \"Kalvoro\" \"" + NO_SYSTEM + "\"\n"
                                  "expect shown \"Unit Cell Refinement\"\n" +
                                  k.then + "menu \"File/Exit\"\nanswer yes\n");
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    EXPECT_EQ(occurrences(r.transcript, NO_SYSTEM), 1) << r.transcript;
    const std::string log = f.read("run.log");
    EXPECT_EQ(occurrences(log, "RESULTS OF LEAST SQUARES REFINEMENT"), k.reports) << log;
    EXPECT_EQ(log.find("UNCONSTRAINED REFINEMENT"), std::string::npos) << log;
    EXPECT_EQ(occurrences(log, "SYMMETRY-CONSTRAINED TO Orthorhombic"), k.reports) << log;
  }
}

// A list whose indices lie in one plane (the example's l = 0 reflections)
// cannot give a matrix: the failure is reported, and the data file's own
// matrix stays in use: the CIF carries it (its header's rows) and its cell.
TEST(CalcUbSession, AMatrixThatCannotBeRefinedLeavesTheDataFilesOwn) {
  SessionFolder f;
  f.write("zone.rfl", only_l_zero(f.read("alanine.rfl")));
  const SessionResult r = f.run(start("zone.rfl") + preprocess() +
                                "menu \"Utilities/Calc UB\"\n"
                                "press \"Unit Cell Refinement\" \"Refine\"\n"
                                "expect box \"Kalvoro\" \"" + FAILED + "\"\n"
                                "expect hidden \"Cell Refinement Results\"\n" +
                                CIF_AND_EXIT);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_NE(f.read("run.log").find("FAILURE IN LEAST-SQUARES PROCEDURE"), std::string::npos);
  const std::string cif = f.read("zone_kalvoro.cif");
  M3 ub{};
  ASSERT_TRUE(cif_matrix(cif, ub)) << cif;
  const M3 header = header_matrix(f.read("zone.rfl"));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(ub[i][j], header[i][j], 1e-7) << i << "," << j;
  EXPECT_NEAR(cif_value(cif, "_cell_length_b"), 12.343, 0.001) << cif;
}

// The results window after a refinement: the seven esds in view, or none of
// them and "none" in their place.
std::string window_esds(bool shown) {
  std::string checks;
  for (int j = 39; j <= 45; ++j)
    checks += "expect status widget 6 " + std::to_string(j) + (shown ? " 1\n" : " -1\n");
  checks += shown ? "expect status widget 6 51 -1\n"
                  : "expect status widget 6 51 1\nexpect text widget 6 51 \"none\"\n";
  return checks;
}

// The seven cell items of the CIF, read by a real CIF parser, against the
// log's last report: its CELL line and, when the cell has esds, its ESDs line
// (the CIF's value is rounded to its esd's last digit, the esd rounded up to
// one or two digits); without esds, the value alone as CIF writes a value of
// unknown su, to four decimals. A parser that cannot be had skips the test.
void expect_cif_cell(const SessionFolder& f, const std::string& cif_name, const std::string& log,
                     const std::vector<bool>& with_esd, const std::string& reflections) {
  const Parsed p = parse(f.path(cif_name), "gemmi");
  if (p.skipped) GTEST_SKIP() << "no CIF parser: " << p.failure;
  ASSERT_TRUE(p.failure.empty()) << p.failure;
  const std::vector<double> cell = last_numbers(log, "CELL ");
  const std::vector<double> esds = last_numbers(log, "ESDs");
  ASSERT_EQ(cell.size(), 7u) << log;
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE(CELL_TAGS[k]);
    ASSERT_EQ(p.items.count(CELL_TAGS[k]), 1u);
    const std::string& text = p.items.at(CELL_TAGS[k]);
    const CifNumber n = cif_number(text);
    const double log_unit = k < 3 ? 1e-5 : k < 6 ? 1e-3 : 1e-4;
    EXPECT_LE(std::fabs(n.value - cell[k]), n.unit / 2 + log_unit) << text;
    if (with_esd[k]) {
      ASSERT_EQ(esds.size(), 7u) << log;
      ASSERT_GT(n.esd, 0.0) << text;
      EXPECT_GE(n.esd, esds[k] - log_unit / 2) << text;
      EXPECT_LE(n.esd, esds[k] + n.unit + log_unit) << text;
    } else {
      EXPECT_EQ(text.find('('), std::string::npos) << text;
      EXPECT_EQ(n.unit, 1e-4) << text;
    }
  }
  EXPECT_EQ(p.items.at("_cell_measurement_reflns_used"), reflections);
}

// A full refinement (143 reflections), then one from three (Preprocess at
// I/sigma 150). Three fit UB exactly: no esds, and none of the refinement
// before may pass for theirs (once the second report repeated the first
// one's ESDs line and the CIF wrote the new cell with the old esds). A
// refinement constrained to the orthorhombic system has three observations
// to spare even then, and its own esds: the lengths' and the volume's, the
// angles fixed by symmetry.
TEST(CalcUbSession, AnExactFitAfterAFullRefinementShowsNoEsdsOfTheEarlierOne) {
  struct Case {
    const char* name;
    const char* toggles;
    bool esds;
  };
  const Case cases[] = {
      {"unconstrained", "", false},
      {"orthorhombic",
       "toggle \"Unit Cell Refinement\" \"Symmetry constrained\" on\n"
       "choose widget 6 24 \"Orthorhombic\"\n",
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SessionFolder f;
    const SessionResult r = f.run(start("alanine.rfl") + preprocess() +
                                  "menu \"Utilities/Calc UB\"\n"
                                  "press \"Unit Cell Refinement\" \"Refine\"\n" +
                                  window_esds(true) + RESULTS_OK + preprocess("150") +
                                  "expect box \"KALVORO\" \"    3 Reflections stored for fitting\"\n"
                                  "menu \"Utilities/Calc UB\"\n" +
                                  k.toggles + "press \"Unit Cell Refinement\" \"Refine\"\n" +
                                  window_esds(k.esds) + RESULTS_OK + CIF_AND_EXIT);
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    EXPECT_EQ(r.transcript.find("error "), std::string::npos) << r.transcript;

    const std::string log = f.read("run.log");
    const std::vector<std::string> esds = esd_lines(log);
    ASSERT_EQ(esds.size(), 2u) << log;
    EXPECT_EQ(last_numbers(esds[0], "ESDs").size(), 7u) << esds[0];
    if (k.esds) {
      EXPECT_EQ(last_numbers(esds[1], "ESDs").size(), 7u) << esds[1];
      EXPECT_NE(esds[1], esds[0]);
    } else {
      EXPECT_EQ(esds[1], NO_ESDS);
    }
    const std::vector<bool> with_esd = {k.esds, k.esds, k.esds, false, false, false, k.esds};
    expect_cif_cell(f, "alanine_kalvoro.cif", log, with_esd, "3");
  }
}

// The example without the reflections (of any l but 0) that pass an I/sigma of
// 60 in it, found by a first session: at 80 then only reflections of l = 0
// are left to Preprocess, whose indices lie in one plane.
std::string strong_only_in_plane_l0(const SessionFolder& probe) {
  const SessionResult r = probe.run(start("alanine.rfl") + preprocess("60") +
                                    "menu \"Utilities/Calc UB\"\n"
                                    "press \"Unit Cell Refinement\" \"Refine\"\n" +
                                    RESULTS_OK + "menu \"File/Exit\"\nanswer yes\n");
  EXPECT_EQ(r.status, 0) << r.output << r.transcript;
  std::vector<std::array<int, 3>> strong;
  for (const Row& row : last_table(probe.read("run.log")))
    if (row.h[2] != 0) strong.push_back({row.h[0], row.h[1], row.h[2]});
  EXPECT_GT(strong.size(), 10u);
  std::string out;
  bool data = false, keep = true;
  for (const std::string& l : lines_of(probe.read("alanine.rfl"))) {
    if (data && !l.empty() && l[0] == 'R') {
      const std::array<int, 3> h = {std::stoi(l.substr(7, 4)), std::stoi(l.substr(11, 4)),
                                    std::stoi(l.substr(15, 4))};
      keep = std::find(strong.begin(), strong.end(), h) == strong.end();
    }
    if (!data || keep) out += l + "\n";
    if (l.rfind("DATA", 0) == 0) data = true;
  }
  return out;
}

// A refinement that fails (the reflections of a second Preprocess lie in one
// plane) gives back the matrix and cell of the one before, and their esds go
// back with them: the CIF writes that cell with the esds of its report.
TEST(CalcUbSession, AFailedRefinementGivesBackTheEarlierCellWithItsEsds) {
  SessionFolder f;
  f.write("plane.rfl", strong_only_in_plane_l0(f));
  const SessionResult r = f.run(start("plane.rfl") + preprocess() +
                                "menu \"Utilities/Calc UB\"\n"
                                "press \"Unit Cell Refinement\" \"Refine\"\n" +
                                RESULTS_OK + preprocess("80") +
                                "menu \"Utilities/Calc UB\"\n"
                                "press \"Unit Cell Refinement\" \"Refine\"\n"
                                "expect box \"Kalvoro\" \"" +
                                FAILED +
                                "\"\n"
                                "expect hidden \"Cell Refinement Results\"\n" +
                                CIF_AND_EXIT);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::string log = f.read("run.log");
  ASSERT_NE(log.find("FAILURE IN LEAST-SQUARES PROCEDURE"), std::string::npos) << log;
  // Every reflection of the failed list has l = 0.
  const std::size_t failure = log.rfind("FAILURE IN LEAST-SQUARES PROCEDURE");
  int listed = 0;
  for (const std::string& l : lines_of(log.substr(failure))) {
    std::istringstream in(l);
    int h = 0, k = 0, l3 = 0;
    double a = 0;
    if (!(in >> h >> k >> l3 >> a)) continue;
    EXPECT_EQ(l3, 0) << l;
    ++listed;
  }
  EXPECT_GE(listed, 3);
  // The CIF's count of reflections is that of the refinement too, not of
  // the list that failed.
  int used = 0;
  for (const std::string& l : lines_of(log))
    if (l.find(" REFLECTIONS USED") != std::string::npos) used = std::stoi(l);
  EXPECT_GT(used, listed);
  expect_cif_cell(f, "plane_kalvoro.cif", log, {true, true, true, true, true, true, true},
                  std::to_string(used));
}

}  // namespace
}  // namespace kalvoro::testing
