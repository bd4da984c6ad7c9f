// The input-format choice, the fitting dialogue and the settings dialogues,
// each created hidden with all its widgets.
#include "records/records.h"
#include "shell/gui_table.h"
#include "shell/gui_windows.h"

namespace kalvoro::gui {

namespace {

constexpr int32 FORMATS = 4;   // window groups
constexpr int32 SETTINGS = 5;

// --- "Input Data file Format" ---------------------------------------------------
// The toggles stand top to bottom in this order, not in the order of the
// format codes; "Stoe" is j 8 because j 7 went to "OK".
const Row INPUT_FORMAT_ROWS[] = {
    radio_box(2, {1, 2, 7, 3}),
    radio(3, 2, "Xcalibur", {1, 6, 6, 1}).on(),
    radio(4, 2, "Old Tarvel", {1, 5, 6, 1}),
    radio(5, 2, "Enraf CAD4", {1, 4, 6, 1}),
    radio(6, 2, "Xscans", {1, 3, 6, 1}),
    radio(8, 2, "Stoe", {1, 2, 6, 1}),
    radio(9, 2, "Phillips Febo", {1, 1, 6, 1}),
    radio(10, 2, "Standard", {1, 0, 6, 1}),
    button(7, "OK", {4, 1, 2, 1}, 470),
};

// --- "Fitting Controls & Results" -------------------------------------------------
// A grid: one row per profile parameter k (the Rwp test counts as k 7), one
// column c per kind of control; the control of row k in column c is
// WIDGET_ID(4, 10 c + k) and, when its column reports, gives 400 + 10 c + k.
struct GridRow {
  int32 y;
  const char* name;
  int32 k;  // 0: the Flags row
};
const GridRow GRID_ROWS[] = {
    {8, "Intensity", 3}, {7, "FWHM", 2}, {6, "Position", 4}, {5, "Background", 1},
    {4, "Eta", 5},       {3, "Iratio", 6}, {2, "Rwp", 7},    {1, "Flags", 0},
};
constexpr int32 K_INTENSITY = 3;
constexpr int32 K_RWP = 7;

struct GridColumn {
  int32 c;
  Make make;
  int32 x, w;
  bool rwp_row;  // also present in the Rwp row
  bool reports;  // its controls give codes
};
constexpr GridColumn INPUT{2, Make::VALUE_FIELD, 4, 2, false, false};
constexpr GridColumn REFINE{3, Make::TOGGLE, 6, 1, false, true};
constexpr GridColumn DEFAULT{6, Make::TOGGLE, 7, 1, false, true};
constexpr GridColumn REFINED{4, Make::VALUE_DISPLAY, 8, 2, true, false};
constexpr GridColumn ESD{5, Make::VALUE_DISPLAY, 10, 2, false, false};
constexpr GridColumn LIMIT_SWITCH{7, Make::TOGGLE, 12, 1, true, true};
constexpr GridColumn LOWER{8, Make::VALUE_FIELD, 13, 2, false, true};
constexpr GridColumn UPPER{9, Make::VALUE_FIELD, 15, 2, true, true};

const Row FIT_HEADINGS[] = {
    label("Parameter", {1, 9, 3, 1}).colour(7), label("Input", {4, 9, 2, 1}).colour(7),
    label("R", {6, 9, 1, 1}).colour(7),         label("D", {7, 9, 1, 1}).colour(7),
    label("Refined", {8, 9, 2, 1}).colour(7),   label("Esd", {10, 9, 2, 1}).colour(7),
    label("Limits", {14, 9, 2, 1}).colour(7),
};

void add_column(std::vector<Row>& rows, const GridColumn& col) {
  for (const GridRow& g : GRID_ROWS) {
    if (g.k == 0 || (g.k == K_RWP && !col.rwp_row)) continue;
    const int32 j = 10 * col.c + g.k;
    const Place at{col.x, g.y, col.w, 1};
    Row r = col.make == Make::TOGGLE ? toggle(j, "", at) : value_field(j, at, 6, g.k == K_INTENSITY ? 1 : 3);
    r.make = col.make;
    if (col.reports) r = r.code(400 + j);
    // The Intensity start value is never taken from the defaults: its "D"
    // toggle is kept out of view and carries the code of the "R" beside it.
    if (col.c == DEFAULT.c && g.k == K_INTENSITY) r = r.code(400 + 10 * REFINE.c + K_INTENSITY).hidden();
    rows.push_back(r);
  }
}

std::vector<Row> fit_dialogue_rows() {
  std::vector<Row> rows(std::begin(FIT_HEADINGS), std::end(FIT_HEADINGS));
  for (const GridRow& g : GRID_ROWS) rows.push_back(label(g.name, {1, g.y, 3, 1}).colour(2));
  add_column(rows, INPUT);
  rows.push_back(toggle(28, "Skip weak reflns", {1, 0, 5, 1}, 428));
  rows.push_back(button(29, "Reset to Defaults", {12, 0, 5, 1}, 429));
  add_column(rows, REFINE);
  add_column(rows, DEFAULT);
  add_column(rows, REFINED);
  rows.push_back(text_display(48, "", {8, 1, 3, 1}, 6));  // the six flag characters of the fit
  add_column(rows, ESD);
  add_column(rows, LIMIT_SWITCH);
  add_column(rows, LOWER);
  add_column(rows, UPPER);
  return rows;
}

// --- "Diffractometer constants": shows values, edits none ---------------------------
const Row DIFFRACTOMETER_ROWS[] = {
    label("Parities", {1, 7, 3, 1}).colour(2),
    value_display(13, {4, 7, 1, 1}, 2, 0).initial(1.0f),
    value_display(14, {5, 7, 1, 1}, 2, 0).initial(1.0f),
    value_display(15, {6, 7, 1, 1}, 2, 0).initial(1.0f),
    value_display(16, {7, 7, 1, 1}, 2, 0).initial(1.0f),
    text_display(17, "Monochromator 2Theta:", {1, 6, 6, 1}, 30).colour(2),
    value_display(18, {7, 6, 2, 1}, 4, 1),
    text_display(19, "Dihedral angle = ", {1, 5, 4, 1}, 20).colour(2),
    value_display(20, {7, 5, 2, 1}, 4, 1),
    text_display(21, "Parallel", {9, 5, 3, 1}, 15),
    label("Attenuator", {1, 3, 3, 1}).colour(2),
    value_display(22, {7, 3, 1, 1}, 4, 2).initial(1.0f),
    label("RS", {1, 2, 2, 1}).colour(2),
    value_display(23, {7, 2, 1, 1}, 5, 1).initial(200.0f),
    button(11, "OK", {5, 1, 2, 1}, 511),
};

// --- "Peak parameter default values" ----------------------------------------------
// The headings "a", "b", "c" stand one unit right of the fields' left edges;
// no field stands under "c".
const Row PEAK_DEFAULTS_ROWS[] = {
    label("FWHM = a + b.tan(|theta|)", {1, 5, 6, 1}).colour(2),
    label("Eta", {1, 4, 6, 1}).colour(2),
    label("Iratio", {1, 3, 6, 1}).colour(2),
    label("Wavelengths", {1, 2, 6, 1}).colour(2),
    label("a", {8, 6, 1, 1}).colour(7),
    label("b", {10, 6, 1, 1}).colour(7),
    label("c", {12, 6, 1, 1}).colour(7),
    value_field(32, {7, 5, 2, 1}, 6, 3),
    value_field(33, {9, 5, 2, 1}, 6, 3),
    value_field(37, {7, 4, 2, 1}, 6, 3),
    value_field(38, {7, 3, 2, 1}, 6, 3),
    value_field(39, {7, 2, 2, 1}, 8, 6),
    value_field(40, {9, 2, 2, 1}, 8, 6),
    button(31, "Quit", {3, 0, 2, 1}, 531),
    button(41, "Save + Exit", {6, 0, 4, 1}, 541),
};

// --- "Fixed Background Options" ------------------------------------------------------
// Toggle codes are 562 + the background option; the nstep_bg field shares its
// place with coefficient c, and the dialogue's routine shows one of them.
const Row BACKGROUND_ROWS[] = {
    radio_box(61, {1, 3, 9, 3}),
    radio(62, 61, "None", {1, 6, 7, 1}, 562).on(),
    radio(63, 61, "Spline", {1, 5, 7, 1}, 563),
    radio(64, 61, "Exp: BG = a exp(-b.2th) + c", {1, 4, 7, 1}, 564),
    radio(65, 61, "From scan using nstep_bg =", {1, 1, 7, 1}, 565),
    value_field(70, {3, 2, 2, 1}, 6, 3),
    value_field(71, {5, 2, 2, 1}, 6, 3),
    value_field(72, {7, 2, 2, 1}, 6, 3),
    value_field(73, {7, 2, 2, 1}, 2, 0),
    text_display(74, "Parameters:", {0, 2, 3, 1}, 12).colour(7),
    button(78, "Quit", {1, 0, 2, 1}, 578),
    button(79, "Save + Exit", {4, 0, 4, 1}, 579),
};

// --- "Output Format": toggle codes are 593 + the output format ------------------------
const Row OUTPUT_FORMAT_ROWS[] = {
    radio_box(91, {1, 1, 6, 4}),
    radio(94, 91, "Rfine", {0, 3, 5, 1}, 594).on(),
    radio(95, 91, "Rfine extended", {0, 2, 5, 1}, 595),
    radio(96, 91, "Shelx hkl", {0, 1, 5, 1}, 596),
    button(92, "Quit", {1, 0, 2, 1}, 592),
    button(93, "Save + Exit", {4, 0, 4, 1}, 593),
};

}  // namespace

void BUILD_INPUT_FORMAT_WINDOW() {
  create_rows(FORMATS, create_dialogue({FORMATS, 1, "Input Data file Format", {10, 12, 10, 11}}), INPUT_FORMAT_ROWS);
}

void BUILD_FIT_DIALOGUE() {
  create_rows(FORMATS, create_dialogue({FORMATS, 20, "Fitting Controls & Results", {24, 10, 11, 8}}),
              fit_dialogue_rows());
}

void BUILD_DIFFRACTOMETER_WINDOW() {
  create_rows(SETTINGS, create_dialogue({SETTINGS, 10, "Diffractometer constants", {5, 10, 12, 9}}),
              DIFFRACTOMETER_ROWS);
}

void BUILD_PEAK_DEFAULTS_WINDOW() {
  create_rows(SETTINGS, create_dialogue({SETTINGS, 30, "Peak parameter default values", {5, 7, 10, 8}}),
              PEAK_DEFAULTS_ROWS);
}

void BUILD_BACKGROUND_WINDOW() {
  create_rows(SETTINGS, create_dialogue({SETTINGS, 60, "Fixed Background Options", {10, 10, 10, 10}}),
              BACKGROUND_ROWS);
}

void BUILD_OUTPUT_FORMAT_WINDOW() {
  create_rows(SETTINGS, create_dialogue({SETTINGS, 90, "Output Format", {10, 10, 9, 6}}), OUTPUT_FORMAT_ROWS);
}

}  // namespace kalvoro::gui
