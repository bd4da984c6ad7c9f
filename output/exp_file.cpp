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
using textio::RF;
using textio::RI;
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
  // The parameter-file reader takes the WAVEL and MONO lines value by value,
  // so a value too wide for its columns takes fewer decimals or more columns
  // there too, never asterisks.
  if (o.UB_FLAG == 1) {
    ok = textio::write(unit, "CELL  ", RF{o.CELL(1), 10, 4}, RF{o.CELL(2), 10, 4}, RF{o.CELL(3), 10, 4},
                       RF{o.CELL(4), 10, 4}, RF{o.CELL(5), 10, 4}, RF{o.CELL(6), 10, 4},
                       RF{o.CELL(7), 10, 4}) &&
         ok;
    for (int i = 1; i <= 3; ++i)
      ok = textio::write(unit, "UB    ", RF{o.UB(i, 1), 10, 6}, RF{o.UB(i, 2), 10, 6},
                         RF{o.UB(i, 3), 10, 6}) &&
           ok;
  }
  ok = textio::write(unit, SLASH, SLASH, X{6}, "Diffractometer parameters: ", SLASH,  //
                     X{6}, "Note: Data file ", "has angles in Busing-Levy, UB is on Busing Levy Axes", SLASH) &&
       ok;
  // The lines the fits used: one line is written as one wavelength with no
  // Iratio (a parameter-file reader refuses "WAVEL 2" without a second
  // wavelength, and takes an Iratio with "WAVEL 1" as 0).
  const bool two_lines = ALPHA2_LINE(in);
  ok = textio::write(unit, "WAVEL ", RI{two_lines ? in.NWAVE : 1, 5}, RF{in.WAVEL(1), 10, 6},
                     RF{in.WAVEL(2), 10, 6}, RF{two_lines ? in.IRATIO : 0.0f, 10, 6}) &&
       ok;
  ok = textio::write(unit, "MONO  ", RI{in.MONO_PRESENT, 5}, RF{in.MONO_2THETA, 10, 4},
                     RF{in.MONO_DIHEDRAL, 10, 4}, RI{in.MONO_PARALLEL, 5}) &&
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
