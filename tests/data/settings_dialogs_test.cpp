// "Peak parameter default values" and "Diffractometer constants" on the
// program's own windows: what they show, what "Save + Exit" stores and what
// "Quit" keeps, and the wavelengths "Save + Exit" refuses.
#include <gtest/gtest.h>

#include <string>

#include "data/settings_dialogs.h"
#include "support/gui_fixture.h"

namespace kalvoro::test {
namespace {

class SettingsDialogs : public GuiTest {
 protected:
  // Mo Kalpha with the defaults a parameter file gives.
  static void two_lines() {
    ProfileBlock& pb = PROFILE_BLOCK;
    pb.PKPAR(2, 1) = 0.2f;
    pb.PKPAR(2, 2) = 0.05f;
    pb.PKPAR(5, 1) = 0.4f;
    pb.PKPAR(6, 1) = 0.5f;
    INSTRUMENT.WAVEL(1) = 0.7093f;
    INSTRUMENT.WAVEL(2) = 0.71359f;
    INSTRUMENT.IRATIO = 0.5f;
    INSTRUMENT.NWAVE = 2;
  }
  static float value(int32 j) { return widget(5, j).value; }
};

TEST_F(SettingsDialogs, ShowsTheDefaultsAndSaveStoresTheFields) {
  two_lines();
  int32 quit = -1;
  const std::string failure = run_scripted(
      "expect shown \"Peak parameter default values\"\n"
      "set widget 5 32 0.25\n"
      "set widget 5 33 0.08\n"
      "set widget 5 37 0.6\n"
      "set widget 5 38 0.45\n"
      "set widget 5 39 1.5406\n"
      "set widget 5 40 1.5444\n"
      "press code 541\n",
      [&] {
        PEAK_DEFAULTS_DIALOG(quit);
      });
  EXPECT_EQ(failure, "");
  EXPECT_EQ(quit, 0);
  const ProfileBlock& pb = PROFILE_BLOCK;
  EXPECT_EQ(pb.PKPAR(2, 1), 0.25f);
  EXPECT_EQ(pb.PKPAR(2, 2), 0.08f);
  EXPECT_EQ(pb.PKPAR(5, 1), 0.6f);
  EXPECT_EQ(pb.PKPAR(6, 1), 0.45f);
  EXPECT_EQ(INSTRUMENT.IRATIO, 0.45f);
  EXPECT_EQ(INSTRUMENT.WAVEL(1), 1.5406f);
  EXPECT_EQ(INSTRUMENT.WAVEL(2), 1.5444f);
  EXPECT_EQ(INSTRUMENT.NWAVE, 2);
  EXPECT_FALSE(widget(5, 30).shown);
  EXPECT_EQ(platform::active_window(), WIDGETS.MASTER_WINDOW);
}

TEST_F(SettingsDialogs, QuitKeepsEveryRecordAndIgnoresOtherCodes) {
  two_lines();
  const ProfileBlock before = PROFILE_BLOCK;
  const Instrument inst = INSTRUMENT;
  int32 quit = -1;
  const std::string failure = run_scripted(
      "expect value widget 5 32 0.2\n"
      "expect value widget 5 38 0.5\n"
      "expect value widget 5 40 0.71359\n"
      "set widget 5 32 9.0\n"
      "close\n"                  // the master window's close: ignored
      "press code 531\n",
      [&] { PEAK_DEFAULTS_DIALOG(quit); });
  EXPECT_EQ(failure, "");
  EXPECT_EQ(quit, 1);
  EXPECT_EQ(PROFILE_BLOCK.PKPAR(2, 1), before.PKPAR(2, 1));
  EXPECT_EQ(INSTRUMENT.WAVEL(1), inst.WAVEL(1));
  EXPECT_EQ(INSTRUMENT.IRATIO, inst.IRATIO);
}

// One line: the second wavelength shows 0, the Iratio field what it held
// (0 at the first showing); a ratio of 0.01 or less keeps WAVEL(2), one above
// takes the field even with NWAVE 1.
TEST_F(SettingsDialogs, OneLineShowsZeroAndTheRatioDecidesTheSecondWavelength) {
  two_lines();
  INSTRUMENT.NWAVE = 1;
  INSTRUMENT.WAVEL(2) = 0.0f;
  struct Case {
    const char* ratio;
    float wavel2;
  };
  const Case cases[] = {{"0.01", 0.0f}, {"0.5", 0.7136f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    int32 quit = -1;
    const std::string failure = run_scripted(
        std::string("expect value widget 5 40 0.0\n"
                    "set widget 5 38 ") + c.ratio + "\n"
            "set widget 5 40 0.7136\n"
            "press code 541\n",
        [&] { PEAK_DEFAULTS_DIALOG(quit); });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(quit, 0);
    EXPECT_EQ(INSTRUMENT.WAVEL(2), c.wavel2);
    EXPECT_EQ(INSTRUMENT.NWAVE, 1);
    INSTRUMENT.WAVEL(2) = 0.0f;
  }
  // The Iratio field kept its last content through the next showing.
  EXPECT_EQ(value(38), 0.5f);
}

TEST_F(SettingsDialogs, FirstShowingOfOneLineHasIratioZero) {
  two_lines();
  INSTRUMENT.NWAVE = 1;
  SHOW_PEAK_DEFAULTS();
  EXPECT_EQ(value(38), 0.0f);
  EXPECT_EQ(value(40), 0.0f);
  EXPECT_EQ(value(39), 0.7093f);
}

// "Save + Exit" never stores a wavelength of 0 or less that would be used:
// a message, and the dialogue waits again with the records untouched.
TEST_F(SettingsDialogs, SaveRefusesWavelengthsThatGiveNoBraggAngle) {
  struct Case {
    const char* what;
    const char* edits;
    const char* message;
  };
  const Case cases[] = {
      {"first wavelength 0", "set widget 5 39 0\n", "The first wavelength must be greater than 0"},
      {"first wavelength negative", "set widget 5 39 -1.5\n", "The first wavelength must be greater than 0"},
      {"second 0 with two lines", "set widget 5 40 0\n",
       "With Iratio above 0.01 the second wavelength must be greater than 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build_fresh_gui();
    two_lines();
    int32 quit = -1;
    const std::string failure = run_scripted(
        std::string(c.edits) + "press code 541\n" + "expect box \"Kalvoro\" \"" + c.message + "\"\n" +
            "expect shown \"Peak parameter default values\"\n"
            "press code 531\n",
        [&] { PEAK_DEFAULTS_DIALOG(quit); });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(quit, 1);
    EXPECT_EQ(INSTRUMENT.WAVEL(1), 0.7093f);
    EXPECT_EQ(INSTRUMENT.WAVEL(2), 0.71359f);
  }
  // A second wavelength of 0 with one line (Iratio 0) is no fault.
  build_fresh_gui();
  two_lines();
  int32 quit = -1;
  const std::string failure = run_scripted("set widget 5 38 0\nset widget 5 40 0\npress code 541\n",
                                           [&] { PEAK_DEFAULTS_DIALOG(quit); });
  EXPECT_EQ(failure, "");
  EXPECT_EQ(quit, 0);
  EXPECT_EQ(INSTRUMENT.WAVEL(2), 0.71359f);

  // Nor with one wavelength declared: the Iratio field keeps 0.5 from a data
  // set of two lines, the second wavelength shows 0, and there is one line
  // whatever they say.
  build_fresh_gui();
  two_lines();
  SHOW_PEAK_DEFAULTS();
  INSTRUMENT.NWAVE = 1;
  quit = -1;
  EXPECT_EQ(run_scripted("expect value widget 5 38 0.5\nexpect value widget 5 40 0.0\npress code 541\n"
                         "expect no box\n",
                         [&] { PEAK_DEFAULTS_DIALOG(quit); }),
            "");
  EXPECT_EQ(quit, 0);
  EXPECT_EQ(INSTRUMENT.NWAVE, 1);
  EXPECT_FALSE(ALPHA2_LINE(INSTRUMENT));
}

TEST_F(SettingsDialogs, DiffractometerShowsTheMonochromatorAsItIs) {
  struct Case {
    int32 present, parallel;
    const char* label;
    int32 angles_status, parallel_status;
    const char* parallel_text;
  };
  const Case cases[] = {
      {0, 1, "No Monochromator", -1, -1, nullptr},
      {1, 0, "Monochromator 2Theta", 1, -1, nullptr},
      {1, 1, "Monochromator 2Theta", 1, 1, "Parallel"},
      {1, -1, "Monochromator 2Theta", 1, 1, "Anti-parallel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label + std::to_string(c.parallel));
    build_fresh_gui();
    Instrument& in = INSTRUMENT;
    in.PARITY = Vec<int32, 4>{{1, -1, 1, -1}};
    in.MONO_PRESENT = c.present;
    in.MONO_PARALLEL = c.parallel;
    in.MONO_2THETA = 12.2f;
    in.MONO_DIHEDRAL = 90.0f;
    in.ATTEN = 15.3f;
    in.RCRS(2) = 173.0f;
    const std::string failure = run_scripted("close\npress code 511\n", [] { DIFFRACTOMETER_DIALOG(); });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(widget(5, 13).value, 1.0f);
    EXPECT_EQ(widget(5, 14).value, -1.0f);
    EXPECT_EQ(widget(5, 16).value, -1.0f);
    EXPECT_EQ(widget(5, 17).text.substr(0, std::string(c.label).size()), c.label);
    for (int j : {18, 19, 20}) EXPECT_EQ(widget(5, j).status, c.angles_status) << j;
    EXPECT_EQ(widget(5, 21).status, c.parallel_status);
    if (c.parallel_text) {
      EXPECT_EQ(widget(5, 21).text.substr(0, std::string(c.parallel_text).size()), c.parallel_text);
    }
    if (c.present) {
      EXPECT_EQ(widget(5, 18).value, 12.2f);
    }
    EXPECT_EQ(widget(5, 22).value, 15.3f);
    EXPECT_EQ(widget(5, 23).value, 173.0f);
    EXPECT_FALSE(widget(5, 10).shown);
    EXPECT_EQ(in.MONO_2THETA, 12.2f);  // nothing changed
  }
}

}  // namespace
}  // namespace kalvoro::test
