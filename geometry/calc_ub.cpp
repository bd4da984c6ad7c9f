// The "Calc UB" command: choice of the refinement, the refinement itself,
// the table of observed and calculated positions and the results window.
#include "geometry/calc_ub.h"

#include <cmath>
#include <string>

#include "geometry/angles.h"
#include "geometry/cell.h"
#include "geometry/lsq_offsets.h"
#include "geometry/lsvec.h"
#include "geometry/refine_ub.h"
#include "platform/kit.h"
#include "shell/program_end.h"
#include "textio/format.h"

namespace kalvoro {

const char* const CRYSTAL_SYSTEM_NAMES[7] = {
    "                         ", "Monoclinic (B-unique)    ", "Monoclinic (C-unique)    ", "Orthorhombic             ",
    "Tetragonal               ", "Hexagonal                ", "Cubic                    ",
};

namespace {

using namespace textio;

// Callback codes and places of the two windows (window group 6).
constexpr int GROUP = 6;
constexpr int REFINE_WINDOW = 20;
constexpr int SYMMETRY_TOGGLE = 21;
constexpr int OFFSETS_TOGGLE = 22;
constexpr int OMEGA_ZERO_TOGGLE = 23;
constexpr int SYSTEM_LIST = 24;
constexpr int QUIT_BUTTON = 25;
constexpr int REFINE_BUTTON = 26;
constexpr int RESULTS_WINDOW = 30;
constexpr int OK_BUTTON = 31;
constexpr int32 CODE_SYMMETRY = 621;
constexpr int32 CODE_QUIT = 625;
constexpr int32 CODE_REFINE = 626;
constexpr int32 CODE_OK = 631;
constexpr int NO_ESDS_TEXT = 51;
constexpr int FIRST_ESD_DISPLAY = 39;
constexpr int DELTA_D_GROUP = 3;
constexpr int DELTA_D_ENTRY = 36;

int32 widget(int index) { return WIDGETS.WIDGET_ID(GROUP, index); }

bool log_open() { return PROGRAM_STATE.LOG_OPEN == 1; }

// The rows of the list that hold reflections (never beyond its storage).
int listed() { return REFLECTION_LIST.NREF < MAX_REFLECTIONS ? REFLECTION_LIST.NREF : MAX_REFLECTIONS; }

// The CRYSTAL_SYSTEM code of the list's chosen entry; 0 when none of the six
// is chosen (no entry, or one the list should not have).
int32 chosen_system() {
  int32 entries = 0, chosen_count = 0, chosen = 0;
  gmEnqListStatus(widget(SYSTEM_LIST), entries, chosen_count, chosen);
  return (chosen >= CRYSTAL_SYSTEM::MONOCLINIC_B && chosen <= CRYSTAL_SYSTEM::CUBIC) ? chosen : 0;
}

void show_list_as_toggle_says() {
  const int32 on = gmEnqToggleSwitch(widget(SYMMETRY_TOGGLE));
  gmSetWidgetStatus(widget(SYSTEM_LIST), on == 1 ? GSTATUS_SELECTABLE : GSTATUS_OUT_OF_VIEW);
}

void log_kind(std::string_view text) {
  if (log_open()) write(UNIT::LOG, SLASH, text);
}

void log_failure() {
  write(UNIT::LOG, SLASH, "  FAILURE IN LEAST-SQUARES PROCEDURE, INPUT DATA WERE:", SLASH, SLASH,
        "   H   K   L  2THETA   OM(FIT)    CHI      PHI   ", SLASH);
  const ReflectionList& L = REFLECTION_LIST;
  for (int n = 1; n <= listed(); ++n)
    write(UNIT::LOG, RI{L.HKLREF(n, 1), 4}, RI{L.HKLREF(n, 2), 4}, RI{L.HKLREF(n, 3), 4},
          RF{L.ANGOBS(n, 1), 9, 3}, RF{L.ANGOBS(n, 2), 9, 3}, RF{L.ANGOBS(n, 3), 9, 3},
          RF{L.ANGOBS(n, 4), 9, 3});
}

void log_table_head(int32 OFFSETS) {
  if (OFFSETS == 1) {
    write(UNIT::LOG, "   H   K   L  2TH(DET)  2TH(cal) OM(FIT)",
          "     CHI     PHI   OM(UB) + OM(OFF) = OM(CALC)   DEL-OM", SLASH);
  } else {
    write(UNIT::LOG, SLASH, "   H   K   L  2TH(det)  2TH(cal) OM(FIT)", "     CHI     PHI   OM(UB)   DEL-OM", SLASH);
  }
}

// The refinement's cell was fitted to the listed reflections: the CIF names
// their number and 2theta range with it, whatever the list holds later.
void remember_reflections() {
  ORIENTATION.NREF_CELL = listed();
  LIST_TWOTHETA_RANGE(ORIENTATION.TWOTHETA_CELL(1), ORIENTATION.TWOTHETA_CELL(2));
}

// What a refinement could not determine beside UB: corrections the user
// asked for that stayed 0.
struct Undetermined {
  bool omega_zero = false;
  bool offsets = false;
};

void log_undetermined(const Undetermined& u) {
  if (!u.omega_zero && !u.offsets) return;
  const char* what = !u.offsets     ? "OMEGA ZERO"
                     : u.omega_zero ? "CRYSTAL OFFSETS AND OMEGA ZERO"
                                    : "CRYSTAL OFFSETS";
  write(UNIT::LOG, "  ", what, " NOT DETERMINED BY THESE REFLECTIONS: KEPT AT 0, UB REFINED ALONE");
}

void log_closing(float average, float maximum, const Undetermined& u) {
  const Mat<float, 3, 3>& UB = ORIENTATION.UB;
  write(UNIT::LOG, SLASH, SLASH, "  Unconstrained Orientation Matrix ", SLASH, X{5},
        "(For Busing Levy axes and circle parities)", SLASH);
  for (int r = 1; r <= 3; ++r) write(UNIT::LOG, RF{UB(r, 1), 12, 5}, RF{UB(r, 2), 12, 5}, RF{UB(r, 3), 12, 5});
  // A blank between every two values, whatever their size (a volume from
  // 10,000 A^3 filled its F10.4 and ran into gamma: "90.03217952.8555").
  auto cell_line = [](std::string_view label, const Vec<float, 7>& C) {
    return fmt(label, X{12}, RF{C(1), 9, 5}, RF{C(2), 9, 5}, RF{C(3), 9, 5}, RF{C(4), 8, 3}, RF{C(5), 8, 3},
               RF{C(6), 8, 3}, RF{C(7), 10, 4});
  };
  write(UNIT::LOG, SLASH, SLASH, cell_line(" CELL", ORIENTATION.CELL));
  // An exact fit has no esds; those of an earlier refinement are not this cell's.
  const std::string esds =
      ORIENTATION.ESD_FLAG == 1
          ? cell_line(" ESDs", ORIENTATION.CELLESD)
          : fmt(" ESDs", X{12}, "NONE: AN EXACT FIT (NO MORE OBSERVATIONS THAN PARAMETERS)");
  const char* NOT_DETERMINED = "  NOT DETERMINED";
  const Vec<float, 3>& XOFF = CRYSTAL_OFFSETS.XOFF;
  // A refinement gone wild (an omega zero of -12.5, offsets of metres) is
  // written whole, not as asterisks.
  write(UNIT::LOG, esds, SLASH, SLASH, X{5}, RI{REFLECTION_LIST.NREF, 5}, " REFLECTIONS USED", SLASH,
        " AVERAGE DELTA-OMEGA = ", RF{average, 7, 4}, SLASH, "     MAX OMEGA ERROR = ", RF{maximum, 7, 4},
        SLASH, "          OMEGA-ZERO = ", RF{CRYSTAL_OFFSETS.OMEGA0, 7, 4}, u.omega_zero ? NOT_DETERMINED : "",
        SLASH, SLASH, "     CRYSTAL OFFSETS = ", RF{XOFF(1), 10, 4}, RF{XOFF(2), 10, 4}, RF{XOFF(3), 10, 4},
        u.offsets ? NOT_DETERMINED : "", SLASH);
}

// Runs the refinement the dialogue chose; writes the kind line where it
// belongs, and after it the corrections asked for that the reflections did
// not determine (u).
int32 refine(int32 OFFSETS, int32 OMEGA_ZERO, int32 ISYS, Undetermined& u) {
  int32 IERR = 0;
  bool determined = true;
  if (ISYS != 0) {
    LSVEC(ISYS, IERR);
    if (IERR == 0) {
      if (log_open())
        write(UNIT::LOG, SLASH, "  SYMMETRY-CONSTRAINED TO ", A{CRYSTAL_SYSTEM_NAMES[ISYS], 25}, " NO XTAL OFFSETS");
    }
  } else if (OFFSETS == 1) {
    LSQ_OFFSETS(OMEGA_ZERO, IERR, determined);
    if (IERR == 0) {
      log_kind("  UNCONSTRAINED REFINEMENT WITH CRYSTAL OFFSETS");
      u.offsets = !determined;
      u.omega_zero = !determined && OMEGA_ZERO == 1;
    }
  } else if (OMEGA_ZERO == 1) {
    log_kind("  UNCONSTRAINED REFINEMENT WITH OMEGA ZERO");
    LSQ_OMEGA_ZERO(IERR, determined);
    if (IERR == 0) u.omega_zero = !determined;
  } else {
    const ReflectionList& L = REFLECTION_LIST;
    REFINE_UB(L.NREF, L.ANGOBS, L.HKLREF, IERR);
    if (IERR == 0) log_kind("  UNCONSTRAINED REFINEMENT ");
  }
  if (log_open()) log_undetermined(u);
  return IERR;
}

}  // namespace

void LIST_TWOTHETA_RANGE(float& smallest, float& largest) {
  smallest = 180.0f;
  largest = 0.0f;
  for (int n = 1; n <= listed(); ++n) {
    // A circle sign of -1 on 2theta does not make the angle of diffraction negative.
    const float tt = std::fabs(REFLECTION_LIST.ANGOBS(n, 1));
    if (tt < smallest) smallest = tt;
    if (tt > largest) largest = tt;
  }
}

void CALC_UB() {
  if (REFLECTION_LIST.NREF < 3) {
    GUIERR("Kalvoro", "Too Few Reflections for Least Squares");
    return;
  }
  int32 GO = 0, OFFSETS = 0, OMEGA_ZERO = 0, ISYS = 0;
  CELL_REFINE_OPTIONS(GO, OFFSETS, OMEGA_ZERO, ISYS);
  if (GO == 0) return;

  // A refinement that fails must not leave the user with less than before:
  // the matrix in use (the data file's own, say) goes on serving the fits,
  // the direction cosines, the CIF and the experiment file.
  const Orientation orientation_before = ORIENTATION;
  const CrystalOffsets offsets_before = CRYSTAL_OFFSETS;

  CRYSTAL_OFFSETS.XOFF.fill(0.0f);
  CRYSTAL_OFFSETS.OMEGA0 = 0.0f;
  ORIENTATION.UB_FLAG = 0;
  WORKING_WINDOW(1);
  if (log_open()) write(UNIT::LOG, SLASH, SLASH, " RESULTS OF LEAST SQUARES REFINEMENT OF ", "CELL PARAMETERS");

  Undetermined undetermined;
  const int32 IERR = refine(OFFSETS, OMEGA_ZERO, ISYS, undetermined);
  if (IERR != 0) {
    WORKING_WINDOW(0);
    // A constrained refinement that failed after its unconstrained stage
    // leaves that matrix in use: the reciprocal cell, the transpose and the
    // cell must describe it, not the matrix before (direction cosines, CIF
    // and delta-d/d read them). No esds belong to that cell.
    if (ISYS != 0 && ORIENTATION.UB_FLAG == 1) {
      RECIP_CELL_FROM_UB();
      OMTOB();
      NO_CELL_ESDS();
      remember_reflections();
    } else {
      ORIENTATION = orientation_before;
      CRYSTAL_OFFSETS = offsets_before;
    }
    GUIERR("Kalvoro", "Problem with least squares procedure for unit-cell");
    if (log_open()) log_failure();
    return;
  }

  RECIP_CELL_FROM_UB();
  ORIENTATION.UB_FLAG = 1;
  remember_reflections();
  if (log_open()) log_table_head(OFFSETS);
  const ReflectionList& L = REFLECTION_LIST;
  float sum = 0.0f, maximum = 0.0f;
  for (int n = 1; n <= listed(); ++n) {
    const Vec<int32, 3> h = row_indices(L.HKLREF, n);
    const Vec<float, 4> A = row_angles(L.ANGOBS, n);
    float tth = TWOTHETA_HKL(h);
    if (A(1) < 0.0f) tth = -tth;
    // Each search starts from the reflection's own omega, so that one that
    // finds no better point reports no misfit rather than the previous
    // reflection's omega.
    float w_ub = A(2);
    OMEGA_FROM_UB(A, h, w_ub);
    // DEL-OM is the misfit of the position the program predicts, which
    // carries the omega zero with or without offsets: the narrow table shows
    // no OM(OFF) column, but its misfit is taken after that shift too.
    Vec<float, 3> S;
    OFFSET_SHIFTS(A, S);
    const float w_off = S(2);
    const float w_calc = w_ub + w_off;
    const float d = A(2) - w_calc;
    if (log_open()) {
      // Every value parted from the one before (an index of -100 in I4 ran
      // into the index before it), so the rows read value by value.
      const std::string head = fmt(RI{h(1), 4}, RI{h(2), 4}, RI{h(3), 4}, RF{A(1), 9, 4}, RF{tth, 9, 4},
                                   RF{A(2), 9, 3}, RF{A(3), 9, 3}, RF{A(4), 9, 3}, RF{w_ub, 9, 3});
      if (OFFSETS == 1)
        write(UNIT::LOG, head, RF{w_off, 9, 3}, RF{w_calc, 9, 3}, RF{d, 9, 3});
      else
        write(UNIT::LOG, head, RF{d, 9, 3});
    }
    sum = sum + std::fabs(d);
    if (std::fabs(d) > maximum) maximum = std::fabs(d);
  }
  if (log_open()) log_closing(sum / static_cast<float>(L.NREF), maximum, undetermined);

  WORKING_WINDOW(0);
  SHOW_CELL_RESULTS(L.NREF);
  gmSetWidgetStatus(WIDGETS.WIDGET_ID(DELTA_D_GROUP, DELTA_D_ENTRY), GSTATUS_SELECTABLE);
}

void CELL_REFINE_OPTIONS(int32& GO, int32& OFFSETS, int32& OMEGA_ZERO, int32& ISYS) {
  gmSetWidgetStatus(widget(QUIT_BUTTON), GSTATUS_SELECTABLE);
  gmSetWidgetStatus(widget(REFINE_BUTTON), GSTATUS_SELECTABLE);
  show_list_as_toggle_says();
  const int32 window = widget(REFINE_WINDOW);
  gmDrawWindow(window);
  for (;;) {
    gmSetActiveWindow(window);
    const int32 code = gmAction();
    if (code == CODE_QUIT) {
      gmRemoveWindow(window);
      gmSetActiveWindow(WIDGETS.MASTER_WINDOW);
      GO = 0;
      return;
    }
    if (code == CODE_REFINE) {
      ISYS = 0;
      if (gmEnqToggleSwitch(widget(SYMMETRY_TOGGLE)) != 0) {
        ISYS = chosen_system();
        // Constrained to no system would quietly be the unconstrained
        // refinement: ask for the system and let the user choose.
        if (ISYS == 0) {
          GUIERR("Kalvoro", "Choose a crystal system for the symmetry-constrained refinement");
          gmDrawWindow(window);
          continue;
        }
      }
      OFFSETS = gmEnqToggleSwitch(widget(OFFSETS_TOGGLE));
      OMEGA_ZERO = gmEnqToggleSwitch(widget(OMEGA_ZERO_TOGGLE));
      GO = 1;
      gmRemoveWindow(window);
      gmSetActiveWindow(WIDGETS.MASTER_WINDOW);
      return;
    }
    if (code == CODE_SYMMETRY) show_list_as_toggle_says();
    gmDrawWindow(window);
  }
}

void SHOW_CELL_RESULTS(int32 N) {
  gmSetWidgetStatus(widget(OK_BUTTON), GSTATUS_SELECTABLE);
  // A cell without esds (an exact fit) shows "none" in their column, not
  // numbers: zeros would claim an exact cell, older values another refinement.
  const bool esds = ORIENTATION.ESD_FLAG == 1;
  for (int k = 1; k <= 7; ++k) {
    gmSetValueSetting(widget(31 + k), ORIENTATION.CELL(k));
    gmSetValueSetting(widget(FIRST_ESD_DISPLAY - 1 + k), esds ? ORIENTATION.CELLESD(k) : 0.0f);
    gmSetWidgetStatus(widget(FIRST_ESD_DISPLAY - 1 + k), esds ? GSTATUS_SELECTABLE : GSTATUS_OUT_OF_VIEW);
  }
  gmSetWidgetStatus(widget(NO_ESDS_TEXT), esds ? GSTATUS_OUT_OF_VIEW : GSTATUS_SELECTABLE);
  for (int k = 1; k <= 3; ++k) gmSetValueSetting(widget(45 + k), CRYSTAL_OFFSETS.XOFF(k));
  gmSetValueSetting(widget(49), CRYSTAL_OFFSETS.OMEGA0);
  gmSetValueSetting(widget(50), static_cast<float>(N));
  const int32 window = widget(RESULTS_WINDOW);
  gmDrawWindow(window);
  gmSetActiveWindow(window);
  while (gmAction() != CODE_OK) {
  }
  gmRemoveWindow(window);
  gmSetActiveWindow(WIDGETS.MASTER_WINDOW);
}

}  // namespace kalvoro
