// BUILD_GUI: every window of the program, in the order the kit gets them.
#include "shell/build_gui.h"

#include "platform/gino.h"
#include "platform/kit.h"
#include "platform/model.h"
#include "records/records.h"
#include "shell/gui_icons.h"
#include "shell/gui_windows.h"

namespace kalvoro {

int32 WIDGET_AT(int32 group, int32 index) {
  if (group < 1 || group > 10 || index < 1 || index > 100) return 0;
  return WIDGETS.WIDGET_ID(group, index);
}

void BUILD_GUI() {
  GOPENGINO();
  GGUIWIN();
  gmInitializeMenu();
  gmDefineGuiGrid(32, 24);
  platform::set_widget_locator(&WIDGET_AT);
  platform::set_icon_source(&ICON_XPM);

  gui::BUILD_MASTER_WINDOW();
  gui::BUILD_MENUS();

  // The dialogues, each complete before the next is begun.
  gui::BUILD_INPUT_FORMAT_WINDOW();
  gui::BUILD_FIT_DIALOGUE();
  gui::BUILD_PREPROCESS_WINDOW();
  gui::BUILD_DIFFRACTOMETER_WINDOW();
  gui::BUILD_PEAK_DEFAULTS_WINDOW();
  gui::BUILD_BACKGROUND_WINDOW();
  gui::BUILD_FWHM_WINDOW();
  gui::BUILD_OUTPUT_FORMAT_WINDOW();
  gui::BUILD_CELL_OPTIONS_WINDOW();
  gui::BUILD_CELL_RESULTS_WINDOW();
  gui::BUILD_WORKING_WINDOW_BOX();
  gui::BUILD_STEP_WINDOW();
  gui::BUILD_MISSING_PARAMETER_WINDOW();

  gmManage();
}

}  // namespace kalvoro
