// The program's global records, one instance each, alive for the whole run,
// and the code tables that give their integer codes and letters names.
//
// Every record is zero at start-up except the constant texts and the defaults
// it carries. Integers are 32-bit where the program's records say so; every
// other number is a 32-bit real. Arrays are one-based (see onebased.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/onebased.h"

namespace kalvoro {

using int32 = std::int32_t;

constexpr int MAX_STEPS = 500;       // steps of one scan
constexpr int MAX_REFLECTIONS = 1000;  // reflection list for the refinements
constexpr int MAX_STANDARDS = 10;

// ---------------------------------------------------------------------------
// The one reflection being worked on. Filled by the layout readers while a
// data file is converted; afterwards loaded only from the work file.
struct CurrentReflection {
  Vec<float, MAX_STEPS> COUNTS;  // observed counts of each step (whole numbers held as reals)
  Vec<float, MAX_STEPS> CALC;    // calculated profile of each step
  Vec<float, MAX_STEPS> OMEGA;   // omega of each step, degrees, relative to the bisecting position
  float MAXCOUNT = 0;            // highest count of the scan
  float SCAN_WIDTH = 0;          // degrees of omega covered
  float STEP = 0;                // omega step width, degrees
  float TIME_FACTOR = 0;         // brings the counts to the common counting-time scale
  float STEP_TIME = 0;           // used only inside the layout readers
  Vec<float, 4> ANGLES;          // 2theta, omega, chi, phi, degrees
  float DELTA12 = 0;             // omega shift of the alpha2 peak from alpha1, signed like PARITY(1) x 2theta
  float MONO_SHIFT = 0;          // MONO_CORR with the same sign
  Vec<int32, 4> BGLIM;           // left background first/last step, right background first/last step
  int32 STD_INDEX = 0;           // 0 = not a standard
  int32 ISEQ = 0;                // sequence number
  Vec<int32, 3> HKL;
  int32 NSTEPS = 0;              // at most MAX_STEPS
  int32 MAXSTEP = 0;             // step of the highest count
  int32 UNEQUAL_ENDS = 0;        // 1 when the two background ends differ
  Text<6> FLAGS;                 // see FIT_FLAGS
  char TYPE = ' ';               // REFLECTION_TYPE letter
};

// The six profile parameters in the order of PARAMETER_INDEX, with their
// fitting switches, limits and default coefficients.
struct ProfileBlock {
  Vec<float, 6> P;              // values
  Vec<float, 6> ESD;            // their esds
  Mat<float, 6, 3> PKPAR;       // default coefficients
  float RWP = 0;
  float CHI2 = 0;
  Mat<float, 6, 2> FITLIM;      // lower, upper; for POSITION the distances below and above the measured omega
  float RWPMAX = 0;
  Vec<int32, 6> RFLAG;          // refine
  Vec<int32, 7> LIMFLAG;        // apply the limits; the seventh is the Rwp test
  Vec<int32, 6> DFLAG;          // take the default start value
  Vec<Text<10>, 6> PNAME;       // "BACKGROUND", "FWHM", "INTENSITY", "POSITION", "ETA", "IRATIO"

