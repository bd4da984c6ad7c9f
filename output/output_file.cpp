// The integrated data file's dialogue: new, replaced or appended, and the
// output format from the name's extension, the filter or the "Output Format"
// dialogue.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "file_dialogs/file_dialogs.h"
#include "file_dialogs/written_files.h"
#include "output/existing_records.h"
#include "output/integrated_file.h"
#include "output/output_records.h"
#include "platform/kit.h"
#include "platform/winapi.h"
#include "records/records.h"
#include "textio/channels.h"
#include "textio/format.h"
#include "textio/guarded_files.h"

namespace kalvoro {
namespace {

constexpr int32 FILTER_RFINE = 1;
constexpr int32 FILTER_SHELX = 2;

// The information lines "Output:" and "Format:" empty and out of view.
void clear_output_lines() {
  gmSetTextSetting(WIDGETS.WIDGET_ID(1, 43), "");
  gmSetTextSetting(WIDGETS.WIDGET_ID(1, 45), "");
  gmSetWidgetStatus(WIDGETS.WIDGET_ID(1, 42), GSTATUS_OUT_OF_VIEW);
  gmSetWidgetStatus(WIDGETS.WIDGET_ID(1, 44), GSTATUS_OUT_OF_VIEW);
}

// The format from the first three characters after the last "." of the name
// (exactly "int"/"INT" or "hkl"/"HKL"), unless the other format's filter was
// chosen; else the dialogue, whose "Quit" gives "Rfine". A ".int" name takes
// "Rfine extended" when that is the format wanted for this file (chosen last,
// or read from the defaults file): the extension cannot tell the two apart.
void choose_output_format(const OpenFileName& ofn, int32 wanted) {
  int32& format = PROGRAM_STATE.OUTPUT_FORMAT;
  format = 0;
  const std::size_t at = static_cast<std::size_t>(ofn.file_extension);
  const std::string ext = at < ofn.file.size() ? ofn.file.substr(at, 3) : std::string();
  if ((ext == "INT" || ext == "int") && ofn.filter_index != FILTER_SHELX)
    format = wanted == OUTPUT_FORMAT::RFINE_EXTENDED ? OUTPUT_FORMAT::RFINE_EXTENDED : OUTPUT_FORMAT::RFINE;
  if ((ext == "HKL" || ext == "hkl") && ofn.filter_index != FILTER_RFINE) format = OUTPUT_FORMAT::SHELX_HKL;
  if (format == 0) OUTPUT_FORMAT_DIALOG();
  if (format == 0) format = OUTPUT_FORMAT::RFINE;
}

enum class Opened { YES, NO, CANCELLED, REFUSED };

// Why nothing can be appended to the file; empty when records can be (of
// its layout's format, or of any for an empty file).
std::string refusal(const ExistingRecords& existing) {
  if (existing.layout == RECORD_LAYOUT::OTHER && existing.tab_line > 0)
    return "The file holds records of no output format (line " + std::to_string(existing.tab_line) +
           " has a tab between its fields, where a record's fixed columns hold blanks): nothing can be appended to "
           "it. Overwrite it or choose another file";
  if (existing.layout == RECORD_LAYOUT::OTHER)
    return "The file holds records of no output format: nothing can be appended to it. Overwrite it or choose "
           "another file";
  if (existing.records_after_end)
    return "The file holds records after its end record (0 0 0), which no HKLF 4 reader reads: nothing can be "
           "appended to it. Overwrite it or choose another file";
  if (existing.tail_too_long)
    return "The file ends in more than 64 KiB of blank lines, too many to keep after new records: nothing can "
           "be appended to it. Overwrite it or choose another file";
  return std::string();
}

// The output format whose records the layout holds.
int32 format_of(RECORD_LAYOUT layout) {
  switch (layout) {
    case RECORD_LAYOUT::RFINE: return OUTPUT_FORMAT::RFINE;
    case RECORD_LAYOUT::RFINE_EXTENDED: return OUTPUT_FORMAT::RFINE_EXTENDED;
    default: return OUTPUT_FORMAT::SHELX_HKL;
  }
}

const char* format_name(int32 format) {
  if (format == OUTPUT_FORMAT::RFINE) return "Rfine";
  if (format == OUTPUT_FORMAT::RFINE_EXTENDED) return "Rfine extended";
  return "Shelx hkl";
}

// Records of the format chosen cannot follow those of the file: the format
// of its records is offered right here (the name, the filter and the format
// wanted may not reach it: a ".int" name never asks). True when it is taken.
bool take_layouts_format(RECORD_LAYOUT layout) {
  const std::string name = LAYOUT_NAME(layout);
  const std::string text = "The file holds " + name + " records: " + format_name(PROGRAM_STATE.OUTPUT_FORMAT) +
                           " records cannot be appended to it. Append " + name + " records to it (Yes), or "
                           "choose again (No)";
  if (gmDisplayMessageBox("Open output file", text, GICON_QUESTION, GBUTTONS_YES_NO) != GANSWER_YES) return false;
  PROGRAM_STATE.OUTPUT_FORMAT = format_of(layout);
  return true;
}

// Opens path on channel 2 as the one program that writes it (see
// textio::claim): YES, or REFUSED after a box saying that another program has
// it open, or NO.
Opened claim_output(const std::string& path, textio::OpenMode mode) {
  switch (textio::claim(UNIT::OUTPUT, path, mode)) {
    case textio::Claim::OPENED: return Opened::YES;
    case textio::Claim::IN_USE: GUIERR("Kalvoro", MSG_FILE_IN_USE_ELSEWHERE); return Opened::REFUSED;
    case textio::Claim::FAILED: break;
  }
  return Opened::NO;
}

// Whether an existing file can be kept as the integrated data file: a
// regular file, not in use by another program, that the program can replace
// the way it writes replaced records (a copy beside it renamed over it).
// False after a box that says why not.
bool can_keep(const std::string& path) {
  const std::string why = textio::why_not_replaceable(path);
  if (!why.empty()) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    GUIERR("Kalvoro", name + " cannot be the integrated data file: " + why + ". Choose another file");
    return false;
  }
  if (textio::claimed_elsewhere(path)) {
    GUIERR("Kalvoro", MSG_FILE_IN_USE_ELSEWHERE);
    return false;
  }
  return true;
}

// A file with several names (hard links) is one file only until a record in
// it is replaced: the changed file then takes this name alone.
void warn_of_other_names(const struct stat& st) {
  if (st.st_nlink <= 1) return;
  gmDisplayMessageBox("Open output file",
                      "This file has " + std::to_string(st.st_nlink) +
                          " names (hard links). A replaced record is written into a new file under this name "
                          "only: the other names keep the records as they are now",
                      GICON_INFORMATION, GBUTTONS_OK);
}

// Opens path on channel 2: a new file at once; an existing one after the
// question whether to overwrite (Yes) or append (No). Appended records take
// the layout of the records already there (the format is chosen first, and
// another layout is refused) and the file's own line ends; format_chosen
// says that the format has been chosen here (from the name, the filter and
// the format wanted, as for a new file). A file that is no regular file, is
// in use by another program or cannot be replaced in its folder is refused
// before the question, and nothing is opened that could block.
Opened open_output(const std::string& path, const OpenFileName& ofn, int32 wanted, bool& format_chosen) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return claim_output(path, textio::OpenMode::NEW_OR_REPLACE);
  if (!can_keep(path)) return Opened::REFUSED;
  warn_of_other_names(st);
  // Return appends: "Yes" empties the file.
  const int32 answer = gmDisplayMessageBox("Open output file", "Output file already exists: Overwrite (YES) or Append (No)",
                                           GICON_QUESTION, GBUTTONS_YES_NO_CANCEL, GANSWER_NO);
  if (answer == GANSWER_CANCEL) return Opened::CANCELLED;
  if (answer == GANSWER_YES) return claim_output(path, textio::OpenMode::NEW_OR_REPLACE);
  const ExistingRecords existing = READ_EXISTING_RECORDS(path);
  if (!existing.readable) return Opened::NO;
  const std::string refused = refusal(existing);
  if (!refused.empty()) {
    GUIERR("Kalvoro", refused);
    return Opened::REFUSED;
  }
  const int32 before = PROGRAM_STATE.OUTPUT_FORMAT;
  choose_output_format(ofn, wanted);
  format_chosen = true;
  if (!LAYOUT_TAKES(existing.layout, PROGRAM_STATE.OUTPUT_FORMAT) && !take_layouts_format(existing.layout)) {
    PROGRAM_STATE.OUTPUT_FORMAT = before;  // a refused file leaves the format as it was
    return Opened::REFUSED;
  }
  const Opened opened = claim_output(path, textio::OpenMode::APPEND);
  if (opened == Opened::YES)
    APPEND_OUTPUT_RECORDS(existing.line_end, existing.owes_line_end, existing.tail_start, existing.tail);
  return opened;
}

}  // namespace

