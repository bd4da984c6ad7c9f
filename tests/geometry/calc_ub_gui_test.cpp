// "Calc UB" on the program's own windows: the "Unit Cell Refinement"
// dialogue, the "Cell Refinement Results" window and the "Delta-d/d" entry
// that the window builder made.
#include <gtest/gtest.h>

#include <string>

#include "geometry/calc_ub.h"
#include "geometry/refine_reference.h"
#include "shell/fit_session.h"
#include "support/gui_fixture.h"

namespace kalvoro {
namespace {

// Adds nothing to test::GuiTest; each test fills its own reflection list and menu state, then
// drives CALC_UB through a script that plays the user on the program's real windows.
class CalcUbGui : public test::GuiTest {};

// Ten reflections of the fourth test cell. Closing the dialogue by its window frame leaves it
// shown, and only "Quit" hides it, without refining anything.
TEST_F(CalcUbGui, QuitAfterLookingAtTheSystemsChangesNothing) {
  refref::fill_list(blref::test_cells()[3], blref::umatrix(), 10, 1);
  SET_REFINE_MENU(1, 0);
  ORIENTATION.UB_FLAG = 1;
  // run_scripted returns an empty string when every scripted step matched, so a mismatch appears
  // as the failure message here.
  EXPECT_EQ(test::run_scripted("expect status widget 6 24 -1\n"
                               "toggle \"Unit Cell Refinement\" \"Symmetry constrained\" on\n"
                               "expect status widget 6 24 1\n"
                               "choose widget 6 24 \"Tetragonal\"\n"
                               "close \"Unit Cell Refinement\"\n"
                               "expect shown \"Unit Cell Refinement\"\n"
                               "press \"Unit Cell Refinement\" \"Quit\"\n"
                               "expect hidden \"Unit Cell Refinement\"\n",
                               [] { CALC_UB(); }),
            "");
  // Quit leaves the matrix flag at 1 and shows no message box.
  EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
  EXPECT_TRUE(platform::boxes().empty());
  // The dialogue keeps the choice for the next showing.
  EXPECT_EQ(widget(6, 21).state, 1);
  // The earlier "choose ... Tetragonal" step followed by this check shows that Tetragonal is entry
  // 4 of the list at widget (6,24).
  EXPECT_EQ(widget(6, 24).chosen, 4);
}

// A constrained tetragonal refinement of exact data: a and b come back equal at 6.51, the angles
// at 90, and all 25 reflections are counted.
TEST_F(CalcUbGui, ConstrainedRefinementFillsTheResultsAndOpensDeltaD) {
  refref::fill_list(blref::test_cells()[4], blref::umatrix(), 25, 3);  // tetragonal 6.51 6.51 9.84
  SET_REFINE_MENU(0, 0);  // a new data file, then a preprocess without a matrix
  SET_REFINE_MENU(1, 0);
  // Delta-d/d (widget 3,36) starts greyed, so the check after the run shows that a successful
  // refinement is what makes it selectable.
  ASSERT_EQ(widget(3, 36).status, GSTATUS_GREYED);
  EXPECT_EQ(test::run_scripted("toggle \"Unit Cell Refinement\" \"Symmetry constrained\" on\n"
                               "choose widget 6 24 \"Tetragonal\"\n"
                               "press \"Unit Cell Refinement\" \"Refine\"\n"
                               "expect shown \"Cell Refinement Results\"\n"
                               "expect value widget 6 32 6.51000\n"
                               "expect value widget 6 33 6.51000\n"
                               "expect value widget 6 35 90.000\n"
                               "expect value widget 6 37 90.000\n"
                               "expect value widget 6 42 0.000\n"
                               "expect value widget 6 50 25\n"
                               "press \"Cell Refinement Results\" \"Ok\"\n"
                               "expect hidden \"Cell Refinement Results\"\n",
                               [] { CALC_UB(); }),
            "");
  EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
  EXPECT_EQ(widget(3, 36).status, GSTATUS_SELECTABLE);
  EXPECT_TRUE(platform::boxes().empty());
}

}  // namespace
}  // namespace kalvoro
