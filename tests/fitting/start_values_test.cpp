// Start values and the fitting dialogue on the whole GUI: the round trip of
// switches, start values and limits, the default start values of a scan,
// "Reset to Defaults" and the results shown after a fit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fitting/background.h"
#include "fitting/start_values.h"
#include "geometry/bl_reference.h"
#include "support/files.h"
#include "support/gui_fixture.h"
#include "support/scratch_folder.h"
#include "textio/channels.h"

namespace kalvoro::test {
namespace {

namespace bl = kalvoro::blref;

class StartValues : public GuiTest {
 protected:
  static void set_controls() {
    ProfileBlock& PB = PROFILE_BLOCK;
    PB.P = Vec<float, 6>{{15.5f, 0.085f, 1230.0f, -0.012f, 0.45f, 0.5f}};
    PB.RFLAG = Vec<int32, 6>{{1, 1, 1, 0, 1, 0}};
    PB.DFLAG = Vec<int32, 6>{{1, 0, 0, 1, 0, 1}};
    PB.LIMFLAG = Vec<int32, 7>{{1, 0, 1, 1, 0, 1, 1}};
    for (int k = 1; k <= 6; ++k) {
      PB.FITLIM(k, 1) = 0.5f * static_cast<float>(k);
      PB.FITLIM(k, 2) = 10.0f * static_cast<float>(k);
    }
    PB.RWPMAX = 0.25f;
  }
  // A scan of 41 steps from omega -0.4 in steps of 0.02: flat background
  // with a peak of 500 at step 21 (omega 0), ends 90 and 110.
  static void load_scan(float twotheta = 30.0f) {
    CurrentReflection& CR = CURRENT_REFLECTION;
    CR.NSTEPS = 41;
    CR.TIME_FACTOR = 1.0f;
    CR.ANGLES = Vec<float, 4>{{twotheta, 0.0f, 10.0f, 20.0f}};
    for (int i = 1; i <= 41; ++i) {
      CR.OMEGA(i) = -0.4f + 0.02f * static_cast<float>(i - 1);
      CR.COUNTS(i) = 100.0f;
    }
    CR.COUNTS(1) = 90.0f;
    CR.COUNTS(41) = 110.0f;
    CR.COUNTS(21) = 500.0f;
    CR.MAXCOUNT = 500.0f;
    CR.MAXSTEP = 21;
  }
};

TEST_F(StartValues, ShowThenReadGivesBackEveryControl) {
  set_controls();
  SHOW_FIT_CONTROLS();
  EXPECT_TRUE(widget(4, 20).shown);
  EXPECT_EQ(widget(4, 82).status, -1) << "limits of a switched-off test are out of view";
  EXPECT_EQ(widget(4, 92).status, -1);
  EXPECT_EQ(widget(4, 83).status, 1);
  EXPECT_EQ(widget(4, 97).status, 1);
  const ProfileBlock shown = PROFILE_BLOCK;
  // Scramble the record; limits whose switch is off must keep their value.
  ProfileBlock& PB = PROFILE_BLOCK;
  PB.P.fill(-1.0f);
  PB.RFLAG.fill(7);
  PB.DFLAG.fill(7);
  PB.LIMFLAG.fill(7);
  PB.FITLIM.fill(-5.0f);
  PB.RWPMAX = -5.0f;
  READ_FIT_CONTROLS();
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(PB.P(k), shown.P(k)) << k;
    EXPECT_EQ(PB.RFLAG(k), shown.RFLAG(k)) << k;
    EXPECT_EQ(PB.DFLAG(k), shown.DFLAG(k)) << k;
    EXPECT_EQ(PB.LIMFLAG(k), shown.LIMFLAG(k)) << k;
    const float lo = shown.LIMFLAG(k) == 1 ? shown.FITLIM(k, 1) : -5.0f;
    const float hi = shown.LIMFLAG(k) == 1 ? shown.FITLIM(k, 2) : -5.0f;
    EXPECT_EQ(PB.FITLIM(k, 1), lo) << k;
    EXPECT_EQ(PB.FITLIM(k, 2), hi) << k;
  }
  EXPECT_EQ(PB.LIMFLAG(7), 1);
  EXPECT_EQ(PB.RWPMAX, 0.25f);
}

TEST_F(StartValues, WhatTheUserEditsIsReadBeforeTheNextFit) {
  set_controls();
  SHOW_FIT_CONTROLS();
  const std::string failure = run_scripted(
      "toggle widget 4 31 off\n"
      "toggle widget 4 62 on\n"
      "toggle \"Fitting Controls & Results\" \"Skip weak reflns\" on\n"
      "set widget 4 22 0.123\n"
      "toggle widget 4 72 on\n"      // the FWHM limits come into view ...
      "expect status widget 4 82 1\n"  // (by the read the program makes at code 472)
      "set widget 4 82 0.04\n"
      "set widget 4 92 0.9\n"
      "toggle widget 4 77 off\n"
      "press code 429\n",
      [] {
        for (;;) {
          const int32 code = gmAction();
          if (code == 429) break;
          if (code >= 431 && code <= 499) {
            READ_FIT_CONTROLS();
            SHOW_FIT_CONTROLS();
          }
        }
        READ_FIT_CONTROLS();
      });
  EXPECT_EQ(failure, "");
  const ProfileBlock& PB = PROFILE_BLOCK;
  EXPECT_EQ(PB.RFLAG(1), 0);
  EXPECT_EQ(PB.DFLAG(2), 1);
  EXPECT_EQ(PROGRAM_STATE.SKIP_WEAK, 1);
  EXPECT_EQ(PB.P(2), 0.123f);
  EXPECT_EQ(PB.LIMFLAG(2), 1);
  EXPECT_EQ(PB.FITLIM(2, 1), 0.04f);
  EXPECT_EQ(PB.FITLIM(2, 2), 0.9f);
  EXPECT_EQ(PB.LIMFLAG(7), 0);
  EXPECT_EQ(PB.RWPMAX, 0.25f) << "a switched-off Rwp limit is not read";
}

TEST_F(StartValues, DefaultsOfTheCurrentScan) {
  ProfileBlock& PB = PROFILE_BLOCK;
  load_scan();
  PB.PKPAR(2, 1) = 0.12f;
  PB.PKPAR(2, 2) = 0.08f;
  PB.PKPAR(5, 1) = 0.3f;
  INSTRUMENT.IRATIO = 0.52f;
  INSTRUMENT.NWAVE = 2;  // Mo Kalpha1, Kalpha2: an Iratio to start from
  INSTRUMENT.WAVEL = Vec<float, 2>{{0.70930f, 0.71359f}};
  BACKGROUND_SETTINGS.BG_OPTION = BG_OPTION::FROM_SCAN;
  BACKGROUND_SETTINGS.NSTEP_BG = 5;
  const float fwhm = 0.12f + 0.08f * std::tan(15.0f / 57.29578f);

  // Every D switch on, position refined.
  PB.P = Vec<float, 6>{{1, 2, 3, 4, 5, 6}};
  PB.RFLAG = Vec<int32, 6>{{1, 1, 1, 1, 1, 1}};
  PB.DFLAG = Vec<int32, 6>{{1, 1, 1, 1, 1, 1}};
  SHOW_FIT_CONTROLS();
  START_VALUES();
  EXPECT_NEAR(PB.P(1), (4 * 90.0f + 100.0f + 4 * 110.0f + 100.0f) / 2.0f / 5.0f, 1e-4f);
  EXPECT_NEAR(PB.P(2), fwhm, 1e-6f);
  EXPECT_NEAR(PB.P(3), (500.0f - PB.P(1)) * PB.P(2), 1e-3f);
  EXPECT_EQ(PB.P(4), CURRENT_REFLECTION.OMEGA(21));
  EXPECT_EQ(PB.P(5), 0.3f);
  EXPECT_EQ(PB.P(6), 0.52f);
  EXPECT_EQ(widget(4, 21).value, PB.P(1)) << "shown in the dialogue";

  // D switches off: the dialogue's fields for FWHM, eta and Iratio; the
  // background from the two end steps, and equal ends.
  CURRENT_REFLECTION.UNEQUAL_ENDS = 1;
  PB.DFLAG.fill(0);
  PB.P = Vec<float, 6>{{1, 0.2f, 3, 4, 0.7f, 0.33f}};
  SHOW_FIT_CONTROLS();
  START_VALUES();
  EXPECT_EQ(PB.P(1), 100.0f);
  EXPECT_EQ(CURRENT_REFLECTION.UNEQUAL_ENDS, 0);
  EXPECT_EQ(PB.P(2), 0.2f);
  EXPECT_NEAR(PB.P(3), 400.0f * 0.2f, 1e-4f);
  EXPECT_EQ(PB.P(5), 0.7f);
  EXPECT_EQ(PB.P(6), 0.33f);

  // One wavelength declared: the fits hold the Iratio at 0, and it starts
  // there, from the field or from the instrument's ratio alike.
  INSTRUMENT.NWAVE = 1;
  for (int32 d : {0, 1}) {
    PB.DFLAG(6) = d;
    PB.P(6) = 0.33f;
    SHOW_FIT_CONTROLS();
    START_VALUES();
    EXPECT_EQ(PB.P(6), 0.0f) << "D " << d;
    EXPECT_EQ(widget(4, 26).value, 0.0f) << "D " << d;
  }
  INSTRUMENT.NWAVE = 2;
  PB.DFLAG(6) = 0;

  // Of two steps with the same highest count, the first one.
  CURRENT_REFLECTION.COUNTS(25) = 500.0f;
  START_VALUES();
  EXPECT_EQ(PB.P(4), CURRENT_REFLECTION.OMEGA(21));
}

TEST_F(StartValues, AFixedPositionIsPredictedFromTheOrientationMatrix) {
  // A reflection that diffracts at omega 0.3 while its scan is centred on 0.
  const double lambda = 0.70930;
  INSTRUMENT.WAVEL(1) = static_cast<float>(lambda);
  const bl::Cell cell = bl::test_cells()[1];
  bl::store(bl::ub(cell), ORIENTATION.UB);
  ORIENTATION.UB_FLAG = 1;
  const bl::Angles a = bl::setting_at_omega(bl::mul(bl::ub(cell), bl::hkl_vector(2, 1, 3)), lambda, 0.3);
  load_scan(static_cast<float>(a[0]));
  CurrentReflection& CR = CURRENT_REFLECTION;
  CR.HKL = Vec<int32, 3>{{2, 1, 3}};
  CR.ANGLES = Vec<float, 4>{{static_cast<float>(a[0]), 0.0f, static_cast<float>(a[2]), static_cast<float>(a[3])}};
  CRYSTAL_OFFSETS.OMEGA0 = 0.2f;  // the omega zero moves the prediction, offsets or not
  ProfileBlock& PB = PROFILE_BLOCK;

  struct Case {
    int32 refine, dflag, ub;
    bool predicted;
  };
  for (const Case c : {Case{0, 1, 1, true}, Case{1, 1, 1, false}, Case{0, 0, 1, false}, Case{0, 1, 0, false}}) {
    PB.RFLAG(4) = c.refine;
    PB.DFLAG(4) = c.dflag;
    ORIENTATION.UB_FLAG = c.ub;
    SHOW_FIT_CONTROLS();
    START_VALUES();
    if (c.predicted)
      EXPECT_NEAR(PB.P(4), 0.5f, 5e-4f) << c.refine << c.dflag << c.ub;
    else
      EXPECT_EQ(PB.P(4), CR.OMEGA(21)) << c.refine << c.dflag << c.ub;
  }
}

TEST_F(StartValues, ScansWithoutStepsOrAStalePeakStepStayInTheArrays) {
  load_scan();
  CurrentReflection& CR = CURRENT_REFLECTION;
  // A peak step left from a longer scan: searched again.
  CR.MAXSTEP = 300;
  CR.MAXCOUNT = 9999.0f;
  START_VALUES();
  EXPECT_EQ(CR.MAXSTEP, 21);
  EXPECT_EQ(PROFILE_BLOCK.P(4), CR.OMEGA(21));
  CR.MAXSTEP = 0;
  START_VALUES();
  EXPECT_EQ(PROFILE_BLOCK.P(4), CR.OMEGA(21));
  // No steps at all: the scan's own omega, background 0, nothing read.
  CR.NSTEPS = 0;
  CR.MAXSTEP = 0;
  CR.ANGLES(2) = 1.25f;
  START_VALUES();
  EXPECT_EQ(PROFILE_BLOCK.P(4), 1.25f);
  EXPECT_EQ(PROFILE_BLOCK.P(1), 0.0f);
  for (int k = 1; k <= 6; ++k) EXPECT_TRUE(std::isfinite(PROFILE_BLOCK.P(k))) << k;
  RESET_PEAK_DEFAULTS();  // refused below; must not index anything either
}

TEST_F(StartValues, ResetToDefaultsWithoutAParameterFileRefuses) {
  load_scan();
  set_controls();
  SHOW_FIT_CONTROLS();
  textio::close(UNIT::PARAMETERS);
  RESET_PEAK_DEFAULTS();
  ASSERT_EQ(platform::boxes().size(), 1u);
  EXPECT_EQ(platform::boxes()[0].text, "No parameter file open: defaults not reset");
  EXPECT_EQ(PROFILE_BLOCK.P(3), 1230.0f);
  EXPECT_EQ(PROFILE_BLOCK.DFLAG(1), 1);
}

TEST_F(StartValues, ResetToDefaultsReadsTheParameterFileAgain) {
  load_scan();
  set_controls();
  SHOW_FIT_CONTROLS();
  const std::string par = std::string(KALVORO_SOURCE_DIR) + "/examples/alanine.par";
  ASSERT_TRUE(textio::open(UNIT::PARAMETERS, par, textio::OpenMode::READ_ONLY));
  PROFILE_BLOCK.PKPAR(6, 1) = 0.0f;
  RESET_PEAK_DEFAULTS();
  textio::close(UNIT::PARAMETERS);
  const ProfileBlock& PB = PROFILE_BLOCK;
  // PKPAR 0.12 0.08 0.30 and RFLAGS 1 1 1 1 1 0 from the file.
  const float fwhm = 0.12f + 0.08f * std::tan(15.0f / 57.29578f);
  EXPECT_EQ(PB.P(1), 100.0f);
  EXPECT_NEAR(PB.P(2), fwhm, 1e-6f);
  EXPECT_NEAR(PB.P(3), 500.0f * fwhm, 1e-4f) << "no background taken off";
  EXPECT_EQ(PB.P(4), CURRENT_REFLECTION.OMEGA(21));
  EXPECT_EQ(PB.P(5), PB.PKPAR(5, 1));
  EXPECT_EQ(PB.P(6), PB.PKPAR(6, 1));
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(widget(4, 60 + k).state, 0) << "D toggle " << k;
  EXPECT_EQ(widget(4, 36).state, 0) << "RFLAGS from the file";
}

// With the position fixed by the file and no matrix, "Reset to Defaults"
// leaves the position as it stands: never the result of a fit that may not
// hand its values on (here rejected, its position beyond the scan), which a
// "Refit" would then start from.
TEST_F(StartValues, ResetToDefaultsLeavesNoHeldResultInPlace) {
  testing::ScratchFolder folder;
  const std::string par = folder.dir() + "fixed_position.par";
  testing::write_lines(par, {"PKPAR  0.12 0.08 0.30", "FITLIM 0 1e5 0.05 0.6 0 1e9 0.3 0.3 0 1 0.3 0.7 0.25", "ATTEN  1.0",
                    "WAVEL  2 0.70930 0.71359 0.5", "RFLAGS 1 1 1 0 1 0", "TFLAGS 1 1 1 1 1 1 1", "PARITY 1 1 1 1",
                    "MONO 0 0 0 0"});
  struct Case {
    const char* what;
    bool accepted;
    float want;  // the position after the reset
  };
  const Case cases[] = {{"after a rejected fit", false, -0.012f}, {"after an accepted fit", true, 0.75f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load_scan();
    set_controls();
    ORIENTATION.UB_FLAG = 0;
    const Vec<float, 6> start = PROFILE_BLOCK.P;
    PROFILE_BLOCK.P(4) = 0.75f;
    PROFILE_BLOCK.LIMFLAG.fill(0);
    NOTE_FIT_END(start, c.accepted);
    ASSERT_TRUE(textio::open(UNIT::PARAMETERS, par, textio::OpenMode::READ_ONLY));
    RESET_PEAK_DEFAULTS();
    textio::close(UNIT::PARAMETERS);
    EXPECT_EQ(PROFILE_BLOCK.RFLAG(4), 0);
    EXPECT_EQ(PROFILE_BLOCK.P(4), c.want);
    EXPECT_EQ(widget(4, 24).value, c.want);
  }
}

TEST_F(StartValues, ResultsOfTheLastFitAreShown) {
  ProfileBlock& PB = PROFILE_BLOCK;
  PB.P = Vec<float, 6>{{15.5f, 0.085f, 1230.0f, -0.012f, 0.45f, 0.5f}};
  PB.ESD = Vec<float, 6>{{0.5f, 0.002f, 5.2f, 0.001f, 0.05f, 0.0f}};
  PB.RWP = 0.0734f;
  CURRENT_REFLECTION.FLAGS = "NRP1U";
  for (int k = 1; k <= 6; ++k) gmSetWidgetStatus(WIDGETS.WIDGET_ID(4, 40 + k), -1);
  SHOW_FIT_RESULTS();
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(widget(4, 40 + k).value, PB.P(k)) << k;
    EXPECT_EQ(widget(4, 50 + k).value, PB.ESD(k)) << k;
    EXPECT_EQ(widget(4, 40 + k).status, 1) << k;
    EXPECT_EQ(widget(4, 50 + k).status, 1) << k;
  }
  EXPECT_EQ(widget(4, 47).value, 0.0734f);
  EXPECT_EQ(widget(4, 48).text.substr(0, 6), "NRP1U ");
  EXPECT_TRUE(widget(4, 20).shown);
}

}  // namespace
}  // namespace kalvoro::test