void OPEN_OUTPUT_FILE() {
  static std::string buffer;  // keeps the dialogue's last name for the whole run
  ProgramState& ps = PROGRAM_STATE;
  const bool was_open = ps.OUTPUT_OPEN == 1;
  if (was_open) {
    buffer = ps.OUTPUT_FILE.trimmed();
    COMMIT_OUTPUT_RECORDS();
    ps.OUTPUT_OPEN = 0;
    textio::close(UNIT::OUTPUT);
  }
  OpenFileName ofn;
  const int32 wanted = ps.NEXT_OUTPUT_FORMAT != 0 ? ps.NEXT_OUTPUT_FORMAT : ps.OUTPUT_FORMAT;
  bool format_chosen = false;
  for (;;) {
    ofn = OpenFileName{};
    ofn.title = "Open Output Data File";
    ofn.filters = {{"Rfine", "*.int"}, {"Shelx", "*.hkl"}, {"All Formats", "*.*"}};
    ofn.filter_index = wanted == OUTPUT_FORMAT::SHELX_HKL ? FILTER_SHELX : FILTER_RFINE;
    ofn.file = buffer;
    ofn.initial_dir = was_open ? std::string(ps.OUTPUT_DIR.trimmed()) : std::string(ps.DATA_DIR.trimmed());
    ofn.flags = OFN_NOREADONLYRETURN | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    ofn.default_ext = "int";
    if (GetOpenFileNameA(ofn) == 0) {
      clear_output_lines();
      return;
    }
    buffer = ofn.file;
    if (FILE_IN_USE(buffer)) {
      GUIERR("Kalvoro", MSG_FILE_IN_USE);
      continue;
    }
    format_chosen = false;
    const Opened opened = open_output(buffer, ofn, wanted, format_chosen);
    if (opened == Opened::CANCELLED) {
      clear_output_lines();
      return;
    }
    // (The claim has removed the copies a program ended during a commit
    // left beside the file.)
    if (opened == Opened::YES) break;
    if (opened == Opened::REFUSED) continue;
    GUIERR("Kalvoro", "Error opening file: Try again");
    ps.OUTPUT_OPEN = 0;
  }
  const std::size_t name_at = static_cast<std::size_t>(ofn.file_offset);
  ps.OUTPUT_DIR = buffer.substr(0, name_at);
  ps.OUTPUT_FILE = buffer.substr(name_at);
  ps.OUTPUT_OPEN = 1;
  if (!format_chosen) choose_output_format(ofn, wanted);
  ps.NEXT_OUTPUT_FORMAT = 0;  // this file's format is chosen now
  const std::string name = ps.OUTPUT_FILE.trimmed();
  if (ps.LOG_OPEN == 1)
    textio::write(UNIT::LOG, textio::SLASH, textio::SLASH, "  INTEGRATED DATA FILE OPENED: ", textio::A{name, 12});
  gmSetTextSetting(WIDGETS.WIDGET_ID(1, 43), name);
  gmSetWidgetStatus(WIDGETS.WIDGET_ID(1, 42), GSTATUS_SELECTABLE);
  SHOW_OUTPUT_FORMAT();
  gmSetWidgetStatus(WIDGETS.WIDGET_ID(1, 44), GSTATUS_SELECTABLE);
  gmDrawWindow(WIDGETS.MASTER_WINDOW);
}

