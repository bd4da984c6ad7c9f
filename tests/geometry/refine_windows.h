// The two windows of "Calc UB" and the "Delta-d/d" menu entry as the
// program's window builder lays them out, built here so that the geometry
// tests can drive the dialogues without the application shell.
#pragma once

#include "platform/kit.h"
#include "platform/model.h"
#include "records/records.h"

namespace kalvoro::refwin {

inline int32 locate(int32 group, int32 index) {
  if (group < 1 || group > 10 || index < 1 || index > 100) return 0;
  return WIDGETS.WIDGET_ID(group, index);
}

// Master window with a "Utilities" menu holding "Delta-d/d" (greyed), the
// "Unit Cell Refinement" dialogue and the "Cell Refinement Results" window.
inline void build() {
  platform::reset();
  platform::set_widget_locator(&locate);
  gmInitializeMenu();
  gmDefineGuiGrid(32, 24);
  auto& W = WIDGETS.WIDGET_ID;
  WIDGETS.MASTER_WINDOW = gmCreateMasterWindow(5, 5, 20, 19, GWINDOW_MASTER, "KALVORO V3.5");
  const int32 bar = gmCreateMenuBar(WIDGETS.MASTER_WINDOW);
  const int32 utilities = gmCreateMenuEntry(bar, "Utilities");
  const int32 menu = GMCREATEPULLDOWNMENU(utilities);
  W(3, 36) = gmCreateMenuEntry(menu, "Delta-d/d", '\0', 336);
  gmSetWidgetStatus(W(3, 36), GSTATUS_GREYED);

  const int32 opt = W(6, 20) =
      gmCreateComplexDialogueBox(WIDGETS.MASTER_WINDOW, 20, 10, 10, 5, GWINDOW_DIALOGUE, "Unit Cell Refinement");
  W(6, 21) = gmCreateToggleButton(opt, 1, 4, 6, 1, "Symmetry constrained", 0, GTOGGLE_FREE, 621);
  W(6, 22) = gmCreateToggleButton(opt, 1, 3, 9, 1, "Refine crystal offsets", 0, GTOGGLE_FREE, 622);
  W(6, 23) = gmCreateToggleButton(opt, 1, 2, 9, 1, "Refine omega zero", 0, GTOGGLE_FREE, 623);
  W(6, 24) = gmCreateListBox(opt, 7, 4, 5, 1);
  for (const char* s : {"Monoclinic-b", "Monoclinic-c", "Orthorhombic", "Tetragonal", "Hexagonal", "Cubic"})
    gmSetListEntry(W(6, 24), GLIST_ADD, s);
  W(6, 25) = gmCreatePushButton(opt, 1, 0, 2, 1, "Quit", 625);
  W(6, 26) = gmCreatePushButton(opt, 4, 0, 4, 1, "Refine", 626);

  const int32 res = W(6, 30) =
      gmCreateComplexDialogueBox(WIDGETS.MASTER_WINDOW, 10, 10, 10, 10, GWINDOW_DIALOGUE, "Cell Refinement Results");
  W(6, 31) = gmCreatePushButton(res, 4, 0, 2, 1, "Ok", 631);
  const int decimals[19] = {5, 5, 5, 3, 3, 3, 4, 5, 5, 5, 3, 3, 3, 4, 4, 4, 4, 4, 0};
  for (int j = 32; j <= 50; ++j)
    W(6, j) = gmCreateValueEntry(res, 3, 1, 3, 1, 0.0f, j >= 46 ? 7 : 10, decimals[j - 32], GENTRY_DISPLAY_ONLY);
  W(6, 51) = gmCreateTextEntry(res, 7, 10, 3, 1, "none", 4, GENTRY_DISPLAY_ONLY);
  gmSetWidgetStatus(W(6, 51), GSTATUS_OUT_OF_VIEW);
  gmManage();
}

}  // namespace kalvoro::refwin
