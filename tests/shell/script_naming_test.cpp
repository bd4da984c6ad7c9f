// How a session script names the program's widgets: a label names the field
// the user sees beside it or under it, never merely the next one created; a
// name that fits several widgets is refused; a code shared by a field and its
// "Go" button presses the button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gui_fixture.h"

namespace kalvoro::test {
namespace {

using platform::Kind;
using platform::Widget;

struct NamingCase {
  const char* rule;
  int32 window_g, window_j;  // the window drawn before the item (0, 0: only the master window)
  const char* script;        // one item; a set types 7.5, an expect looks for 4.25 or "marker"
  int32 g, j;                // the widget the name reaches; 0, 0 when the item is refused
  const char* refusal;       // part of the refusal
};

// The values and texts of every entry, to see which one an item changed.
std::vector<std::string> entries() {
  std::vector<std::string> all;
  for (const Widget& w : platform::widgets())
    if (w.kind == Kind::VALUE_ENTRY || w.kind == Kind::TEXT_ENTRY)
      all.push_back(w.kind == Kind::VALUE_ENTRY ? std::to_string(w.value) : w.text);
  return all;
}

class ScriptNaming : public GuiTest {};

TEST_F(ScriptNaming, LabelsNameTheFieldBesideOrBelowThemAndAmbiguousNamesAreRefused) {
  const NamingCase cases[] = {
      // The trap: the dialogue creates all its labels first, so the field
      // created right after "Eta" is the FWHM a field.
      {"label on the left, labels created first", 5, 30, R"~(set "Peak parameter default values" "Eta" 7.5)~", 5, 37,
       ""},
      {"label on the left, Iratio", 5, 30, R"~(set "Peak parameter default values" "Iratio" 7.5)~", 5, 38, ""},
      {"label on the left, nearest of two fields", 5, 30,
       R"~(set "Peak parameter default values" "FWHM = a + b.tan(|theta|)" 7.5)~", 5, 32, ""},
      {"heading above the field", 5, 30, R"~(set "Peak parameter default values" "b" 7.5)~", 5, 33, ""},
      {"heading above, one unit right of the field's edge", 5, 30, R"~(set "Peak parameter default values" "a" 7.5)~",
       5, 32, ""},
      {"label left of the first wavelength", 5, 30, R"~(set "Peak parameter default values" "Wavelengths" 7.5)~", 5,
       39, ""},
      {"heading over nothing", 5, 30, R"~(set "Peak parameter default values" "c" 7.5)~", 0, 0,
       "has no field on its right or below it"},
      {"row name of the grid", 4, 20, R"~(set "Fitting Controls & Results" "Intensity" 7.5)~", 4, 23, ""},
      {"column heading of the grid", 4, 20, R"~(set "Fitting Controls & Results" "Input" 7.5)~", 4, 23, ""},
      {"heading over two fields", 4, 20, R"~(set "Fitting Controls & Results" "Limits" 7.5)~", 0, 0,
       "names 2 fields"},
      {"shown value under its heading", 4, 20, R"~(expect value "Fitting Controls & Results" "Refined" 4.25)~", 4, 43,
       ""},
      {"prompt before its field", 5, 1, R"~(set "Preprocessing Control" "Use params when I/sigma >" 7.5)~", 5, 2, ""},
      {"first coefficient after FWHM=", 6, 1, R"~(set "FWHM values from dataset" "FWHM=" 7.5)~", 6, 2, ""},
      {"second coefficient after +", 6, 1, R"~(set "FWHM values from dataset" "+" 7.5)~", 6, 3, ""},
      {"window sharing its title", 6, 70, R"~(set "Kalvoro" "Input omega step size:" 7.5)~", 6, 71, ""},
      {"text display used as a label", 5, 60, R"~(set "Fixed Background Options" "Parameters:" 7.5)~", 5, 70, ""},
      {"a display is no field to type into", 5, 10, R"~(set "Diffractometer constants" "Parities" 7.5)~", 0, 0,
       "has no field on its right or below it"},
      {"a display named by its place cannot be typed into", 5, 10, "set widget 5 13 7.5", 0, 0, "cannot be edited"},
      {"label with trailing blanks", 6, 30, R"~(expect value "Cell Refinement Results" "Vol" 4.25)~", 6, 38, ""},
      {"esd column under its heading", 6, 30, R"~(expect value "Cell Refinement Results" "Esd" 4.25)~", 6, 39, ""},
      {"information line beside its label", 0, 0, R"~(expect text "KALVORO V3.5" "Data from" "marker")~", 1, 40, ""},
      {"code of a field and its Go: set types into the field", 0, 0, R"~(set code 106 "7.5")~", 1, 5, ""},
      {"code of a field and its Go: the value field", 0, 0, "set code 108 7.5", 1, 7, ""},
      {"no such label", 5, 30, R"~(set "Peak parameter default values" "Gamma" 7.5)~", 0, 0,
       "has nothing labelled \"Gamma\""},
  };
  for (const NamingCase& c : cases) {
    SCOPED_TRACE(c.rule);
    build_fresh_gui();
    if (c.window_g) gmDrawWindow(WIDGETS.WIDGET_ID(c.window_g, c.window_j));
    for (int32 j = 2; j <= 20; ++j) gmSetWidgetStatus(WIDGETS.WIDGET_ID(1, j), 1);  // a manual fit's panel
    const std::string script = c.script;
    if (c.g && script.rfind("expect value", 0) == 0) gmSetValueSetting(WIDGETS.WIDGET_ID(c.g, c.j), 4.25f);
    if (c.g && script.rfind("expect text", 0) == 0) gmSetTextSetting(WIDGETS.WIDGET_ID(c.g, c.j), "marker");
    const std::vector<std::string> before = entries();
    // Edits and checks run when the program next waits; the session then ends.
    const std::string failure = run_scripted(script + "\nend\n", [] { gmAction(); });
    if (!c.g) {
      EXPECT_NE(failure.find(c.refusal), std::string::npos) << failure;
      EXPECT_EQ(entries(), before) << "a refused item changes nothing";
      continue;
    }
    EXPECT_EQ(failure, "");
    if (script.rfind("set", 0) != 0) continue;
    const Widget& w = widget(c.g, c.j);
    if (w.kind == Kind::VALUE_ENTRY)
      EXPECT_EQ(w.value, 7.5f);
    else
      EXPECT_EQ(w.text, "7.5");
    // Nothing but that one field changed.
    const std::vector<std::string> after = entries();
    int changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_EQ(changed, 1);
  }
}

struct PressCase {
  const char* rule;
  const char* script;
  int32 code;           // what gmAction receives; 0 when refused
  const char* refusal;
};

TEST_F(ScriptNaming, PressesReachButtonsOnlyAndRefuseTwoReachableOnes) {
  const PressCase cases[] = {
      {"the HKL Go, by the code it shares with the HKL field", "press code 106", 106, ""},
      {"the ISEQ Go, by the code it shares with the ISEQ field", "press code 108", 108, ""},
      {"two Go buttons in view", R"~(press "KALVORO V3.5" "Go")~", 0, "names 2 widgets"},
      {"the panel's Exit, not the menu's", R"~(press "KALVORO V3.5" "Exit")~", 101, ""},
      {"a field's code has no button to press", "press code 497", 0, "cannot be pressed"},
  };
  for (const PressCase& c : cases) {
    SCOPED_TRACE(c.rule);
    build_fresh_gui();
    gmDrawWindow(WIDGETS.WIDGET_ID(4, 20));
    for (int32 j = 2; j <= 8; ++j) gmSetWidgetStatus(WIDGETS.WIDGET_ID(1, j), 1);
    gmSetTextSetting(WIDGETS.WIDGET_ID(1, 5), " 1 2 3");
    int32 code = 0;
    const std::string failure = run_scripted(std::string(c.script) + "\n", [&] { code = gmAction(); });
    if (c.code) {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(code, c.code);
    } else {
      EXPECT_NE(failure.find(c.refusal), std::string::npos) << failure;
    }
    EXPECT_EQ(gmEnqTextSetting(WIDGETS.WIDGET_ID(1, 5)), " 1 2 3") << "pressing Go types nothing";
  }
}

TEST_F(ScriptNaming, TogglesOfASharedCodeReachTheOneInView) {
  // The hidden "D" toggle of the Intensity row carries the code of the "R" beside it.
  gmDrawWindow(WIDGETS.WIDGET_ID(4, 20));
  int32 code = 0;
  EXPECT_EQ(run_scripted("toggle code 433 on\n", [&] { code = gmAction(); }), "");
  EXPECT_EQ(code, 433);
  EXPECT_EQ(gmEnqToggleSwitch(WIDGETS.WIDGET_ID(4, 33)), 1);
  EXPECT_EQ(gmEnqToggleSwitch(WIDGETS.WIDGET_ID(4, 63)), 0);
}

}  // namespace
}  // namespace kalvoro::test