  ProfileBlock();
};

// Integration results of the last fit; each fit first sets them to 0, 1, 1, 0.
struct Results {
  float FIT_I = 0;     // fitted intensity
  float FIT_SIGI = 0;  // its esd
  float SIGSUMI = 0;   // esd of the summation intensity
  float SUMI = 0;      // summation intensity
};

// Reflections of the data file by type letter, in the order W, M, R, S, F, I, N.
struct TypeCounts {
  Vec<int32, 7> TYPE_COUNT;
};

// An integrated data file that fits were written to.
struct WrittenFile {
  std::string PATH;  // folder and name, which tell two files apart
  std::string NAME;  // the name as the "Output:" line shows it
  int32 FORMAT = 0;  // the OUTPUT_FORMAT of its records
};

// Accepted fits, then one counter per reject reason in the order of REASON_LETTERS.
struct FitCounters {
  Vec<int32, 11> FIT_COUNT;
  int32 PASS2_OK = 0;
  int32 PASS2_TRIED = 0;
  int32 SHELX_LEFT_OUT = 0;  // reflections of the run not written to a "Shelx hkl" file
  int32 NOT_WRITTEN = 0;     // reflections of the run left out of the file as too wide for a field
  // The integrated data files the counted fits were handed to, in the order
  // first written (an automatic run writes to one; a manual "Accept" after
  // another file was opened adds that one); empty when none was.
  std::vector<WrittenFile> WRITTEN_TO;
  Text<11> REASON_LETTERS{" ECDBIPWRFS"};
};

// Up to MAX_REFLECTIONS stored reflections for the refinements.
struct ReflectionList {
  Mat<float, MAX_REFLECTIONS, 6> ANGOBS;  // 2theta, fitted omega, chi, phi, FWHM, esd of FWHM
  Mat<int32, MAX_REFLECTIONS, 3> HKLREF;
  int32 NREF = 0;
  int32 PREPROCESSED = 0;
};

struct BackgroundSettings {
  Vec<float, 90> BGTAB;  // background per whole degree of 2theta on the common time scale
  int32 BG_OPTION = 3;   // see the BG_OPTION code table
  int32 NSTEP_BG = 5;
};

// The standard reflections declared by the data file.
struct Standards {
  int32 NSTD = 0;  // at most MAX_STANDARDS
  int32 STD_INTERVAL = 0;
  Vec<float, MAX_STANDARDS> STDTIME;
  Mat<int32, MAX_STANDARDS, 3> STDHKL;
  Vec<int32, MAX_STANDARDS> STDSTEPS;
};

struct Instrument {
  float MONO_2THETA = 0;
  float MONO_DIHEDRAL = 0;
  float MONO_CORR = 0;
  int32 MONO_PRESENT = 0;
  int32 MONO_PARALLEL = 0;
  Vec<int32, 4> PARITY;           // circle signs of 2theta, omega, chi, phi
  Vec<float, 2> RCRS{{200.0f, 200.0f}};  // distances; a value of 0.1 or less becomes 200
  Vec<float, 2> WAVEL;            // Angstrom: alpha1, alpha2
  float IRATIO = 0;
  int32 NWAVE = 0;
  float ATTEN = 0;                // attenuator factor
};

struct Orientation {
  Mat<float, 3, 3> UB;   // x = UB h: diffraction vector in the Busing-Levy phi-axis frame, |x| = 2 sin(theta)/lambda
  Mat<float, 3, 3> UBT;  // its transpose
  Mat<float, 3, 3> B;
  Vec<float, 7> CELL;    // a, b, c, alpha, beta, gamma, volume
  Vec<float, 7> CELLESD;  // esds of CELL, same units; meaningful only while ESD_FLAG = 1
  Vec<float, 6> RCELL;   // a*, b*, c*, alpha*, beta*, gamma*
  int32 UB_FLAG = 0;     // 1 when UB holds an orientation matrix
  // 1 when CELLESD holds the esds of the refinement that gave CELL; 0 when
  // that cell has none (a matrix from the data file, or a refinement with no
  // more observations than parameters), CELLESD then all 0.
  int32 ESD_FLAG = 0;
  // The reflections of the "Calc UB" that gave CELL: their number and the
  // smallest and largest |2theta| (degrees). NREF_CELL = 0 when the cell was
  // not refined here (a matrix from the data file).
  int32 NREF_CELL = 0;
  Vec<float, 2> TWOTHETA_CELL;
  Vec<int32, 3> BLAXES{{1, 2, 3}};
};

// Displacement of the crystal from the instrument centre and the omega zero.
struct CrystalOffsets {
  Vec<float, 3> XOFF;  // Busing-Levy phi-axis frame, in the length unit of RCRS
  float OMEGA0 = 0;    // degrees
};

// Scan constants of the Stoe and Xcalibur headers; not cleared between data files.
struct ScanHeader {
  Vec<float, 3> SCAN_WIDTH_AB;  // a and b of a + b tan(theta), and a third value of the older Xcalibur layout
  float SCAN_SPEED = 0;
  int32 NORMAL_STEPS = 0;
};

// Scaling of the graphics frame, shared by the scan plot and the delta-d/d plot.
struct PlotWindow {
  float XMAX = 300;
  float MARGIN = 20;
  float PLOT_HEIGHT = 0;
  float YMAX = 200;
  float XSCALE = 0;
  float YSCALE = 0;
  float XMIN = 0;
  float YMIN = 0;
};

// Identifiers the GUI kit returned, written once when the windows are built.
struct Widgets {
  int32 MASTER_WINDOW = 0;
  int32 GRAPHICS_FRAME = 0;
  Mat<int32, 10, 100> WIDGET_ID;  // (window group, widget)
};

struct ProgramState {
  int32 NBROWSE = 0;
  int32 SKIP_WEAK = 0;
  int32 FIT_MODE = 0;
  int32 DATA_OPEN = 0;
  int32 OUTPUT_OPEN = 0;
  int32 LOG_OPEN = 0;
  int32 WORK_UNIT = 0;
  int32 OUTPUT_FORMAT = 0;
  int32 NEXT_OUTPUT_FORMAT = 0;  // a format chosen while the open file's records fixed its layout: the
                                 // next file's (its dialogue's filter, the defaults file); 0 none
  int32 INPUT_FORMAT = 0;
  int32 WORK_CONVERTED = 0;  // 1 while the work file was converted from another layout: its angles
                             // carry the circle signs (PARITY) already, on Busing-Levy axes
  Text<60> TITLE;
  Text<255> DATA_FILE;
  Text<255> OUTPUT_FILE;
  Text<511> DATA_DIR;       // the whole folder the open-file dialogue returned (up to 511 characters)
  Text<255> PROGRAM_DIR;
  Text<255> DEFAULTS_PATH;
  Text<511> OUTPUT_DIR;
};

extern CurrentReflection CURRENT_REFLECTION;
extern ProfileBlock PROFILE_BLOCK;
extern Results RESULTS;
extern TypeCounts TYPE_COUNTS;
extern FitCounters FIT_COUNTERS;
extern ReflectionList REFLECTION_LIST;
extern BackgroundSettings BACKGROUND_SETTINGS;
extern Standards STANDARDS;
extern Instrument INSTRUMENT;
extern Orientation ORIENTATION;
extern CrystalOffsets CRYSTAL_OFFSETS;
extern ScanHeader SCAN_HEADER;
extern PlotWindow PLOT_WINDOW;
extern Widgets WIDGETS;
extern ProgramState PROGRAM_STATE;

// The circle sign still to apply to angle i (1 2theta, 2 omega, 3 chi, 4 phi)
// of the work file: PARITY(i) for a Standard input file, whose angles are the
// instrument's own, and 1 for a converted work file, whose angles took the
// signs when they were converted. Whoever signs a work-file angle uses this,
// so that the signs are applied exactly once.
inline int32 WORK_PARITY(int i) { return PROGRAM_STATE.WORK_CONVERTED == 1 ? 1 : INSTRUMENT.PARITY(i); }

// A second wavelength below this (Angstrom) is no alpha2 line.
constexpr float ONE_LINE_WAVEL = 0.1f;

// Whether the scans hold an alpha2 line: two wavelengths (NWAVE other than
// 1) and a second one to place it. With one wavelength declared the profile,
// the alpha2 offset, the Iratio, the plot and the files have one line
// whatever the second field holds: a parameter file's "WAVEL 1 0.70930
// 0.71359 0.5" leaves the alpha2 wavelength on the line. Every user of the
// second wavelength or the Iratio asks this.
inline bool ALPHA2_LINE(const Instrument& in) {
  return in.NWAVE != 1 && in.WAVEL(1) > 0.0f && in.WAVEL(2) >= ONE_LINE_WAVEL;
}

// Drops the orientation matrix with everything derived from it or refined
// with it: UB, its transpose, B, the cell and its esds, the reciprocal cell,
// the crystal offsets and omega zero; UB_FLAG 0. The axis order BLAXES, which
// comes from the parameter file, stays. A new data file starts so: another
// crystal's matrix must not reach its files.
void CLEAR_ORIENTATION();

// Puts every record back to its start-up state (for tests, and nothing else:
// the program itself never resets its records).
void RESET_RECORDS();

// ---------------------------------------------------------------------------
// Code tables.

namespace INPUT_FORMAT {
constexpr int32 STANDARD = 1;
constexpr int32 OLD_TARVEL = 2;
constexpr int32 XCALIBUR = 3;
constexpr int32 XSCANS = 4;
constexpr int32 STOE = 5;
constexpr int32 PHILLIPS_FEBO = 6;
constexpr int32 ENRAF_CAD4 = 7;
constexpr int32 COUNT = 7;
// Labels of the "Input Data file Format" dialogue, by code (index 0 unused).
extern const char* const LABEL[COUNT + 1];
// Label and pattern of the open-file dialogue's filter, by code; entry 8 is "All Formats".
extern const char* const FILTER_LABEL[COUNT + 2];
extern const char* const FILTER_PATTERN[COUNT + 2];
}  // namespace INPUT_FORMAT

namespace OUTPUT_FORMAT {
constexpr int32 RFINE = 1;
constexpr int32 RFINE_EXTENDED = 2;
constexpr int32 SHELX_HKL = 3;
extern const char* const LABEL[4];
}  // namespace OUTPUT_FORMAT

namespace READ_STATUS {
constexpr int32 READ = 0;
constexpr int32 READ_ERROR = 11;
constexpr int32 END_OF_DATA = 12;
constexpr int32 SKIPPED = 13;      // reflection skipped or not found
constexpr int32 QUIET = -1;        // given to READ_STD_REFLECTION: no "End of File" message
}  // namespace READ_STATUS

namespace ACCESS_MODE {
constexpr int32 PREVIOUS = -1;
constexpr int32 NEXT = 0;
constexpr int32 BY_ISEQ = 1;
constexpr int32 BY_HKL = 2;
}  // namespace ACCESS_MODE

namespace REFLECTION_TYPE {
constexpr char WEAK = 'W';            // weak, not rescanned
constexpr char WEAK_RESCANNED = 'M';  // weak, rescanned at minimum speed
constexpr char RESCANNED = 'R';       // normal, rescanned
constexpr char STRONG = 'S';          // strong, not rescanned
constexpr char FILTERED = 'F';        // attenuated
constexpr char STANDARD = 'I';
constexpr char NORMAL = 'N';
// The order of TYPE_COUNT.
constexpr const char* ORDER = "WMRSFIN";
// Position 1..7 of a type letter in TYPE_COUNT, 0 for any other letter.
int32 INDEX(char letter);
}  // namespace REFLECTION_TYPE

namespace FIT_FLAGS {
constexpr int TYPE = 1;      // the type letter
constexpr int VERDICT = 2;   // "F" accepted, "R" rejected
constexpr int REASON = 3;    // REJECT_REASON letter
constexpr int PASS = 4;      // "1" or "2", blank after a preprocess fit
constexpr int UNEQUAL = 5;   // "U" when the two background ends differ
constexpr int SPARE = 6;
constexpr char ACCEPTED = 'F';
constexpr char REJECTED = 'R';
}  // namespace FIT_FLAGS

namespace REJECT_REASON {
constexpr char LSQ_ERROR = 'E';
constexpr char NO_CONVERGENCE = 'C';
constexpr char DATA_ERROR = 'D';
constexpr char BACKGROUND = 'B';
constexpr char INTENSITY = 'I';
constexpr char POSITION = 'P';
constexpr char WIDTH = 'W';
constexpr char RATIO = 'R';
constexpr char RWP = 'F';
constexpr char ETA = 'S';
// Index into FIT_COUNT: 1 accepted, 2..11 for " ECDBIPWRFS"(2..11); 0 for other letters.
int32 COUNT_INDEX(char letter);
}  // namespace REJECT_REASON

namespace BG_OPTION {
constexpr int32 NONE = 0;
constexpr int32 SPLINE = 1;
constexpr int32 EXPONENTIAL = 2;
constexpr int32 FROM_SCAN = 3;
extern const char* const LABEL[4];
}  // namespace BG_OPTION

namespace CRYSTAL_SYSTEM {
constexpr int32 UNCONSTRAINED = 0;
constexpr int32 MONOCLINIC_B = 1;
constexpr int32 MONOCLINIC_C = 2;
constexpr int32 ORTHORHOMBIC = 3;
constexpr int32 TETRAGONAL = 4;
constexpr int32 HEXAGONAL = 5;
constexpr int32 CUBIC = 6;
extern const char* const LABEL[7];
}  // namespace CRYSTAL_SYSTEM

namespace PARAMETER_INDEX {
constexpr int BACKGROUND = 1;
constexpr int FWHM = 2;
constexpr int INTENSITY = 3;
constexpr int POSITION = 4;
constexpr int ETA = 5;
constexpr int IRATIO = 6;
constexpr int RWP = 7;  // the Rwp row of the limits
}  // namespace PARAMETER_INDEX

namespace CALLBACK_CODES {
constexpr int32 WINDOW_CLOSED = -1;
constexpr int32 BROWSE_EXIT = 101;
// The browse panel's buttons, as the fitting commands take them.
constexpr int32 BROWSE_PREVIOUS = 102;
constexpr int32 BROWSE_NEXT = 103;
constexpr int32 BROWSE_REFIT = 104;
constexpr int32 BROWSE_HKL = 106;   // the HKL entry and its "Go"
constexpr int32 BROWSE_ISEQ = 108;  // the ISEQ entry and its "Go"
constexpr int32 BROWSE_ACCEPT = 111;
constexpr int32 BROWSE_REJECT = 112;
constexpr int32 BROWSE_START = 118;
constexpr int32 BROWSE_STOP = 119;
constexpr int32 BROWSE_EXPORT = 120;
// "Reset to Defaults" of the fitting dialogue, and the range of codes of its
// refine, default and limit controls.
constexpr int32 RESET_DEFAULTS = 429;
constexpr int32 FIT_CONTROL_FIRST = 431;
constexpr int32 FIT_CONTROL_LAST = 499;
constexpr int32 GRAPHICS_FRAME = 200;
constexpr int32 OPEN_DATA_FILE = 312;
constexpr int32 OPEN_PARAMETER_FILE = 313;
constexpr int32 OPEN_OUTPUT_FILE = 314;
constexpr int32 OPEN_LOG_FILE = 315;
constexpr int32 EXIT = 316;
constexpr int32 CREATE_EXP_FILE = 317;
constexpr int32 CREATE_CIF = 318;
constexpr int32 WRITE_STD_DATAFILE = 319;
constexpr int32 MANUAL_PROFILE_FIT = 321;
constexpr int32 AUTO_PROFILE_FIT = 322;
constexpr int32 PREPROCESS = 331;
constexpr int32 CALC_UB = 332;
constexpr int32 CALC_BACKGROUND = 333;
constexpr int32 CALC_FWHM = 334;
constexpr int32 ZREF = 335;
constexpr int32 DELTA_D = 336;
constexpr int32 PKVALS = 341;
constexpr int32 DIFFRACTOMETER = 342;
constexpr int32 BACKGROUNDS = 343;
constexpr int32 OUTPUT_FORMAT_CODE = 344;  // "Output format"
constexpr int32 TIMER = 990;
}  // namespace CALLBACK_CODES

// Letters of the work file's records.
namespace WORK_FILE_RECORDS {
constexpr char HEADER_FILLER = 'H';
constexpr char TITLE = 'T';
constexpr char UB_ROW = 'U';
constexpr char ATTENUATOR = 'A';
constexpr const char* DATA = "DATA";
constexpr char REFLECTION = 'R';
constexpr char COUNTS = 'S';
}  // namespace WORK_FILE_RECORDS

// File channels.
namespace UNIT {
constexpr int INPUT = 1;
constexpr int OUTPUT = 2;
constexpr int PARAMETERS = 3;
constexpr int CONSOLE = 6;
constexpr int LOG = 20;
constexpr int WORK = 25;
constexpr int EXPERIMENT = 26;  // also the standard data file; never both at once
constexpr int DEFAULTS = 30;
constexpr int CIF = 35;
constexpr int PROFILE_EXPORT = 40;  // used by no other file
}  // namespace UNIT

}  // namespace kalvoro
