// The master window: graphics frame, status bar, emblem, the browse panel of
// the fitting commands, the information lines, and the menu bar.
#include "records/records.h"
#include "shell/gui_icons.h"
#include "shell/gui_table.h"
#include "shell/gui_windows.h"

namespace kalvoro::gui {

namespace {

constexpr int32 MASTER = 1;  // window groups
constexpr int32 MENUS = 3;
constexpr int32 FONT_GO = 10;
constexpr int32 EMBLEM = 99;

constexpr const char* STATUS_TEXT = "Kalvoro V3.5   omega step-scan profile fitting and integration";

// The browse panel, in creation order. The look-up field and the "Go" beside
// it share their code, so that Enter in the field and the button do the same.
const Row BROWSE_PANEL[] = {
    button(1, "Exit", {16, 0, 2, 1}, 101),
    button(2, "Previous", {5, 2, 3, 1}, 102),
    button(3, "Next", {13, 2, 3, 1}, 103),
    button(4, "Refit", {9, 2, 3, 1}, 104),
    label(9, "HKL = ", {3, 1, 2, 1}),
    text_field(5, {5, 1, 3, 1}, 20).code(106),
    button(6, "Go", {8, 1, 1, 1}, 106).font(FONT_GO),
    label(10, "ISEQ = ", {11, 1, 2, 1}),
    value_field(7, {13, 1, 2, 1}, 5, 0).code(108),
    button(8, "Go", {15, 1, 1, 1}, 108).font(FONT_GO),
    button(11, "Accept", {16, 2, 3, 1}, 111),
    button(12, "Reject", {16, 1, 3, 1}, 112),
    value_display(13, {6, 0, 2, 1}, 7, 2),   // 2theta
    value_display(14, {8, 0, 2, 1}, 7, 2),   // omega
    value_display(15, {10, 0, 2, 1}, 7, 2),  // chi
    value_display(16, {12, 0, 2, 1}, 7, 2),  // phi
    label(17, "ANGLES:", {3, 0, 3, 1}),
    button(18, "Start", {16, 2, 2, 1}, 118),
    button(19, "Stop", {16, 1, 2, 1}, 119),
    button(20, "Export", {14, 0, 2, 1}, 120),
};

const Row INFORMATION_LINES[] = {
    label("Data from", {1, 17, 3, 1}).colour(7),
    text_display(40, "", {4, 17, 6, 1}, 30).colour(2),  // data file name
    text_display(41, "", {2, 16, 14, 1}, 60).colour(2),  // data set title
    label(42, "Output:", {11, 17, 2, 1}).colour(7).hidden(),
    text_display(43, "", {13, 17, 6, 1}, 30).colour(2),  // integrated data file name
    label(44, "Format:", {11, 16, 2, 1}).colour(7).hidden(),
    text_display(45, "", {13, 16, 6, 1}, 30).colour(2),  // output format name
};

// A menu entry; label nullptr is a separator.
struct Entry {
  int32 j;
  const char* label;
  int32 code;
};
constexpr Entry SEPARATOR{0, nullptr, 0};

struct Menu {
  int32 j;
  const char* title;
  char accelerator;
  int32 pulldown;
  std::vector<Entry> entries;
};

// "Zref" stands second in "Utilities" although its code follows the others.
const Menu MENU_BAR[] = {
    {1, "File", 'F', 10,
     {{11, "Open data file", 312}, {12, "Open parameter file", 313}, {13, "Open output file", 314},
      {14, "Open log file", 315}, SEPARATOR, {17, "Create Exp file", 317}, {18, "Create Cif", 318},
      {19, "Write Std datafile", 319}, SEPARATOR, {16, "Exit", 316}}},
    {2, "Integrate", '\0', 20, {{21, "Manual profile fit", 321}, {22, "Auto profile fit", 322}}},
    {3, "Utilities", '\0', 30,
     {{31, "Preprocess", 331}, {35, "Zref", 335}, {32, "Calc UB", 332}, {33, "Calc Background", 333},
      {34, "Calc FWHM", 334}, {36, "Delta-d/d", 336}}},
    {4, "Parameters", '\0', 40,
     {{41, "Pkvals", 341}, {42, "Diffractometer", 342}, {43, "Backgrounds", 343}, {44, "Output format", 344}}},
};

}  // namespace

void BUILD_MASTER_WINDOW() {
  const int32 master = gmCreateMasterWindow(5, 5, 20, 19, GWINDOW_MASTER, "KALVORO V3.5", ICON_WINDOW, ICON_FORMAT);
  WIDGETS.MASTER_WINDOW = master;

  WIDGETS.GRAPHICS_FRAME = gmCreateGraphicsFrame(master, 1, 4, 18, 12, 0.0f, 0.0f, 300.0f, 200.0f, 200);
  PLOT_WINDOW.MARGIN = 20.0f;
  PLOT_WINDOW.XMAX = 300.0f;
  PLOT_WINDOW.YMAX = 200.0f;

  gmCreateStatusBar(master, STATUS_TEXT);
  WIDGETS.WIDGET_ID(MASTER, EMBLEM) = gmCreateIcon(master, 1, 2, 2, 2, ICON_EMBLEM, ICON_FORMAT, 0, 1);

  // NBROWSE is known before the last widget of the panel exists.
  constexpr std::size_t n = sizeof BROWSE_PANEL / sizeof BROWSE_PANEL[0];
  create_rows(MASTER, master, BROWSE_PANEL, n - 1);
  PROGRAM_STATE.NBROWSE = 20;
  create_rows(MASTER, master, BROWSE_PANEL + (n - 1), 1);
  for (int32 j = 2; j <= PROGRAM_STATE.NBROWSE; ++j)
    gmSetWidgetStatus(WIDGETS.WIDGET_ID(MASTER, j), GSTATUS_OUT_OF_VIEW);

  create_rows(MASTER, master, INFORMATION_LINES);
}

void BUILD_MENUS() {
  const int32 bar = gmCreateMenuBar(WIDGETS.MASTER_WINDOW);
  for (const Menu& m : MENU_BAR) WIDGETS.WIDGET_ID(MENUS, m.j) = gmCreateMenuEntry(bar, m.title, m.accelerator, 0);
  for (const Menu& m : MENU_BAR) {
    const int32 pulldown = GMCREATEPULLDOWNMENU(WIDGETS.WIDGET_ID(MENUS, m.j));
    WIDGETS.WIDGET_ID(MENUS, m.pulldown) = pulldown;
    for (const Entry& e : m.entries) {
      if (!e.label)
        gmCreateMenuSeparator(pulldown);
      else
        WIDGETS.WIDGET_ID(MENUS, e.j) = gmCreateMenuEntry(pulldown, e.label, '\0', e.code);
    }
  }
}

}  // namespace kalvoro::gui
