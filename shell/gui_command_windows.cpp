// The windows of single commands and the small windows of start-up and long
// operations, each created hidden with all its widgets.
#include "records/records.h"
#include "shell/gui_table.h"
#include "shell/gui_windows.h"

namespace kalvoro::gui {

namespace {

constexpr int32 PREPROCESS = 5;  // window groups
constexpr int32 COMMANDS = 6;
constexpr int32 START_UP = 8;

// "Go" and "Quit" give 53 and 54, not codes of their place.
const Row PREPROCESS_ROWS[] = {
    label("Set the profile parameters and refinement flags", {0, 4, 12, 1}).colour(2).align(0),
    label("Use params when I/sigma >", {0, 3, 8, 1}).colour(7).align(1),
    value_field(2, {8, 3, 2, 1}, 5, 1).initial(30.0f),
    label("Then select GO button", {0, 2, 12, 1}).colour(2).align(0),
    button(3, "Go", {6, 1, 2, 1}, 53),
    button(4, "Quit", {3, 1, 2, 1}, 54),
};

// Reads across: "FWHM=" a "+" b "tan(theta)", the esds below a and b.
const Row FWHM_ROWS[] = {
    label("FWHM=", {1, 3, 2, 1}).colour(2),
    label("+", {5, 3, 1, 1}).colour(2).align(0),
    label("tan(theta)", {8, 3, 3, 1}).colour(2),
    label("ESDs:", {1, 2, 2, 1}).colour(2),
    value_field(2, {3, 3, 2, 1}, 6, 3),
    value_field(3, {6, 3, 2, 1}, 6, 3),
    value_display(6, {3, 2, 2, 1}, 6, 3),
    value_display(7, {6, 2, 2, 1}, 6, 3),
    button(4, "Quit", {2, 1, 2, 1}, 64),
    button(5, "Save values", {5, 1, 4, 1}, 65),
};

// Entry n of the list is crystal system code n; the unconstrained refinement
// is chosen by leaving "Symmetry constrained" off, not by a seventh entry.
const Row CELL_OPTIONS_ROWS[] = {
    toggle(21, "Symmetry constrained", {1, 4, 6, 1}, 621),
    toggle(22, "Refine crystal offsets", {1, 3, 9, 1}, 622),
    toggle(23, "Refine omega zero", {1, 2, 9, 1}, 623),
    list_box(24, {7, 4, 5, 1}),
    list_entry("Monoclinic-b"),
    list_entry("Monoclinic-c"),
    list_entry("Orthorhombic"),
    list_entry("Tetragonal"),
    list_entry("Hexagonal"),
    list_entry("Cubic"),
    button(25, "Quit", {1, 0, 2, 1}, 625),
    button(26, "Refine", {4, 0, 4, 1}, 626),
};

// Button first, then the labels, then the displays. "beta ", "Vol  " and
// "Omega zero  " carry their blanks.
const Row CELL_RESULTS_ROWS[] = {
    button(31, "Ok", {4, 0, 2, 1}, 631),
    label("Value", {3, 11, 2, 1}).colour(2),
    label("Esd", {7, 11, 2, 1}).colour(2),
    label("a", {1, 10, 2, 1}).colour(2),
    label("b", {1, 9, 2, 1}).colour(2),
    label("c", {1, 8, 2, 1}).colour(2),
    label("alpha", {1, 7, 2, 1}).colour(2),
    label("beta ", {1, 6, 2, 1}).colour(2),
    label("gamma", {1, 5, 2, 1}).colour(2),
    label("Vol  ", {1, 4, 2, 1}).colour(2),
    label("Xtal offsets", {1, 3, 3, 1}).colour(2),
    label("Omega zero  ", {1, 2, 3, 1}).colour(2),
    label("Nreflections", {1, 1, 3, 1}).colour(2),
    value_display(32, {3, 10, 3, 1}, 10, 5),  // a, b, c
    value_display(33, {3, 9, 3, 1}, 10, 5),
    value_display(34, {3, 8, 3, 1}, 10, 5),
    value_display(35, {3, 7, 3, 1}, 10, 3),   // alpha, beta, gamma
    value_display(36, {3, 6, 3, 1}, 10, 3),
    value_display(37, {3, 5, 3, 1}, 10, 3),
    value_display(38, {3, 4, 3, 1}, 10, 4),   // volume
    value_display(39, {7, 10, 3, 1}, 10, 5),  // their esds
    value_display(40, {7, 9, 3, 1}, 10, 5),
    value_display(41, {7, 8, 3, 1}, 10, 5),
    value_display(42, {7, 7, 3, 1}, 10, 3),
    value_display(43, {7, 6, 3, 1}, 10, 3),
    value_display(44, {7, 5, 3, 1}, 10, 3),
    value_display(45, {7, 4, 3, 1}, 10, 4),
    value_display(46, {4, 3, 2, 1}, 7, 4),    // crystal offsets
    value_display(47, {6, 3, 2, 1}, 7, 4),
    value_display(48, {8, 3, 2, 1}, 7, 4),
    value_display(49, {7, 2, 2, 1}, 7, 4),    // omega zero
    value_display(50, {7, 1, 2, 1}, 5, 0),    // number of reflections
    // In place of the esds while the cell has none (an exact fit).
    label(51, "none", {7, 10, 3, 1}).colour(2).hidden(),
};

// Nothing to press: the window only tells the user to wait.
const Row WORKING_ROWS[] = {
    label("Working; Please wait...", {1, 1, 8, 1}).colour(7),
};

const Row STEP_ROWS[] = {
    label("Input omega step size:", {1, 1, 6, 1}).colour(7),
    value_field(71, {7, 1, 2, 1}, 6, 4).initial(0.02f),
    button(72, "Ok", {4, 0, 2, 1}, 672),
};

const Row MISSING_PARAMETER_ROWS[] = {
    label("No parameter file has been opened.", {0, 4, 10, 1}).colour(2).align(0),
    label("Select action!", {0, 3, 10, 1}).colour(2).align(0),
    button(11, "Open File", {1, 1, 3, 1}, 811),
    button(12, "Exit", {7, 1, 2, 1}, 812),
};

}  // namespace

void BUILD_PREPROCESS_WINDOW() {
  create_rows(PREPROCESS, create_dialogue({PREPROCESS, 1, "Preprocessing Control", {10, 12, 10, 6}}),
              PREPROCESS_ROWS);
}

void BUILD_FWHM_WINDOW() {
  create_rows(COMMANDS, create_dialogue({COMMANDS, 1, "FWHM values from dataset", {5, 10, 10, 5}}), FWHM_ROWS);
}

void BUILD_CELL_OPTIONS_WINDOW() {
  create_rows(COMMANDS, create_dialogue({COMMANDS, 20, "Unit Cell Refinement", {20, 10, 10, 5}}),
              CELL_OPTIONS_ROWS);
}

void BUILD_CELL_RESULTS_WINDOW() {
  create_rows(COMMANDS, create_dialogue({COMMANDS, 30, "Cell Refinement Results", {10, 10, 10, 10}}),
              CELL_RESULTS_ROWS);
}

void BUILD_WORKING_WINDOW_BOX() {
  create_rows(COMMANDS, create_dialogue({COMMANDS, 60, "Kalvoro", {10, 10, 10, 2}}), WORKING_ROWS);
}

void BUILD_STEP_WINDOW() {
  create_rows(COMMANDS, create_dialogue({COMMANDS, 70, "Kalvoro", {10, 10, 10, 2}}), STEP_ROWS);
}

void BUILD_MISSING_PARAMETER_WINDOW() {
  create_rows(START_UP, create_dialogue({START_UP, 10, "KALVORO", {10, 12, 10, 6}}), MISSING_PARAMETER_ROWS);
}

}  // namespace kalvoro::gui
