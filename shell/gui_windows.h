// The pieces BUILD_GUI puts together, each creating one window (or the menu
// bar) with all its widgets. Internal to the GUI build: call BUILD_GUI.
#pragma once

namespace kalvoro::gui {

// The master window with its graphics frame, status bar, emblem, browse panel
// and information lines.
void BUILD_MASTER_WINDOW();
void BUILD_MENUS();

// Settings and fitting dialogues.
void BUILD_INPUT_FORMAT_WINDOW();
void BUILD_FIT_DIALOGUE();
void BUILD_DIFFRACTOMETER_WINDOW();
void BUILD_PEAK_DEFAULTS_WINDOW();
void BUILD_BACKGROUND_WINDOW();
void BUILD_OUTPUT_FORMAT_WINDOW();

// Command windows and small windows.
void BUILD_PREPROCESS_WINDOW();
void BUILD_FWHM_WINDOW();
void BUILD_CELL_OPTIONS_WINDOW();
void BUILD_CELL_RESULTS_WINDOW();
void BUILD_WORKING_WINDOW_BOX();
void BUILD_STEP_WINDOW();
void BUILD_MISSING_PARAMETER_WINDOW();

}  // namespace kalvoro::gui
