// The "Calc UB" command driven from session scripts: the choice in "Unit
// Cell Refinement", the state each outcome leaves, the results window and
// the log report.
#include "geometry/calc_ub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "bl_reference.h"
#include "geometry/cell.h"
#include "geometry/lsvec_work.h"
#include "platform/script.h"
#include "refine_reference.h"
#include "refine_windows.h"
#include "support/files.h"
#include "textio/channels.h"

namespace kalvoro {
namespace {

class CalcUb : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_backend(nullptr);
    RESET_RECORDS();
    LSVEC_WORK = LsvecWork{};
    refwin::build();
    platform::clear_boxes();
  }
  void TearDown() override {
    textio::close(UNIT::LOG);
    platform::set_backend(nullptr);
    platform::reset();
  }

  void open_log() {
    log_path_ = testing::own_path(".log");
    ASSERT_TRUE(textio::open(UNIT::LOG, log_path_, textio::OpenMode::NEW_OR_REPLACE, true));
    PROGRAM_STATE.LOG_OPEN = 1;
  }
  // The log's lines as they stand on disk (control characters taken off).
  std::vector<std::string> log_lines() {
    textio::close(UNIT::LOG);
    PROGRAM_STATE.LOG_OPEN = 0;
    std::vector<std::string> lines;
    std::istringstream in(testing::slurp(log_path_));
    std::string l;
    while (std::getline(in, l)) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
    }
    return lines;
  }
  // Runs CALC_UB with the script playing the user; "" when the script fitted.
  std::string run(const std::string& script) {
    try {
      platform::ScriptedSession session(script);
      CALC_UB();
      session.finish();
    } catch (const platform::ScriptFailure& f) {
      return f.what();
    }
    return "";
  }

  std::string log_path_;
};

int32 delta_d_status() { return platform::find(WIDGETS.WIDGET_ID(3, 36))->status; }

std::vector<std::string> box_texts() {
  std::vector<std::string> t;
  for (const auto& b : platform::boxes()) t.push_back(b.title + ": " + b.text);
  return t;
}

