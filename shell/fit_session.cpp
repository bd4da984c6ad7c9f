// The end of a fitting command and the refinement-menu state.
#include "shell/fit_session.h"

#include "platform/gino.h"
#include "platform/kit.h"
#include "records/records.h"

namespace kalvoro {

namespace {

constexpr int32 MENUS = 3;  // window group of the menus
constexpr int32 CALC_UB = 32, CALC_BACKGROUND = 33, CALC_FWHM = 34, ZREF = 35, DELTA_D = 36;

void set_entry(int32 j, int32 status) { gmSetWidgetStatus(WIDGETS.WIDGET_ID(MENUS, j), status); }

}  // namespace

void END_FIT_SESSION() {
  FRACLE(WIDGETS.GRAPHICS_FRAME);
  gmRemoveWindow(WIDGETS.WIDGET_ID(4, 20));
  // "Exit" (j 1) keeps its status: the command that ends decides about it.
  const int32 last = PROGRAM_STATE.NBROWSE < 100 ? PROGRAM_STATE.NBROWSE : 100;
  for (int32 j = 2; j <= last; ++j) gmSetWidgetStatus(WIDGETS.WIDGET_ID(1, j), GSTATUS_OUT_OF_VIEW);
  for (int32 j = 1; j <= 4; ++j) gmSetWidgetStatus(WIDGETS.WIDGET_ID(MENUS, j), GSTATUS_SELECTABLE);
  gmDrawWindow(WIDGETS.MASTER_WINDOW);
}

void SET_REFINE_MENU(int32 on, int32 nozref) {
  if (on == 0) {
    REFLECTION_LIST.PREPROCESSED = 0;
    for (int32 j : {CALC_UB, CALC_FWHM, ZREF, DELTA_D}) set_entry(j, GSTATUS_GREYED);
  } else {
    REFLECTION_LIST.PREPROCESSED = 1;
    for (int32 j : {CALC_UB, CALC_BACKGROUND, CALC_FWHM, ZREF}) set_entry(j, GSTATUS_SELECTABLE);
    // Without a matrix "Delta-d/d" keeps what an earlier "Calc UB" gave it.
    if (ORIENTATION.UB_FLAG != 0) set_entry(DELTA_D, GSTATUS_SELECTABLE);
  }
  if (nozref == 1) set_entry(ZREF, GSTATUS_GREYED);
}

}  // namespace kalvoro

namespace kalvoro {

namespace {
constexpr int32 LIST_ENTRIES[4] = {CALC_UB, CALC_FWHM, ZREF, DELTA_D};
}  // namespace

RefineMenuState SAVE_REFINE_MENU() {
  RefineMenuState state;
  state.preprocessed = REFLECTION_LIST.PREPROCESSED;
  for (int k = 0; k < 4; ++k) state.status[k] = gmEnqWidgetStatus(WIDGETS.WIDGET_ID(MENUS, LIST_ENTRIES[k]));
  return state;
}

void RESTORE_REFINE_MENU(const RefineMenuState& state) {
  REFLECTION_LIST.PREPROCESSED = state.preprocessed;
  for (int k = 0; k < 4; ++k) set_entry(LIST_ENTRIES[k], state.status[k]);
}

}  // namespace kalvoro
