// Reading a data file into the reflection work file.
#include "data/read_datafile.h"

#include <cmath>
#include <memory>
#include <string>

#include "data/layout_readers.h"
#include "data/line_ledger.h"
#include "data/work_file.h"
#include "geometry/cell.h"
#include "platform/kit.h"
#include "reports/log_reports.h"
#include "shell/program_end.h"
#include "textio/channels.h"
#include "textio/text.h"

namespace kalvoro {
namespace {

constexpr int32 CODE_FORMAT_OK = 470;

constexpr const char* MSG_SCRATCH = "WRITE ERROR ON SCRATCH FILE";
constexpr const char* MSG_NO_REFLECTION = "No reflection could be read from the data file in this format";
constexpr const char* MSG_HEADER = "Error Reading File Header";
constexpr const char* MSG_EMPTY = "The data file is empty";
constexpr const char* MSG_GONE = "The data file could not be opened again to be read";

// The toggles of "Input Data file Format" in the order they are read back,
// with the WIDGET_ID(4, j) of each and the INPUT_FORMAT it stands for.
struct FormatToggle {
  int j;
  int32 format;
};
constexpr FormatToggle FORMAT_TOGGLES[] = {
    {3, INPUT_FORMAT::XCALIBUR}, {4, INPUT_FORMAT::OLD_TARVEL},    {5, INPUT_FORMAT::ENRAF_CAD4},
    {6, INPUT_FORMAT::XSCANS},   {8, INPUT_FORMAT::STOE},          {9, INPUT_FORMAT::PHILLIPS_FEBO},
    {10, INPUT_FORMAT::STANDARD},
};

LayoutReader& reader_slot(int32 format) {
  static LayoutReader readers[INPUT_FORMAT::COUNT + 1] = {
      {},
      {},
      {&READ_OLD_TARVEL_HEADER, &READ_OLD_TARVEL_REFLECTION},
      {&READ_XCALIBUR_HEADER, &READ_XCALIBUR_REFLECTION},
      {&READ_XSCANS_HEADER, &READ_XSCANS_REFLECTION},
      {&READ_STOE_HEADER, &READ_STOE_REFLECTION},
      {&READ_FEBO_HEADER, &READ_FEBO_REFLECTION},
      {&READ_CAD4_HEADER, &READ_CAD4_REFLECTION},
  };
  static LayoutReader none;
  if (format < 2 || format > INPUT_FORMAT::COUNT) {
    none = LayoutReader{};
    return none;
  }
  return readers[format];
}

LayoutReader& own_reader(int32 format) {
  static LayoutReader own[INPUT_FORMAT::COUNT + 1];
  static bool saved = false;
  if (!saved) {
    for (int32 f = 2; f <= INPUT_FORMAT::COUNT; ++f) own[f] = reader_slot(f);
    saved = true;
  }
  return own[format];
}

// Row |BLAXES(d)| of the new matrix is row d of the one read, with the sign of
// BLAXES(d): UB = M UB with M(|BLAXES(d)|, d) = sign(BLAXES(d)).
void to_busing_levy_axes() {
  Orientation& o = ORIENTATION;
  const Mat<float, 3, 3> read = o.UB;
  for (int d = 1; d <= 3; ++d) {
    const int32 b = o.BLAXES(d);
    const int row = b < 0 ? -b : b;
    const float sign = b < 0 ? -1.0f : 1.0f;
    for (int k = 1; k <= 3; ++k) o.UB(row, k) = sign * read(d, k);
  }
}

void cell_from_ub() {
  OMTOB();
  RECIP_CELL_FROM_UB();
}

// What came of reading a data file: the reflections now in the work file,
// and whether a reflection of the file was dropped.
struct ReadOutcome {
  int32 reflections = 0;
  bool skipped = false;
  LedgerReport lines;  // the lines after the header that were reported
  // Why the file is refused before any reflection is read (its header
  // cannot be read in the chosen layout, it is empty); empty otherwise.
  std::string refusal;
};

// The refusal of a header that cannot be read in the chosen layout: the
// layout and the line (what the header reader said, else the line it read last).
std::string header_refusal(int32 format, int unit) {
  std::string where = LEDGER_HEADER_PROBLEM_TEXT();
  if (where.empty()) where = "line " + std::to_string(textio::record_number(unit));
  return std::string(MSG_HEADER) + "\nThis file cannot be read in the " + INPUT_FORMAT::LABEL[format] +
         " layout: " + where;
}

// A spare channel for a look at the data file and for the copy of a
// Standard file without its unreadable lines.
constexpr int SPARE_UNIT = 22;

std::string data_file_path() {
  const ProgramState& ps = PROGRAM_STATE;
  return std::string(textio::trim_right(ps.DATA_DIR.view())) + ps.DATA_FILE.trimmed();
}

// True when the data file holds no line with anything but blanks and tabs
// (or cannot be looked at: then its reader says what is wrong).
bool data_file_empty() {
  if (!textio::open(SPARE_UNIT, data_file_path(), textio::OpenMode::READ_ONLY)) return false;
  std::string line;
  bool empty = true;
  while (empty && textio::read_record(SPARE_UNIT, line, -1) == textio::ReadResult::OK)
    empty = line.find_first_not_of(" \t") == std::string::npos;
  textio::close(SPARE_UNIT);
  return empty;
}

// A reader marks every line it reads; the lines a call that ended in a read
// error went through and did not mark cannot be read.
void account_error(std::int64_t first, std::int64_t last, int32 status) {
  if (status == READ_STATUS::READ_ERROR) LEDGER_FILL(first, last, LINE_USE::LOST, "cannot be read");
}

// How many calls in a row may read no line before the reading ends: a reader
// that read ahead may hand over what it holds without a new line, but one
// that reads nothing again and again would never end.
constexpr int IDLE_CALLS = 2;

// Whether the reading goes on after a reader call that went through lines
// first..last: a call that read no line and failed, or the third in a row
// that read none, ends it (the lines left are reported after the end).
bool goes_on(std::int64_t first, std::int64_t last, int32 status, int& idle) {
  if (last >= first) {
    idle = 0;
    return true;
  }
  return status != READ_STATUS::READ_ERROR && ++idle <= IDLE_CALLS;
}

// The counts of a reader's reflection as the integers the work file holds,
// truncated toward zero; why not, when a count has no such value (no number,
// beyond 32 bits) or the step count lies outside what a scan holds.
std::string integer_counts(Vec<int32, MAX_STEPS>& counts) {
  const CurrentReflection& c = CURRENT_REFLECTION;
  if (c.NSTEPS < 1) return "a scan without counts";
  if (c.NSTEPS > MAX_STEPS)
    return std::to_string(c.NSTEPS) + " steps: a scan holds at most " + std::to_string(MAX_STEPS);
  for (int32 i = 1; i <= c.NSTEPS; ++i) {
    const float v = std::trunc(c.COUNTS(i));
    // 2^31 is exact in a float; every float below it truncates into range.
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return "a count that is no number the work file holds";
    counts(i) = static_cast<int32>(v);
  }
  return {};
}

// "Skip weak reflns" passes the weak reflections over in the fitting
// commands; the reading of a data file counts every reflection it holds.
struct AllReflectionsCounted {
  int32 skip_weak = PROGRAM_STATE.SKIP_WEAK;
  AllReflectionsCounted() { PROGRAM_STATE.SKIP_WEAK = 0; }
  ~AllReflectionsCounted() { PROGRAM_STATE.SKIP_WEAK = skip_weak; }
  AllReflectionsCounted(const AllReflectionsCounted&) = delete;
  AllReflectionsCounted& operator=(const AllReflectionsCounted&) = delete;
};

// What reading a data file changes besides the work file. A file that yields
// no reflection is refused, and the data set in use before (if any) stays as
// it was: its reflection, matrix, cell, standards, title and counts.
struct DataSetState {
  CurrentReflection current = CURRENT_REFLECTION;
  TypeCounts types = TYPE_COUNTS;
  FitCounters fits = FIT_COUNTERS;
  ReflectionList list = REFLECTION_LIST;
  Standards standards = STANDARDS;
  Instrument instrument = INSTRUMENT;
  Orientation orientation = ORIENTATION;
  CrystalOffsets offsets = CRYSTAL_OFFSETS;
  ScanHeader scan = SCAN_HEADER;
  Text<60> title = PROGRAM_STATE.TITLE;
  int32 converted = PROGRAM_STATE.WORK_CONVERTED;
  WorkFileReader reader = SAVE_WORK_FILE_READER();

