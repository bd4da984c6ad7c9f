// Writing the work file out as a standard data file, and the profile export.
#include "output/std_export.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "data/work_file.h"
#include "file_dialogs/file_dialogs.h"
#include "file_dialogs/written_files.h"
#include "platform/kit.h"
#include "records/records.h"
#include "shell/program_end.h"
#include "textio/channels.h"
#include "textio/format.h"

namespace kalvoro {

namespace {

using textio::RF;
using textio::RI;
using textio::SLASH;
using textio::X;

// The work file holds its counts as I8, so none of them exceeds 99,999,999; a
// count near it comes back from the 32-bit real a step higher (99,999,999 is
// read as 100,000,000), which the writer would take for a count to rescale,
// halving every count of the reflection.
constexpr int32 WORK_FILE_COUNT_MAX = 99999999;
constexpr float BEYOND_WORK_FILE_COUNTS = 100000000.0f;

void inform(const char* text) { gmDisplayMessageBox("KALVORO", text, GICON_INFORMATION, GBUTTONS_OK); }

constexpr const char* WRITTEN = "Standard data file written successfully";
// A header alone is no data set: no reader takes it for one.
constexpr const char* NO_REFLECTION = "The data set holds no reflection: no standard data file written";

// The counts of the current reflection cut to whole numbers, as the writer takes them.
void whole_counts(Vec<int32, MAX_STEPS>& counts) {
  const CurrentReflection& c = CURRENT_REFLECTION;
  for (int32 i = 1; i <= c.NSTEPS; ++i) {
    const float v = std::trunc(c.COUNTS(i));
    if (v >= BEYOND_WORK_FILE_COUNTS)
      counts(i) = WORK_FILE_COUNT_MAX;
    else if (v <= -BEYOND_WORK_FILE_COUNTS)
      counts(i) = -WORK_FILE_COUNT_MAX;
    else
      counts(i) = static_cast<int32>(v);  // NaN cannot come from the reader's whole numbers
  }
}

// Copies every reflection of the work file; the text of the closing box.
const char* copy_reflections(int unit) {
  const int32 work = PROGRAM_STATE.WORK_UNIT;
  int32 status = 0;
  FIND_DATA_LINE(work, status);
  if (status == READ_STATUS::READ_ERROR) return "Error reading scratch file";
  if (!WRITE_STD_HEADER(unit)) return "Error writing standard data file";
  CurrentReflection& c = CURRENT_REFLECTION;
  Vec<int32, MAX_STEPS> counts;
  const Vec<int32, 3> no_hkl;
  for (long written = 0;; ++written) {
    status = 0;
    READ_STD_REFLECTION(work, ACCESS_MODE::NEXT, 0, no_hkl, status);
    if (status == READ_STATUS::READ_ERROR) return "Error reading scratch file";
    if (status == READ_STATUS::END_OF_DATA) return written > 0 ? WRITTEN : NO_REFLECTION;
    whole_counts(counts);
    float time_factor = c.TIME_FACTOR;
    WRITE_STD_REFLECTION(unit, status, c.ISEQ, c.HKL, 0.0f, c.ANGLES, c.NSTEPS, c.STEP, time_factor,
                         c.STD_INDEX, c.TYPE, counts);
    if (status != 0) return "Error writing standard data file";
  }
}

}  // namespace

void WRITE_STD_FILE() {
  int32 status = 0;
  OPEN_STD_FILE(status, UNIT::EXPERIMENT);
  if (status == STD_FILE_DECLINED) return;
  if (status != 0) {
    GUIERR("Kalvoro", "Error opening file: Try again");
    return;
  }
  WORKING_WINDOW(1);
  // The copy reads the work file to its end and leaves it there, with the last
  // reflection read current: a fitting command started afterwards goes on
  // from there, as after any command that reads the whole file.
  const char* outcome = copy_reflections(UNIT::EXPERIMENT);
  const std::string path = textio::path_of(UNIT::EXPERIMENT);
  // The file is written beside its name and put in its place only whole: a
  // copy that stopped short leaves the file chosen as it was (or none). What
  // stayed in the buffer is written at the close: a full disk may show only there.
  if (outcome != WRITTEN)
    textio::discard(UNIT::EXPERIMENT);
  else if (!textio::close(UNIT::EXPERIMENT))
    outcome = "Error writing standard data file";
  WORKING_WINDOW(0);
  if (outcome == WRITTEN || !REPORT_REPLACED_WHILE_WRITTEN(UNIT::EXPERIMENT, path, "Kalvoro")) inform(outcome);
}

void EXPORT_PROFILE() {
  int32 status = 1;
  OPEN_PROFILE_FILE(status);
  if (status != 0) {
    inform("Data file not opened");
    return;
  }
  const CurrentReflection& c = CURRENT_REFLECTION;
  const int unit = UNIT::PROFILE_EXPORT;
  // The step lines are read by their commas (a spreadsheet, a plotting
  // program): a value too wide for its columns takes fewer decimals or more
  // columns, never asterisks (a calculated profile that ran away, say).
  std::vector<std::string> export_block = textio::records("  PROFILE FOR REFLECTION HKL = ", RI{c.HKL(1), 5},
                                                          RI{c.HKL(2), 5}, RI{c.HKL(3), 5}, SLASH,
                                                          "    OMEGA       OBS   COUNTS    CALC");
  const int32 n = std::clamp<int32>(c.NSTEPS, 0, MAX_STEPS);
  for (int32 i = 1; i <= n; ++i)
    export_block.push_back(
        textio::fmt(X{1}, RF{c.OMEGA(i), 10, 3}, ",", RF{c.COUNTS(i), 10, 1}, ",", RF{c.CALC(i), 10, 1}));
  // One block, in one write: a program ended in the middle leaves the file
  // without any of it, never with a part.
  bool ok = textio::write_records(unit, export_block);
  ok = textio::close(unit) && ok;
  if (!ok) inform("Error writing the profile file");
}

}  // namespace kalvoro
