// The global records and the labels of the code tables.
#include "records/records.h"

namespace kalvoro {

// Fills PNAME in PARAMETER_INDEX order. RESET_RECORDS assigns a fresh ProfileBlock{}, which runs
// this again, so the names survive a reset.
ProfileBlock::ProfileBlock() {
  static const char* const names[6] = {"BACKGROUND", "FWHM", "INTENSITY", "POSITION", "ETA", "IRATIO"};
  for (int k = 1; k <= 6; ++k) PNAME(k) = names[k - 1];
}

CurrentReflection CURRENT_REFLECTION;
ProfileBlock PROFILE_BLOCK;
Results RESULTS;
TypeCounts TYPE_COUNTS;
FitCounters FIT_COUNTERS;
ReflectionList REFLECTION_LIST;
BackgroundSettings BACKGROUND_SETTINGS;
Standards STANDARDS;
Instrument INSTRUMENT;
Orientation ORIENTATION;
CrystalOffsets CRYSTAL_OFFSETS;
ScanHeader SCAN_HEADER;
PlotWindow PLOT_WINDOW;
Widgets WIDGETS;
ProgramState PROGRAM_STATE;

// BLAXES is saved first because Orientation{} would put it back to {1, 2, 3}. For example, axes
// {2, 1, 3} read from the parameter file are kept.
void CLEAR_ORIENTATION() {
  const Vec<int32, 3> axes = ORIENTATION.BLAXES;
  ORIENTATION = Orientation{};
  ORIENTATION.BLAXES = axes;
  CRYSTAL_OFFSETS = CrystalOffsets{};
}

// Each record gets a value-initialised copy, so member defaults come back (BG_OPTION 3, NSTEP_BG
// 5, RCRS 200, REASON_LETTERS) and WRITTEN_TO is emptied.
void RESET_RECORDS() {
  CURRENT_REFLECTION = CurrentReflection{};
  PROFILE_BLOCK = ProfileBlock{};
  RESULTS = Results{};
  TYPE_COUNTS = TypeCounts{};
  FIT_COUNTERS = FitCounters{};
  REFLECTION_LIST = ReflectionList{};
  BACKGROUND_SETTINGS = BackgroundSettings{};
  STANDARDS = Standards{};
  INSTRUMENT = Instrument{};
  ORIENTATION = Orientation{};
  CRYSTAL_OFFSETS = CrystalOffsets{};
  SCAN_HEADER = ScanHeader{};
  PLOT_WINDOW = PlotWindow{};
  WIDGETS = Widgets{};
  PROGRAM_STATE = ProgramState{};
}

namespace INPUT_FORMAT {
// Index 0 is an empty entry, so a format code indexes the table directly.
const char* const LABEL[COUNT + 1] = {"", "Standard", "Old Tarvel", "Xcalibur", "Xscans",
                                      "Stoe", "Phillips Febo", "Enraf CAD4"};
const char* const FILTER_LABEL[COUNT + 2] = {"", "Standard", "Old Tarvel", "Xcalibur Ascii", "Xscans",
                                             "Stoe", "Phillips Febo", "CAD4", "All Formats"};
// OLD_TARVEL and ENRAF_CAD4 share "*.dat". Entry 8 ("*.*") is the "All Formats" filter.
const char* const FILTER_PATTERN[COUNT + 2] = {"", "*.rfl", "*.dat", "*.dca", "*.p4t",
                                               "*.d00", "*.feb", "*.dat", "*.*"};
}  // namespace INPUT_FORMAT

namespace OUTPUT_FORMAT {
const char* const LABEL[4] = {"", "Rfine", "Rfine extended", "Shelx hkl"};
}

namespace BG_OPTION {
const char* const LABEL[4] = {"None", "Spline", "Exp: BG = a exp(-b.2th) + c", "From scan using nstep_bg ="};
}

namespace CRYSTAL_SYSTEM {
const char* const LABEL[7] = {"", "Monoclinic-b", "Monoclinic-c", "Orthorhombic",
                              "Tetragonal", "Hexagonal", "Cubic"};
}

// Linear search of ORDER, stopping at its terminator, so '\0' and unknown letters give 0. For
// example, 'S' sits at k = 3 and gives 4.
int32 REFLECTION_TYPE::INDEX(char letter) {
  for (int32 k = 0; ORDER[k] != '\0'; ++k)
    if (ORDER[k] == letter) return k + 1;
  return 0;
}

// The search starts at k = 2, so the blank in position 1 is never matched and gives 0. For
// example, 'E' gives 2 and 'S' gives 11.
int32 REJECT_REASON::COUNT_INDEX(char letter) {
  const Text<11>& letters = FIT_COUNTERS.REASON_LETTERS;
  for (int32 k = 2; k <= 11; ++k)
    if (letters(k) == letter) return k;
  return 0;
}

}  // namespace kalvoro