  void restore() const {
    CURRENT_REFLECTION = current;
    TYPE_COUNTS = types;
    FIT_COUNTERS = fits;
    REFLECTION_LIST = list;
    STANDARDS = standards;
    INSTRUMENT = instrument;
    ORIENTATION = orientation;
    CRYSTAL_OFFSETS = offsets;
    SCAN_HEADER = scan;
    PROGRAM_STATE.TITLE = title;
    PROGRAM_STATE.WORK_CONVERTED = converted;
    RESTORE_WORK_FILE_READER(reader);
  }
};

// Where the work file of the data set in use waits while a new data file is
// read: closed (a scratch file deleted) once the new one has reflections,
// put back when it has none.
constexpr int PARKED_WORK_UNIT = 24;

// How many reported lines the box names; the log names more.
constexpr std::size_t BOX_RUNS = 5;
constexpr std::size_t LOG_RUNS = 20;

// The lines of the data file that were reported, under the type summary of the log.
void log_reported_lines(const LedgerReport& lines) {
  const std::string file = std::string(PROGRAM_STATE.DATA_FILE.trimmed());
  if (lines.lost > 0) {
    textio::write_record(UNIT::LOG, " " + std::to_string(lines.lost) + " LINES OF " + file +
                                         " COULD NOT BE READ: A REFLECTION IN THEM IS LEFT OUT");
  }
  if (lines.passed > 0) {
    textio::write_record(UNIT::LOG, " " + std::to_string(lines.passed) + " LINES OF " + file +
                                         " WERE PASSED OVER: NO REFLECTION IS LOST");
  }
  for (std::size_t k = 0; k < lines.runs.size() && k < LOG_RUNS; ++k) {
    LedgerReport one;
    one.runs.push_back(lines.runs[k]);
    textio::write_record(UNIT::LOG, "   " + LEDGER_RUNS_TEXT(one, 1, ""));
  }
  if (lines.runs.size() > LOG_RUNS)
    textio::write_record(UNIT::LOG, "   and " + std::to_string(lines.runs.size() - LOG_RUNS) + " more");
}

void read_succeeded(int32& status, const ReadOutcome& outcome) {
  const LedgerReport& lines = outcome.lines;
  const std::string runs = LEDGER_RUNS_TEXT(lines, BOX_RUNS, "; ");
  if (outcome.skipped || lines.lost > 0) {
    gmDisplayMessageBox("Kalvoro", "Error Reading at least 1 reflection in data file \nNot read: " + runs,
                        GICON_INFORMATION, GBUTTONS_OK);
  } else if (lines.passed > 0) {
    gmDisplayMessageBox("KALVORO", "Data File read in successfully\nPassed over, nothing lost: " + runs,
                        GICON_INFORMATION, GBUTTONS_OK);
  } else {
    gmDisplayMessageBox("KALVORO", "Data File read in successfully", GICON_INFORMATION, GBUTTONS_OK);
  }
  status = 0;
  PROGRAM_STATE.DATA_OPEN = 1;
  if (PROGRAM_STATE.LOG_OPEN == 1) {
    WRITE_TYPE_SUMMARY(UNIT::LOG);
    log_reported_lines(lines);
  }
}

// A file without a single reflection (an empty file, or a file read in
// another layout than its own) is no data set: nothing could be fitted or
// exported from it. The box says why (the header, an empty file) or which
// lines could not be taken.
void read_refused(int32& status, const ReadOutcome& outcome) {
  std::string text = outcome.refusal.empty() ? std::string(MSG_NO_REFLECTION) : outcome.refusal;
  if (outcome.refusal.empty() && !outcome.lines.runs.empty())
    text += "\nNot read: " + LEDGER_RUNS_TEXT(outcome.lines, BOX_RUNS, "; ");
  gmDisplayMessageBox(outcome.refusal.rfind(MSG_HEADER, 0) == 0 ? "KALVORO" : "Kalvoro", text, GICON_INFORMATION,
                      GBUTTONS_OK);
  status = 1;
  PROGRAM_STATE.DATA_OPEN = 0;
}

// A Standard file with lines that could not be read: the work file becomes a
// copy of it without them, so that no command meets a reflection that the
// reading left out (a scan of 501 steps would end every run at it). The
// copy keeps every other line as it stands; the data file is not changed.
void leave_out_lost_lines(int unit, const LedgerReport& lines) {
  if (!textio::open(SPARE_UNIT, "", textio::OpenMode::SCRATCH)) END_PROGRAM(MSG_SCRATCH);
  textio::rewind(unit);
  std::string line;
  std::size_t run = 0;
  while (textio::read_record(unit, line, -1) == textio::ReadResult::OK) {
    const std::int64_t n = textio::record_number(unit);
    while (run < lines.runs.size() && lines.runs[run].last < n) ++run;
    const bool lost = run < lines.runs.size() && lines.runs[run].first <= n && lines.runs[run].use == LINE_USE::LOST;
    if (!lost && !textio::write_record(SPARE_UNIT, line)) END_PROGRAM(MSG_SCRATCH);
  }
  textio::move_unit(SPARE_UNIT, unit);
}

// A Standard input file is the work file itself, only counted.
ReadOutcome read_standard() {
  ReadOutcome outcome;
  ProgramState& ps = PROGRAM_STATE;
  const int unit = ps.WORK_UNIT;
  textio::close(UNIT::INPUT);
  textio::close(unit);
  if (data_file_empty()) {
    outcome.refusal = MSG_EMPTY;
    return outcome;
  }
  if (!textio::open(unit, data_file_path(), textio::OpenMode::READ_ONLY)) {
    outcome.refusal = MSG_GONE;
    return outcome;
  }
  ps.WORK_CONVERTED = 0;
  // A header without its own matrix must not leave the previous data set's in use.
  CLEAR_ORIENTATION();
  int32 st = 0;
  READ_STD_HEADER(unit, st);
  if (st != 0) {
    LEDGER_HEADER_PROBLEM(unit, "no \"DATA\" line ends the header");
    outcome.refusal = header_refusal(INPUT_FORMAT::STANDARD, unit);
    return outcome;
  }
  // The Standard layout holds its matrix on Busing-Levy axes already.
  if (ORIENTATION.UB_FLAG == 1) cell_from_ub();
  WORKING_WINDOW(1);
  CLEAR_TYPE_COUNTS();
  const Vec<int32, 3> no_hkl;
  const AllReflectionsCounted all;
  int idle = 0;
  LEDGER_BEGIN(unit);
  for (;;) {
    st = READ_STATUS::QUIET;  // the end of the data shows no box and takes the working window down
    const std::int64_t first = textio::record_number(unit) + 1;
    READ_STD_REFLECTION(unit, ACCESS_MODE::NEXT, 0, no_hkl, st);
    const std::int64_t last = textio::record_number(unit);
    account_error(first, last, st);
    if (st == READ_STATUS::READ) {
      COUNT_TYPE(CURRENT_REFLECTION.TYPE);
      ++outcome.reflections;
    } else if (st == READ_STATUS::END_OF_DATA) {
      break;
    } else {
      outcome.skipped = true;  // its lines are reported; the reading goes on after them
    }
    if (!goes_on(first, last, st, idle)) break;
  }
  outcome.lines = LEDGER_END(unit);
  WORKING_WINDOW(0);
  if (outcome.reflections > 0 && outcome.lines.lost > 0) leave_out_lost_lines(unit, outcome.lines);
  return outcome;
}

// Any other layout is converted reflection by reflection into a scratch work file.
ReadOutcome read_converted(int32& status) {
  ReadOutcome outcome;
  ProgramState& ps = PROGRAM_STATE;
  const int unit = ps.WORK_UNIT;
  const LayoutReader reader = LAYOUT_READER(ps.INPUT_FORMAT);
  if (data_file_empty()) {
    outcome.refusal = MSG_EMPTY;
    return outcome;
  }
  READ_FILE_HEADER(status);
  if (status != 0 || reader.reflection == nullptr) {
    outcome.refusal = header_refusal(ps.INPUT_FORMAT, UNIT::INPUT);
    return outcome;
  }
  CurrentReflection& c = CURRENT_REFLECTION;
  c.ISEQ = 0;
  WORKING_WINDOW(1);
  textio::close(unit);
  if (!textio::open(unit, "", textio::OpenMode::SCRATCH) || !WRITE_STD_HEADER(unit)) END_PROGRAM(MSG_SCRATCH);
  ps.WORK_CONVERTED = 1;
  CLEAR_TYPE_COUNTS();
  Vec<int32, MAX_STEPS> counts;
  int idle = 0;
  LEDGER_BEGIN(UNIT::INPUT);
  for (;;) {
    const std::int64_t first = textio::record_number(UNIT::INPUT) + 1;
    reader.reflection(status);
    const std::int64_t last = textio::record_number(UNIT::INPUT);
    account_error(first, last, status);
    if (status == READ_STATUS::END_OF_DATA) break;
    const bool more = goes_on(first, last, status, idle);
    if (status == READ_STATUS::READ) {
      // On Busing-Levy axes from here on: the work file carries the signs.
      for (int i = 1; i <= 4; ++i) c.ANGLES(i) = static_cast<float>(INSTRUMENT.PARITY(i)) * c.ANGLES(i);
      std::string why = integer_counts(counts);
      if (why.empty())
        why = STD_REFLECTION_UNFIT(c.ISEQ, c.HKL, c.ANGLES, c.NSTEPS, c.STEP, c.TIME_FACTOR, c.STD_INDEX, c.TYPE,
                                   counts);
      if (!why.empty()) {
        // Written, it would stand in the work file as asterisks that no later
        // command could read: it is left out here, and said so.
        LEDGER_LEAVE_OUT(first, last, why);
        status = READ_STATUS::SKIPPED;  // what the reader would have said for it
      }
    }
    if (status == READ_STATUS::READ) {
      COUNT_TYPE(c.TYPE);
      WRITE_STD_REFLECTION(unit, status, c.ISEQ, c.HKL, 0.0f, c.ANGLES, c.NSTEPS, c.STEP, c.TIME_FACTOR,
                           c.STD_INDEX, c.TYPE, counts);
      if (status != 0) END_PROGRAM(MSG_SCRATCH);
      ++outcome.reflections;
    } else {
      // Skipped, or a read error: its lines are reported, and the reader
      // goes on after them as after a skipped reflection.
      outcome.skipped = true;
      status = READ_STATUS::SKIPPED;
    }
    if (!more) break;
  }
  outcome.lines = LEDGER_END(UNIT::INPUT);
  WORKING_WINDOW(0);
  return outcome;
}

}  // namespace

int32 FORMAT_FROM_EXTENSION(std::string_view file_name) {
  const auto dot = file_name.find('.');
  std::string_view ext = dot == std::string_view::npos ? file_name.substr(0, 3) : file_name.substr(dot + 1, 3);
  const std::string e = textio::to_upper(ext);
  if (e == "DCA") return INPUT_FORMAT::XCALIBUR;
  if (e == "DAT") return INPUT_FORMAT::ENRAF_CAD4;
  if (e == "P4T") return INPUT_FORMAT::XSCANS;
  if (e == "D00") return INPUT_FORMAT::STOE;
  if (e == "FEB") return INPUT_FORMAT::PHILLIPS_FEBO;
  if (e == "RFL") return INPUT_FORMAT::STANDARD;
  return 0;
}

void SELECT_INPUT_FORMAT() {
  const int32 dialog = WIDGETS.WIDGET_ID(4, 1);
  const int32 preset = FORMAT_FROM_EXTENSION(textio::trim_right(PROGRAM_STATE.DATA_FILE.view()));
  for (const FormatToggle& t : FORMAT_TOGGLES)
    if (t.format == preset) gmSetToggleSwitch(WIDGETS.WIDGET_ID(4, t.j), 1);
  gmDrawWindow(dialog);
  gmSetActiveWindow(dialog);
  while (gmAction() != CODE_FORMAT_OK) {
  }
  for (const FormatToggle& t : FORMAT_TOGGLES) {
    int32 on = 0;
    TOGENQ(WIDGETS.WIDGET_ID(4, t.j), on);
    if (on == 1) PROGRAM_STATE.INPUT_FORMAT = t.format;
  }
  ACTWIN(WIDGETS.MASTER_WINDOW);
  WINREM(dialog);
}

namespace {
LedgerReport last_lines;
}  // namespace

void READ_DATAFILE(int32& status) {
  status = 0;
  ProgramState& ps = PROGRAM_STATE;
  const auto before = std::make_unique<DataSetState>();
  const bool parked = textio::move_unit(ps.WORK_UNIT, PARKED_WORK_UNIT);
  // The reflection list and the fit counts belong to the data set read
  // before, as its matrix does: the refinements, the CIF and the experiment
  // file must not give them out as this one's.
  REFLECTION_LIST = ReflectionList{};
  FIT_COUNTERS = FitCounters{};
  LEDGER_CLEAR_HEADER_PROBLEM();
  const ReadOutcome outcome = ps.INPUT_FORMAT == INPUT_FORMAT::STANDARD ? read_standard() : read_converted(status);
  last_lines = outcome.lines;
  if (outcome.reflections > 0) {
    textio::close(PARKED_WORK_UNIT);
    read_succeeded(status, outcome);
    return;
  }
  LEDGER_DROP();
  WORKING_WINDOW(0);
  textio::close(ps.WORK_UNIT);
  textio::close(UNIT::INPUT);
  if (parked) textio::move_unit(PARKED_WORK_UNIT, ps.WORK_UNIT);
  before->restore();
  read_refused(status, outcome);
}

LedgerReport LAST_DATAFILE_LINES() { return last_lines; }

void READ_FILE_HEADER(int32& status) {
  // Only a matrix that this header stores may be re-expressed and used; the
  // previous data set's matrix and cell are gone, also from the work file's header.
  CLEAR_ORIENTATION();
  LEDGER_CLEAR_HEADER_PROBLEM();
  const LayoutReader reader = LAYOUT_READER(PROGRAM_STATE.INPUT_FORMAT);
  if (reader.header == nullptr) {
    status = 1;  // no such layout: nothing can read its header
  } else {
    reader.header(status);
  }
  if (status != 0) {
    PROGRAM_STATE.DATA_OPEN = 0;
    return;
  }
  if (ORIENTATION.UB_FLAG == 1) {
    to_busing_levy_axes();
    cell_from_ub();
  }
}

void CLEAR_TYPE_COUNTS() { TYPE_COUNTS.TYPE_COUNT.fill(0); }

void COUNT_TYPE(char type) {
  const int32 k = REFLECTION_TYPE::INDEX(type);
  if (k > 0) ++TYPE_COUNTS.TYPE_COUNT(k);
}

LayoutReader LAYOUT_READER(int32 format) { return reader_slot(format); }

void SET_LAYOUT_READER_FOR_TESTS(int32 format, LayoutReader reader) {
  if (format < 2 || format > INPUT_FORMAT::COUNT) return;
  LayoutReader& own = own_reader(format);
  reader_slot(format) = (reader.header == nullptr && reader.reflection == nullptr) ? own : reader;
}

}  // namespace kalvoro