TEST_F(CalcUb, TwoReflectionsAreRefusedWithoutTheDialogue) {
  refref::fill_list_of(blref::test_cells()[3], blref::umatrix(), {{1, 0, 0}, {0, 1, 0}}, 1);
  ORIENTATION.UB_FLAG = 1;
  CRYSTAL_OFFSETS.XOFF(1) = 0.5f;
  CRYSTAL_OFFSETS.OMEGA0 = 0.25f;
  open_log();
  EXPECT_EQ(run(""), "");  // no event is asked for
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Kalvoro: Too Few Reflections for Least Squares"});
  EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
  EXPECT_EQ(CRYSTAL_OFFSETS.XOFF(1), 0.5f);
  EXPECT_EQ(CRYSTAL_OFFSETS.OMEGA0, 0.25f);
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(CalcUb, QuitChangesNothingAndClosingTheDialogueDoesNotEndIt) {
  refref::fill_list(blref::test_cells()[3], blref::umatrix(), 10, 1);
  ORIENTATION.UB_FLAG = 1;
  CRYSTAL_OFFSETS.XOFF(2) = 0.5f;
  open_log();
  EXPECT_EQ(run("expect shown \"Unit Cell Refinement\"\n"
                "expect status widget 6 24 -1\n"  // the list only while "Symmetry constrained" is on
                "close \"Unit Cell Refinement\"\n"
                "toggle \"Unit Cell Refinement\" \"Symmetry constrained\" on\n"
                "expect status widget 6 24 1\n"
                "press \"Unit Cell Refinement\" \"Quit\"\n"
                "expect hidden \"Unit Cell Refinement\"\n"),
            "");
  EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
  EXPECT_EQ(CRYSTAL_OFFSETS.XOFF(2), 0.5f);
  EXPECT_TRUE(platform::boxes().empty());
  EXPECT_TRUE(log_lines().empty());
  EXPECT_EQ(delta_d_status(), 0);
}

// The plain refinement of exact data, its results window and its log report
// line for line.
TEST_F(CalcUb, UnconstrainedRefinementReportsTableAndCell) {
  const blref::Cell c = blref::test_cells()[3];
  refref::fill_list(c, blref::umatrix(), 12, 2);
  CRYSTAL_OFFSETS.XOFF(1) = 0.5f;  // discarded before the refinement
  CRYSTAL_OFFSETS.OMEGA0 = 0.25f;
  open_log();
  EXPECT_EQ(run("press \"Unit Cell Refinement\" \"Refine\"\n"
                "expect shown \"Cell Refinement Results\"\n"
                "expect value widget 6 32 5.21000\n"
                "expect value widget 6 33 7.93000\n"
                "expect value widget 6 37 90.000\n"
                "expect value widget 6 46 0.0000\n"
                "expect value widget 6 49 0.0000\n"
                "expect value widget 6 50 12\n"
                "press \"Cell Refinement Results\" \"Ok\"\n"
                "expect hidden \"Cell Refinement Results\"\n"),
            "");
  EXPECT_TRUE(platform::boxes().empty());
  EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
  EXPECT_EQ(CRYSTAL_OFFSETS.XOFF(1), 0.0f);
  EXPECT_EQ(CRYSTAL_OFFSETS.OMEGA0, 0.0f);
  EXPECT_EQ(delta_d_status(), 1);
  // The reciprocal cell follows the new matrix.
  EXPECT_NEAR(ORIENTATION.RCELL(1), 1.0 / c.a, 1e-6);
  EXPECT_EQ(ORIENTATION.UBT(1, 2), ORIENTATION.UB(2, 1));

  const std::vector<std::string> log = log_lines();
  ASSERT_GE(log.size(), 40u);
  const std::vector<std::string> head = {
      "",
      "",
      "RESULTS OF LEAST SQUARES REFINEMENT OF CELL PARAMETERS",
      "",
      " UNCONSTRAINED REFINEMENT ",
      "",
      "  H   K   L  2TH(det)  2TH(cal) OM(FIT)     CHI     PHI   OM(UB)   DEL-OM",
      "",
  };
  for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(log[i], head[i]) << i;
  for (int n = 1; n <= 12; ++n) {
    const std::string& row = log[head.size() + n - 1];
    ASSERT_EQ(row.size(), 74u) << row;  // 75 columns composed, the first taken by carriage control
    // The observed 2theta against the one of the refined cell, and a misfit of (almost) nothing.
    EXPECT_NEAR(std::stod(row.substr(11, 9)), REFLECTION_LIST.ANGOBS(n, 1), 6e-5) << row;
    EXPECT_NEAR(std::stod(row.substr(20, 9)), REFLECTION_LIST.ANGOBS(n, 1), 2e-4) << row;
    EXPECT_NEAR(std::stod(row.substr(65, 9)), 0.0, 0.0015) << row;
  }
  const std::size_t t = head.size() + 12;
  EXPECT_EQ(log[t], "");
  EXPECT_EQ(log[t + 1], "");
  EXPECT_EQ(log[t + 2], " Unconstrained Orientation Matrix ");
  EXPECT_EQ(log[t + 3], "    (For Busing Levy axes and circle parities)");
  EXPECT_EQ(log[t + 4], "");
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(log[t + 4 + r].size(), 35u);
  EXPECT_EQ(log[t + 8], "");
  EXPECT_EQ(log[t + 9], "");
  EXPECT_EQ(log[t + 10].substr(0, 16), "CELL            ");
  {
    std::istringstream cell(log[t + 10].substr(16));
    const double truth[7] = {5.21, 7.93, 11.62, 90, 90, 90, 5.21 * 7.93 * 11.62};
    for (double v : truth) {
      double x = 0;
      cell >> x;
      EXPECT_NEAR(x, v, 5e-4 * v);
    }
    EXPECT_EQ(log[t + 10].size(), 16u + 3 * 9 + 3 * 8 + 10);
  }
  EXPECT_EQ(log[t + 11].substr(0, 16), "ESDs            ");
  EXPECT_EQ(log[t + 12], "");
  EXPECT_EQ(log[t + 13], "       12 REFLECTIONS USED");
  EXPECT_EQ(log[t + 14].substr(0, 22), "AVERAGE DELTA-OMEGA = ");
  EXPECT_EQ(log[t + 15].substr(0, 22), "    MAX OMEGA ERROR = ");
  EXPECT_EQ(log[t + 16], "         OMEGA-ZERO =  0.0000");
  EXPECT_EQ(log[t + 17], "");
  EXPECT_EQ(log[t + 18], "    CRYSTAL OFFSETS =     0.0000    0.0000    0.0000");
  EXPECT_EQ(log[t + 19], "");
  EXPECT_EQ(log.size(), t + 20);
}

// A reflection listed with a negative 2theta (the same vector seen with chi
// and phi on the other side): its calculated 2theta is printed negative too.
TEST_F(CalcUb, NegativeTwoThetaIsReportedNegative) {
  const blref::Cell c = blref::test_cells()[0];
  refref::fill_list(c, blref::umatrix(), 10, 4);
  const blref::V3 x = blref::mul(blref::ub(c), blref::hkl_vector(REFLECTION_LIST.HKLREF(1, 1), REFLECTION_LIST.HKLREF(1, 2),
                                                                 REFLECTION_LIST.HKLREF(1, 3)));
  const blref::Angles a = blref::bisecting(x, refref::LAMBDA);
  const float mirrored[4] = {static_cast<float>(-a[0]), 0.0f, static_cast<float>(-a[2]),
                             static_cast<float>(a[3] + 180.0)};
  for (int k = 1; k <= 4; ++k) REFLECTION_LIST.ANGOBS(1, k) = mirrored[k - 1];
  open_log();
  EXPECT_EQ(run("press \"Unit Cell Refinement\" \"Refine\"\n"
                "press \"Cell Refinement Results\" \"Ok\"\n"),
            "");
  const std::vector<std::string> log = log_lines();
  ASSERT_GT(log.size(), 8u);
  const std::string& row = log[8];
  EXPECT_NEAR(std::stod(row.substr(11, 9)), -a[0], 1e-4) << row;
  EXPECT_NEAR(std::stod(row.substr(20, 9)), -a[0], 2e-4) << row;
  EXPECT_NEAR(std::stod(row.substr(65, 9)), 0.0, 0.0015) << row;
}

// Both other toggles on: the offsets are refined with the omega zero, the
// kind line names the offsets only, and the table carries the offset columns.
TEST_F(CalcUb, OffsetsWithOmegaZeroGiveTheWideTable) {
  refref::Mounting m;
  m.xoff = {0.06, -0.04, 0.05};
  refref::fill_list(blref::test_cells()[0], blref::umatrix(), 40, 5, {}, m);
  open_log();
  EXPECT_EQ(run("toggle \"Unit Cell Refinement\" \"Refine crystal offsets\" on\n"
                "toggle \"Unit Cell Refinement\" \"Refine omega zero\" on\n"
                "press \"Unit Cell Refinement\" \"Refine\"\n"
                "press \"Cell Refinement Results\" \"Ok\"\n"),
            "");
  EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
  EXPECT_NE(CRYSTAL_OFFSETS.OMEGA0, 0.0f);
  EXPECT_NEAR(CRYSTAL_OFFSETS.XOFF(1), 0.06, 3e-3);
  EXPECT_EQ(platform::find(WIDGETS.WIDGET_ID(6, 46))->value, CRYSTAL_OFFSETS.XOFF(1));
  EXPECT_EQ(platform::find(WIDGETS.WIDGET_ID(6, 49))->value, CRYSTAL_OFFSETS.OMEGA0);
  const std::vector<std::string> log = log_lines();
  ASSERT_GE(log.size(), 8u + 40u);
  EXPECT_EQ(log[4], " UNCONSTRAINED REFINEMENT WITH CRYSTAL OFFSETS");
  EXPECT_EQ(log[5], "  H   K   L  2TH(DET)  2TH(cal) OM(FIT)     CHI     PHI   OM(UB) + OM(OFF) = OM(CALC)   DEL-OM");
  EXPECT_EQ(log[6], "");
  for (int n = 1; n <= 40; ++n) {
    const std::string& row = log[6 + n];
    ASSERT_EQ(row.size(), 92u) << row;
    // OM(UB) + OM(OFF) = OM(CALC), and OM(FIT) - OM(CALC) = DEL-OM, to the last printed digit.
    const double w_ub = std::stod(row.substr(56, 9)), w_off = std::stod(row.substr(65, 9));
    const double w_calc = std::stod(row.substr(74, 9)), d = std::stod(row.substr(83, 9));
    EXPECT_NEAR(w_ub + w_off, w_calc, 0.0011) << row;
    EXPECT_NEAR(std::stod(row.substr(29, 9)) - w_calc, d, 0.0011) << row;
    EXPECT_LT(std::fabs(d), 0.003) << row;
  }
}

TEST_F(CalcUb, ConstrainedRefinementNamesItsSystem) {
  refref::fill_list(blref::test_cells()[3], blref::umatrix(), 20, 5, {0.01, 0.005, 0.02, 0.02});
  open_log();
  EXPECT_EQ(run("toggle \"Unit Cell Refinement\" \"Symmetry constrained\" on\n"
                "choose widget 6 24 \"Orthorhombic\"\n"
                "toggle \"Unit Cell Refinement\" \"Refine crystal offsets\" on\n"
                "press \"Unit Cell Refinement\" \"Refine\"\n"
                "expect value widget 6 35 90.000\n"
                "expect value widget 6 42 0.000\n"
                "press \"Cell Refinement Results\" \"Ok\"\n"),
            "");
  EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
  const std::vector<std::string> log = log_lines();
  ASSERT_GE(log.size(), 8u);
  EXPECT_EQ(log[4], " SYMMETRY-CONSTRAINED TO Orthorhombic" + std::string(25 - 12, ' ') + " NO XTAL OFFSETS");
  // The table follows the offsets toggle, not the refinement that ran:
  // offset columns, with shifts of 0.
  EXPECT_EQ(log[7].size(), 92u);
  EXPECT_EQ(log[7].substr(65, 9), "    0.000");
}

// "Symmetry constrained" on without one of the six systems chosen (no entry,
// or an entry the list should not have): one box asks for a system, nothing
// is refined and the dialogue waits on, for "Quit" or for a system.
TEST_F(CalcUb, NoSystemChosenIsRefusedAndTheDialogueWaits) {
  struct Case {
    const char* choice;
    const char* then;
    std::string kind;  // the log's kind line, "" for none
  };
  const Case cases[] = {
      {"", "press \"Unit Cell Refinement\" \"Quit\"\n", ""},
      {"choose widget 6 24 7\n", "press \"Unit Cell Refinement\" \"Quit\"\n", ""},
      {"", "choose widget 6 24 \"Orthorhombic\"\npress \"Unit Cell Refinement\" \"Refine\"\n"
           "press \"Cell Refinement Results\" \"Ok\"\n",
       " SYMMETRY-CONSTRAINED TO Orthorhombic" + std::string(25 - 12, ' ') + " NO XTAL OFFSETS"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.choice) + k.then);
    RESET_RECORDS();
    refwin::build();
    platform::clear_boxes();
    gmSetListEntry(WIDGETS.WIDGET_ID(6, 24), GLIST_ADD, "Triclinic");
    refref::fill_list(blref::test_cells()[3], blref::umatrix(), 10, 5);
    ORIENTATION.UB_FLAG = 1;
    ORIENTATION.UB(1, 1) = 0.125f;
    CRYSTAL_OFFSETS.OMEGA0 = 0.25f;
    open_log();
    EXPECT_EQ(run(std::string("toggle \"Unit Cell Refinement\" \"Symmetry constrained\" on\n") + k.choice +
                  "press \"Unit Cell Refinement\" \"Refine\"\n"
                  "expect box \"Kalvoro\" \"Choose a crystal system for the symmetry-constrained refinement\"\n"
                  "expect shown \"Unit Cell Refinement\"\n" +
                  k.then),
              "");
    EXPECT_EQ(platform::boxes().size(), 1u);
    EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
    const std::vector<std::string> log = log_lines();
    if (k.kind.empty()) {
      EXPECT_EQ(ORIENTATION.UB(1, 1), 0.125f);
      EXPECT_EQ(CRYSTAL_OFFSETS.OMEGA0, 0.25f);
      EXPECT_TRUE(log.empty());
    } else {
      ASSERT_GT(log.size(), 4u);
      EXPECT_EQ(log[4], k.kind);
    }
  }
}

