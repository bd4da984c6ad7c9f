// The header that starts every run on the log.
#include "output/log_header.h"

#include <string>

#include "file_dialogs/file_dialogs.h"
#include "records/records.h"
#include "reports/log_reports.h"
#include "textio/format.h"
#include "textio/text.h"

namespace kalvoro {

using textio::A;
using textio::SLASH;
using textio::X;

void START_LOG() {
  OPEN_LOG_FILE();
  // Only a log that OPEN_LOG_FILE left open gets the header, so a cancelled choice writes nothing.
  if (PROGRAM_STATE.LOG_OPEN != 1) return;
  const ProgramState& ps = PROGRAM_STATE;
  const std::string date = DATE_TEXT();
  // Each text fills a fixed-width A field (24 for the date, 50 for each file name, 60 for the
  // title), so the header's columns keep their places whatever the names' lengths.
  textio::write(UNIT::LOG, X{6}, "THIS FILE CREATED BY KALVORO ON  ", A{date, 24}, SLASH,  //
                SLASH,                                                                   //
                X{6}, "INPUT DATA FILE WAS: ", A{ps.DATA_FILE.view(), 50}, SLASH,         //
                X{6}, "OUTPUT DATA FILE WAS: ", A{ps.OUTPUT_FILE.view(), 50}, SLASH,      //
                "  TITLE ", A{ps.TITLE.view(), 60}, SLASH,                               //
                SLASH);
  // The input-type summary follows the header's closing blank line on the same log channel.
  WRITE_TYPE_SUMMARY(UNIT::LOG);
}

}  // namespace kalvoro
