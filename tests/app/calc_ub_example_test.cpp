// "Calc UB" on the bundled example (L-alanine, orthorhombic, a 6.032,
// b 12.343, c 5.784 A; generated centred, with no omega zero: see
// tools/make_example.cpp), played on the real executable after "Preprocess",
// and read back from the log: the esds of the orthorhombic cell follow those
// of the unconstrained one axis by axis (b, twice as long as a and c, has the
// largest), and the omega zero and offsets of a centred crystal come out
// near zero, without a warning.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/session_run.h"

namespace kalvoro::testing {
namespace {

const char* const REFINEMENTS =
    "open \"Open Input Data File\" \"alanine.rfl\"\n"
    "press \"Input Data file Format\" \"OK\"\n"
    "browse \"alanine.par\" title \"Open Instrument Parameter File\"\n"
    "expect box \"KALVORO\" \"Data File read in successfully\"\n"
    "menu \"File/Open log file\"\n"
    "browse \"alanine\" title \"Open Log File\"\n"
    "menu \"Utilities/Preprocess\"\n"
    "press \"Preprocessing Control\" \"Go\"\n"
    "ticks until-stopped\n"
    "expect box \"KALVORO\" \"  143 Reflections stored for fitting\"\n"
    "menu \"Utilities/Calc UB\"\n"
    "press \"Unit Cell Refinement\" \"Refine\"\n"
    "press \"Cell Refinement Results\" \"Ok\"\n"
    "menu \"Utilities/Calc UB\"\n"
    "toggle \"Unit Cell Refinement\" \"Symmetry constrained\" on\n"
    "choose widget 6 24 \"Orthorhombic\"\n"
    "press \"Unit Cell Refinement\" \"Refine\"\n"
    "press \"Cell Refinement Results\" \"Ok\"\n"
    "menu \"Utilities/Calc UB\"\n"
    "toggle \"Unit Cell Refinement\" \"Symmetry constrained\" off\n"
    "toggle \"Unit Cell Refinement\" \"Refine omega zero\" on\n"
    "press \"Unit Cell Refinement\" \"Refine\"\n"
    "press \"Cell Refinement Results\" \"Ok\"\n"
    "menu \"Utilities/Calc UB\"\n"
    "toggle \"Unit Cell Refinement\" \"Refine crystal offsets\" on\n"
    "press \"Unit Cell Refinement\" \"Refine\"\n"
    "press \"Cell Refinement Results\" \"Ok\"\n"
    "menu \"File/Exit\"\n"
    "answer yes\n";

// The numbers after key on every log line that starts with it (leading
// blanks aside), in order.
std::vector<std::vector<double>> numbers_of(const std::string& log, const std::string& key) {
  std::vector<std::vector<double>> out;
  for (const std::string& l : lines_of(log)) {
    const std::size_t first = l.find_first_not_of(' ');
    if (first == std::string::npos || l.compare(first, key.size(), key) != 0) continue;
    std::istringstream in(l.substr(first + key.size()));
    out.emplace_back();
    for (double v; in >> v;) out.back().push_back(v);
  }
  return out;
}

TEST(CalcUbExample, ConstrainedEsdsFollowTheAxesAndACentredCrystalHasNoOmegaZero) {
  SessionFolder folder;
  const SessionResult run = folder.run(REFINEMENTS);
  ASSERT_EQ(run.status, 0) << run.output << run.transcript;
  EXPECT_EQ(run.transcript.find("WARNING"), std::string::npos) << run.transcript;
  const std::string log = folder.read("alanine.log");
  const auto esds = numbers_of(log, "ESDs");
  const auto zeros = numbers_of(log, "OMEGA-ZERO =");
  const auto offsets = numbers_of(log, "CRYSTAL OFFSETS =");
  ASSERT_EQ(esds.size(), 4u) << log;
  ASSERT_EQ(zeros.size(), 4u);
  ASSERT_EQ(offsets.size(), 4u);
  const std::vector<double>& free = esds[0];
  const std::vector<double>& ortho = esds[1];
  ASSERT_EQ(free.size(), 7u);
  ASSERT_EQ(ortho.size(), 7u);
  // The constraints add information, so an esd may shrink, but it keeps the
  // size its axis gives it: one variance pooled over the three components
  // turned 0.00011 / 0.00030 / 0.00009 into 0.00016 / 0.00019 / 0.00017.
  for (int k = 0; k < 3; ++k) {
    EXPECT_GT(ortho[k], 0.6 * free[k]) << k;
    EXPECT_LT(ortho[k], 1.2 * free[k]) << k;
  }
  EXPECT_GT(ortho[1], 1.5 * ortho[0]);
  EXPECT_GT(ortho[1], 1.5 * ortho[2]);
  // The data were generated centred and without an omega zero. Alone, the
  // omega zero of 143 positions that miss their predictions by 0.009 degrees
  // on average is known to some 0.001 degrees; beside three offsets, which
  // shift low-angle reflections much as it does, far less well.
  EXPECT_LT(std::fabs(zeros[2][0]), 0.003);
  EXPECT_LT(std::fabs(zeros[3][0]), 0.02);
  ASSERT_EQ(offsets[3].size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_LT(std::fabs(offsets[3][k]), 0.05) << k;
}

}  // namespace
}  // namespace kalvoro::testing