// Omega zero alone on indices in one plane: its kind line is written first,
// then the failure with the input list. The matrix in use before (the data
// file's own, say), its cell, offsets and omega zero stay in use, and
// "Delta-d/d" keeps the state an earlier success gave it.
TEST_F(CalcUb, FailureReportsTheInputAndKeepsTheMatrixBefore) {
  const blref::Cell c = blref::test_cells()[3];
  refref::fill_list_of(c, blref::umatrix(), {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, -1, 0}}, 5);
  blref::store(blref::ub(c), ORIENTATION.UB);
  OMTOB();
  RECIP_CELL_FROM_UB();
  ORIENTATION.CELLESD.fill(0.0025f);
  ORIENTATION.ESD_FLAG = 1;
  ORIENTATION.UB_FLAG = 1;
  CRYSTAL_OFFSETS.XOFF(2) = 0.5f;
  CRYSTAL_OFFSETS.OMEGA0 = 0.25f;
  const Orientation before = ORIENTATION;
  gmSetWidgetStatus(WIDGETS.WIDGET_ID(3, 36), GSTATUS_SELECTABLE);
  open_log();
  EXPECT_EQ(run("toggle \"Unit Cell Refinement\" \"Refine omega zero\" on\n"
                "press \"Unit Cell Refinement\" \"Refine\"\n"
                "expect hidden \"Cell Refinement Results\"\n"),
            "");
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"Kalvoro: Singular matrix in LUDCMP",
                                                   "Kalvoro: Problem with least squares procedure for unit-cell"}));
  EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ORIENTATION.UB.v[i], before.UB.v[i]) << i;
  for (int k = 1; k <= 7; ++k) {
    EXPECT_EQ(ORIENTATION.CELL(k), before.CELL(k)) << k;
    EXPECT_EQ(ORIENTATION.CELLESD(k), 0.0025f) << k;
  }
  EXPECT_EQ(ORIENTATION.ESD_FLAG, 1);  // the esds go back with the cell they belong to
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(ORIENTATION.RCELL(k), before.RCELL(k)) << k;
  EXPECT_EQ(CRYSTAL_OFFSETS.XOFF(2), 0.5f);
  EXPECT_EQ(CRYSTAL_OFFSETS.OMEGA0, 0.25f);
  EXPECT_EQ(delta_d_status(), 1);
  const std::vector<std::string> log = log_lines();
  const std::vector<std::string> expected = {
      "", "", "RESULTS OF LEAST SQUARES REFINEMENT OF CELL PARAMETERS", "", " UNCONSTRAINED REFINEMENT WITH OMEGA ZERO",
      "", " FAILURE IN LEAST-SQUARES PROCEDURE, INPUT DATA WERE:", "",
      "  H   K   L  2THETA   OM(FIT)    CHI      PHI   ", ""};
  ASSERT_EQ(log.size(), expected.size() + 4);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(log[i], expected[i]) << i;
  EXPECT_EQ(log[10].substr(0, 11), "  1   0   0");
  EXPECT_EQ(log[10].size(), 11u + 36u);
  EXPECT_EQ(log[13].substr(0, 11), "  2  -1   0");
}

