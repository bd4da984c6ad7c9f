// The experiment file: a plain summary of the data set and its integration,
// ending in lines a parameter-file reader takes.
#include "output/exp_file.h"

#include <cstdint>
#include <string>

#include "file_dialogs/file_dialogs.h"
#include "file_dialogs/written_files.h"
#include "platform/kit.h"
#include "records/records.h"
#include "reports/log_reports.h"
#include "textio/channels.h"
#include "textio/format.h"
#include "textio/text.h"

namespace kalvoro {

using textio::A;
using textio::F;
using textio::I;
using textio::SLASH;
using textio::X;

void WRITE_EXP_FILE() {
  int32 status = 1;
  OPEN_EXP_FILE(status);
  if (status != 0) return;
  const int unit = UNIT::EXPERIMENT;
  const ProgramState& ps = PROGRAM_STATE;
  const Orientation& o = ORIENTATION;
  const Instrument& in = INSTRUMENT;
  const std::string date = DATE_TEXT();

  bool ok = textio::write(unit, X{6}, "THIS FILE CREATED BY KALVORO ON  ", A{date, 24}, SLASH,  //
                          SLASH,                                                                   //
                          X{6}, "INPUT DATA FILE WAS: ", A{ps.DATA_FILE.view(), 12},               //
                          X{6}, "OUTPUT DATA FILE WAS: ", A{ps.OUTPUT_FILE.view(), 12}, SLASH,     //
                          "TITLE ", A{ps.TITLE.view(), 60}, SLASH,                                //
                          SLASH);
  WRITE_TYPE_SUMMARY(unit);
  WRITE_FIT_SUMMARY(unit);
  if (o.UB_FLAG == 1) {
    ok = textio::write(unit, "CELL  ", F{o.CELL(1), 10, 4}, F{o.CELL(2), 10, 4}, F{o.CELL(3), 10, 4},
                       F{o.CELL(4), 10, 4}, F{o.CELL(5), 10, 4}, F{o.CELL(6), 10, 4}, F{o.CELL(7), 10, 4}) &&
         ok;
    for (int i = 1; i <= 3; ++i)
      ok = textio::write(unit, "UB    ", F{o.UB(i, 1), 10, 6}, F{o.UB(i, 2), 10, 6}, F{o.UB(i, 3), 10, 6}) && ok;
  }
  ok = textio::write(unit, SLASH, SLASH, X{6}, "Diffractometer parameters: ", SLASH,  //
                     X{6}, "Note: Data file ", "has angles in Busing-Levy, UB is on Busing Levy Axes", SLASH) &&
       ok;
  ok = textio::write(unit, "WAVEL ", I{in.NWAVE, 5}, F{in.WAVEL(1), 10, 6}, F{in.WAVEL(2), 10, 6},
                     F{in.IRATIO, 10, 6}) &&
       ok;
  ok = textio::write(unit, "MONO  ", I{in.MONO_PRESENT, 5}, F{in.MONO_2THETA, 10, 4}, F{in.MONO_DIHEDRAL, 10, 4},
                     I{in.MONO_PARALLEL, 5}) &&
       ok;
  ok = textio::write(unit, "PARITY 1,1,1,1", SLASH, "BLAXES 1,2,3", SLASH, SLASH) && ok;
  // The reports do not say whether their writes reached the file; the channel
  // remembers a failed write, and the close puts the file in place of the one
  // of its name only when it was written whole (a full disk shows there at
  // the latest).
  const std::string path = textio::path_of(unit);
  if (ok)
    ok = textio::close(unit);
  else
    textio::discard(unit);
  if (!ok && !REPORT_REPLACED_WHILE_WRITTEN(unit, path, "Kalvoro"))
    GUIERR("Kalvoro", "Error writing the experiment file");
}

}  // namespace kalvoro
