// "Create Cif" and the list commands in the real program, from a session script.
#include <gtest/gtest.h>

#include <string>

#include "app/session_run.h"

namespace kalvoro::testing {
namespace {

TEST(CreateCifSession, TheExampleGetsItsCifBesideItAndTheListCommandsWaitForAPreprocess) {
  SessionFolder f;
  const SessionResult r = f.run(
      "open \"Open Input Data File\" \"alanine.rfl\"\n"
      "press \"Input Data file Format\" \"OK\"\n"
      "browse \"alanine.par\"\n"
      "expect status \"KALVORO V3.5\" \"Zref\" 0\n"
      "expect status \"KALVORO V3.5\" \"Calc FWHM\" 0\n"
      "expect status \"KALVORO V3.5\" \"Delta-d/d\" 0\n"
      "menu \"File/Create Cif\"\n"
      "expect box \"KALVORO\" \"Cif created successfully\"\n"
      "menu \"File/Exit\"\n"
      "answer yes\n");
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  ASSERT_TRUE(f.exists("alanine_kalvoro.cif")) << r.transcript;
  const std::string cif = f.read("alanine_kalvoro.cif");
  // The header's matrix gives a cell without esds: each value with four
  // decimals and no parentheses. It was refined elsewhere: no claim that
  // this program refined it, nor from which reflections or theta range.
  EXPECT_NE(cif.find("_computing_cell_refinement           ?\n"), std::string::npos) << cif;
  EXPECT_NE(cif.find("_cell_angle_alpha      90.0000            \n"), std::string::npos) << cif;
  EXPECT_NE(cif.find("_cell_measurement_reflns_used     ?\n"), std::string::npos) << cif;
  EXPECT_NE(cif.find("_cell_measurement_theta_min         ?\n"), std::string::npos) << cif;
  EXPECT_NE(cif.find("_diffrn_orient_matrix_UB_33"), std::string::npos) << cif;
  EXPECT_EQ(cif.find('*', cif.find("_cell_length_a")), std::string::npos) << "no field overflows:\n" << cif;
}

}  // namespace
}  // namespace kalvoro::testing