// A constrained refinement that fails after its unconstrained stage keeps
// that matrix in use: the reciprocal cell and the transpose are made to
// describe it (the esds of no refinement belong to it). Since the test for a
// singular idealisation no longer depends on the cell's size, only a matrix
// without a cell of its own fails there: OMTOB says so too.
TEST_F(CalcUb, FailedConstraintLeavesTheUnconstrainedMatrixWithItsReciprocalCell) {
  // 0 0 1 measured where 2 0 0 lies: the unconstrained c* runs along a*, twice as long.
  const blref::Cell ortho = blref::test_cells()[3];
  refref::fill_list_of(ortho, blref::umatrix(), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}}, 5);
  for (int i = 1; i <= 4; ++i) REFLECTION_LIST.ANGOBS(3, i) = REFLECTION_LIST.ANGOBS(4, i);
  REFLECTION_LIST.NREF = 3;
  ORIENTATION.CELLESD.fill(0.25f);
  ORIENTATION.ESD_FLAG = 1;
  ORIENTATION.RCELL.fill(1.0f);
  EXPECT_EQ(run("toggle \"Unit Cell Refinement\" \"Symmetry constrained\" on\n"
                "choose widget 6 24 3\n"
                "press \"Unit Cell Refinement\" \"Refine\"\n"),
            "");
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"Kalvoro: Normal Equations Matrix in LSVEC is Singular",
                                                   "Kalvoro: Invalid Orientation Matrix in OMTOB",
                                                   "Kalvoro: Problem with least squares procedure for unit-cell"}));
  EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
  EXPECT_EQ(delta_d_status(), 0);
  EXPECT_NEAR(ORIENTATION.RCELL(1), 1.0 / ortho.a, 1e-6);
  EXPECT_NEAR(ORIENTATION.RCELL(2), 1.0 / ortho.b, 1e-6);
  EXPECT_NEAR(ORIENTATION.RCELL(3), 2.0 / ortho.a, 1e-6);
  EXPECT_NEAR(ORIENTATION.RCELL(6), 90.0, 1e-3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(ORIENTATION.UBT(i, j), ORIENTATION.UB(j, i));
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(ORIENTATION.CELLESD(k), 0.0f) << k;
  EXPECT_EQ(ORIENTATION.ESD_FLAG, 0);
}