void LOSE_OUTPUT_FILE(int32 NOT_WRITTEN) {
  ProgramState& ps = PROGRAM_STATE;
  const std::string name = std::string(ps.OUTPUT_DIR.trimmed()) + ps.OUTPUT_FILE.trimmed();
  const std::string count = std::to_string(NOT_WRITTEN) + (NOT_WRITTEN == 1 ? " result was" : " results were");
  textio::close(UNIT::OUTPUT);
  ps.OUTPUT_OPEN = 0;
  clear_output_lines();
  GUIERR("Kalvoro", "The integrated data file " + name +
                        " no longer stands under its name (it was replaced, renamed or deleted since it was "
                        "opened): " + count + " not written. Open an output file again to go on");
  if (ps.LOG_OPEN != 1) return;
  textio::write(UNIT::LOG, textio::SLASH, textio::SLASH, "  INTEGRATED DATA FILE ", name, " NO LONGER UNDER ITS NAME: ",
                std::to_string(NOT_WRITTEN), " RESULTS NOT WRITTEN");
}

void SHOW_OUTPUT_FORMAT() {
  gmSetTextSetting(WIDGETS.WIDGET_ID(1, 45),
                   PROGRAM_STATE.OUTPUT_FORMAT == OUTPUT_FORMAT::SHELX_HKL ? "Shelx" : "Rfine");
}

}  // namespace kalvoro