// Crystal offsets (alone, with the omega zero) and the omega zero alone from
// three reflections: UB takes all their information, so the corrections
// cannot be refined. The singular box of the correction once; they stay 0,
// the report says so, and the matrix of the three reflections is refined and
// kept, with the results window and the whole report, whose misfits are nil.
// An exact fit: the cell has no esds, neither in the window nor in the report.
TEST_F(CalcUb, CorrectionsThatCannotBeDeterminedStayZeroAndTheMatrixIsKept) {
  struct Case {
    const char* toggles;
    const char* kind;
    std::size_t row_width;
    const char* box;
    const char* what;  // the corrections not determined
    bool omega_zero, offsets;
  };
  const Case cases[] = {
      {"toggle \"Unit Cell Refinement\" \"Refine crystal offsets\" on\n",
       " UNCONSTRAINED REFINEMENT WITH CRYSTAL OFFSETS", 92, "SINGULAR MATRIX IN LSQ FOR XTAL OFFSETS",
       "CRYSTAL OFFSETS", false, true},
      {"toggle \"Unit Cell Refinement\" \"Refine crystal offsets\" on\n"
       "toggle \"Unit Cell Refinement\" \"Refine omega zero\" on\n",
       " UNCONSTRAINED REFINEMENT WITH CRYSTAL OFFSETS", 92, "SINGULAR MATRIX IN LSQ FOR XTAL OFFSETS",
       "CRYSTAL OFFSETS AND OMEGA ZERO", true, true},
      {"toggle \"Unit Cell Refinement\" \"Refine omega zero\" on\n",
       " UNCONSTRAINED REFINEMENT WITH OMEGA ZERO", 74, "SINGULAR MATRIX IN LSQ FOR OMEGA ZERO", "OMEGA ZERO",
       true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.toggles);
    RESET_RECORDS();
    refwin::build();
    platform::clear_boxes();
    const blref::Cell c = blref::test_cells()[3];
    refref::fill_list_of(c, blref::umatrix(), {{1, 2, 0}, {-1, 0, 3}, {2, -1, 1}}, 5);
    ORIENTATION.UB_FLAG = 1;
    ORIENTATION.CELLESD.fill(0.0025f);  // of an earlier refinement: discarded too
    ORIENTATION.ESD_FLAG = 1;
    CRYSTAL_OFFSETS.XOFF(1) = 0.5f;  // of an earlier refinement: discarded
    open_log();
    EXPECT_EQ(run(std::string(k.toggles) + "press \"Unit Cell Refinement\" \"Refine\"\n"
                                           "expect value widget 6 32 5.21000\n"
                                           "expect value widget 6 46 0.0000\n"
                                           "expect value widget 6 49 0.0000\n"
                                           "expect status widget 6 39 -1\n"
                                           "expect status widget 6 45 -1\n"
                                           "expect status widget 6 51 1\n"
                                           "press \"Cell Refinement Results\" \"Ok\"\n"),
              "");
    EXPECT_EQ(box_texts(), std::vector<std::string>{std::string("Kalvoro: ") + k.box});
    EXPECT_EQ(ORIENTATION.ESD_FLAG, 0);
    EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
    EXPECT_EQ(delta_d_status(), 1);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(CRYSTAL_OFFSETS.XOFF(i), 0.0f);
    EXPECT_EQ(CRYSTAL_OFFSETS.OMEGA0, 0.0f);
    const blref::M3 ref = blref::ub(c);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_NEAR(ORIENTATION.UB(i, j), ref[i - 1][j - 1], 2e-6) << i << "," << j;
    EXPECT_NEAR(ORIENTATION.RCELL(2), 1.0 / c.b, 1e-6);
    const std::vector<std::string> log = log_lines();
    ASSERT_GE(log.size(), 12u);
    EXPECT_EQ(log[4], k.kind);
    EXPECT_EQ(log[5], std::string(" ") + k.what +
                          " NOT DETERMINED BY THESE REFLECTIONS: KEPT AT 0, UB REFINED ALONE");
    const std::size_t first = k.row_width == 92 ? 8 : 9;
    for (std::size_t n = first; n < first + 3; ++n) {
      ASSERT_EQ(log[n].size(), k.row_width) << log[n];
      EXPECT_NEAR(std::stod(log[n].substr(k.row_width - 9)), 0.0, 0.0015) << log[n];
    }
    const std::string omega_zero =
        std::string("         OMEGA-ZERO =  0.0000") + (k.omega_zero ? "  NOT DETERMINED" : "");
    EXPECT_NE(std::find(log.begin(), log.end(), omega_zero), log.end());
    const std::string offsets = std::string("    CRYSTAL OFFSETS =     0.0000    0.0000    0.0000") +
                                (k.offsets ? "  NOT DETERMINED" : "");
    EXPECT_NE(std::find(log.begin(), log.end(), offsets), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "ESDs            NONE: AN EXACT FIT (NO MORE OBSERVATIONS THAN PARAMETERS)"),
              log.end());
  }
}

// "Refine omega zero" alone on data whose every omega is 0.08 degrees late:
// the omega zero comes back, and DEL-OM, its average and its maximum are the
// misfits of the predictions with it (nil for exact data), not the omega
// zero itself. The table keeps its narrow layout.
TEST_F(CalcUb, OmegaZeroMisfitsAreThoseOfThePredictionsThatCarryIt) {
  refref::Mounting m;
  m.omega0 = 0.08;
  refref::fill_list(blref::test_cells()[0], blref::umatrix(), 30, 5, {}, m);
  open_log();
  EXPECT_EQ(run("toggle \"Unit Cell Refinement\" \"Refine omega zero\" on\n"
                "press \"Unit Cell Refinement\" \"Refine\"\n"
                "press \"Cell Refinement Results\" \"Ok\"\n"),
            "");
  EXPECT_NEAR(CRYSTAL_OFFSETS.OMEGA0, 0.08, 5e-4);
  const std::vector<std::string> log = log_lines();
  ASSERT_GE(log.size(), 8u + 30u + 16u);
  EXPECT_EQ(log[6], "  H   K   L  2TH(det)  2TH(cal) OM(FIT)     CHI     PHI   OM(UB)   DEL-OM");
  double largest = 0.0;
  for (int n = 0; n < 30; ++n) {
    const std::string& row = log[8 + n];
    ASSERT_EQ(row.size(), 74u) << row;
    // OM(FIT) - OM(UB) is the omega zero; DEL-OM what is left after it.
    const double fit = std::stod(row.substr(29, 9)), w_ub = std::stod(row.substr(56, 9));
    const double d = std::stod(row.substr(65, 9));
    EXPECT_NEAR(fit - w_ub, 0.08, 0.0025) << row;
    EXPECT_NEAR(d, 0.0, 0.0015) << row;
    largest = std::max(largest, std::fabs(d));
  }
  auto value_after = [&](const std::string& key) {
    for (const std::string& l : log)
      if (l.rfind(key, 0) == 0) return std::stod(l.substr(key.size()));
    ADD_FAILURE() << key;
    return -1.0;
  };
  EXPECT_LT(value_after("AVERAGE DELTA-OMEGA = "), 0.0015);
  EXPECT_NEAR(value_after("    MAX OMEGA ERROR = "), largest, 0.0011);
  EXPECT_NEAR(value_after("         OMEGA-ZERO = "), 0.08, 5e-4);
}

}  // namespace
}  // namespace kalvoro
