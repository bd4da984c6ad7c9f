// The file dialogues of the data file, the log, the parameter file, the
// experiment file, the profile export and the standard data file.
#include "file_dialogs/file_dialogs.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "data/par_file.h"
#include "data/read_datafile.h"
#include "file_dialogs/written_files.h"
#include "platform/kit.h"
#include "platform/winapi.h"
#include "records/records.h"
#include "shell/fit_session.h"
#include "textio/channels.h"
#include "textio/format.h"
#include "textio/text.h"

namespace kalvoro {

const char* const MSG_FILE_IN_USE = "This file is in use by the program: choose another";
const char* const MSG_STD_FILE_EXISTS = "This file already exists: replace it?";

namespace {

constexpr int NAME_BUFFER = 512;  // the open-file dialogue's name buffer, NUL included

std::string dir_of(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string name_of(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string data_dir() { return std::string(textio::trim_right(PROGRAM_STATE.DATA_DIR.view())); }

// Where a kit browser starts when no data folder is known. Written on Windows
// this was the drive "C:" or "D:", which names no folder here: the data
// folder when there is one, else the home folder.
std::string browser_start() {
  const std::string dir = data_dir();
  if (!dir.empty() && dir[0] != ' ') return dir;
  const char* home = std::getenv("HOME");
  return home ? std::string(home) : std::string();
}

// The channels of the files in use while the program runs (the defaults
// file, in the user's configuration folder, is kept open to be rewritten at
// the end).
std::vector<int> units_in_use() {
  return {UNIT::INPUT, static_cast<int>(PROGRAM_STATE.WORK_UNIT), UNIT::PARAMETERS, UNIT::OUTPUT, UNIT::LOG,
          UNIT::DEFAULTS};
}

// A kit-browser choice: the title, the filters, the extension added to a name
// without "." (empty: none), and how the name is opened.
struct BrowserFile {
  const char* title;
  const char* filters;
  const char* extension;
  int unit;
  textio::OpenMode mode;
  bool carriage_control;
  bool writes;  // opened for writing: never onto a file in use
  const char* error_text;
};

// A name without "." takes the extension at its first pair of blanks (right
// after a name that has no inner blanks). A name too long to take it within
// the browser's 30 characters is used as it stands.
void add_extension(std::string& name, const char* extension) {
  if (extension == nullptr || *extension == '\0' || name.find('.') != std::string::npos) return;
  const std::string ext(extension);
  auto at = name.find("  ");
  if (at == std::string::npos) at = textio::trim_right(name).size();
  if (at + ext.size() > static_cast<std::size_t>(BROWSE_NAME_LENGTH)) return;
  name.replace(at, ext.size(), ext);
  if (name.size() > static_cast<std::size_t>(BROWSE_NAME_LENGTH)) name.resize(BROWSE_NAME_LENGTH);
}

// A file to be read is tried on a spare channel first, so that a failed open
// leaves the file open before on the routine's channel as it was.
constexpr int PROBE_UNIT = 97;
bool opens(const BrowserFile& f, const std::string& path) {
  if (f.mode != textio::OpenMode::READ_ONLY || !textio::is_open(f.unit)) return true;
  const bool ok = textio::open(PROBE_UNIT, path, f.mode);
  textio::close(PROBE_UNIT);
  return ok;
}

// The browser, asked again after a failed open until a file opens (true, its
// name in name) or the user cancels (false).
bool browse_and_open(const BrowserFile& f, std::string& name, const std::string& start) {
  name.resize(BROWSE_NAME_LENGTH, ' ');
  WIDSTR(f.title);
  BROWSE(0, 0, 0, 0, name, start, f.filters);
  for (;;) {
    if (name.empty() || name[0] == ' ') return false;
    add_extension(name, f.extension);
    const std::string path(textio::trim_right(name));
    if (f.writes && FILE_IN_USE(path)) {
      GUIERR("ERROR", MSG_FILE_IN_USE);
    } else if (f.writes) {
      // Held by another program, or in a folder that takes no file: said in
      // its own box.
      const WRITE_OPEN opened = OPEN_FOR_WRITING(f.unit, path, f.mode, f.carriage_control, "ERROR", true);
      if (opened == WRITE_OPEN::OPENED) return true;
      if (opened == WRITE_OPEN::FAILED) GUIERR("ERROR", f.error_text);
    } else if (opens(f, path) && textio::open(f.unit, path, f.mode, f.carriage_control)) {
      return true;
    } else {
      GUIERR("ERROR", f.error_text);
    }
    name.assign(BROWSE_NAME_LENGTH, ' ');
    BROWSE(0, 0, 0, 0, name, start, f.filters);
  }
}

void log_opened(const char* text, const std::string& name, int width) {
  if (PROGRAM_STATE.LOG_OPEN != 1) return;
  textio::write(UNIT::LOG, textio::SLASH, textio::SLASH, text, textio::A{name, width});
}

}  // namespace

bool FILE_IN_USE(const std::string& path) {
  // By the file itself, not by the name it was opened with: a bare name is
  // relative to the folder current at its opening, which the open-file
  // dialogues change.
  for (int unit : units_in_use()) {
    if (unit > 0 && textio::holds_file(unit, path)) return true;
  }
  // The data file of the data set in use, also once its channel is closed
  // (a converted layout is read into a scratch work file): its data would be lost.
  const ProgramState& ps = PROGRAM_STATE;
  return ps.DATA_OPEN == 1 && textio::same_file(path, data_dir() + ps.DATA_FILE.trimmed());
}

void OPEN_INPUT_FILE() {
  static std::string buffer;  // keeps the dialogue's last name for the whole run
  ProgramState& ps = PROGRAM_STATE;
  if (ps.DATA_OPEN == 1) {
    buffer = ps.DATA_FILE.trimmed();
    ps.DATA_OPEN = 0;
    textio::close(UNIT::INPUT);
  }
  for (;;) {
    OpenFileName ofn;
    ofn.title = "Open Input Data File";
    for (int32 k = 1; k <= INPUT_FORMAT::COUNT + 1; ++k)
      ofn.filters.push_back({INPUT_FORMAT::FILTER_LABEL[k], INPUT_FORMAT::FILTER_PATTERN[k]});
    ofn.filter_index = ps.INPUT_FORMAT;
    ofn.file = buffer;
    ofn.max_file = NAME_BUFFER;
    ofn.initial_dir = data_dir();
    ofn.flags = OFN_FILEMUSTEXIST | OFN_READONLY;
    ofn.default_ext = "rfl";
    if (GetOpenFileNameA(ofn) == 0) return;
    buffer = ofn.file;
    if (textio::open(UNIT::INPUT, buffer, textio::OpenMode::READ_ONLY)) break;
    GUIERR("Kalvoro", "Error opening file: Try again");
    ps.DATA_OPEN = 0;
  }
  // The whole folder is kept, however long (the dialogue returns up to 511 characters).
  ps.DATA_DIR = dir_of(buffer);
  ps.DATA_FILE = name_of(buffer);
  ps.DATA_OPEN = 1;
  SET_REFINE_MENU(0, 0);
  SELECT_INPUT_FORMAT();
  gmSetTextSetting(WIDGETS.WIDGET_ID(1, 40), ps.DATA_FILE.trimmed());
}

void OPEN_STD_FILE(std::int32_t& status, int channel) {
  static std::string buffer;
  static int32 filter = 0;  // the first at the first call, then the one chosen last
  status = 1;
  for (;;) {
    OpenFileName ofn;
    ofn.title = "Create Standard Data File";
    ofn.filters = {{"Std datafile", "*.rfl"}, {"All Formats", "*.*"}};
    ofn.filter_index = filter;
    ofn.file = buffer;
    ofn.max_file = NAME_BUFFER;
    ofn.flags = OFN_NOREADONLYRETURN | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    ofn.default_ext = "rfl";
    if (GetOpenFileNameA(ofn) == 0) return;
    buffer = ofn.file;
    filter = ofn.filter_index;
    // A refusal or the user's No has been said in its own box: nothing more to report.
    if (FILE_IN_USE(buffer)) {
      GUIERR("Kalvoro", MSG_FILE_IN_USE);
      status = STD_FILE_DECLINED;
      return;
    }
    // The dialogue is an open dialogue, whose overwrite prompt does nothing:
    // the question is asked here, before an existing file is emptied, with
    // the keyboard on "No".
    struct stat st {};
    if (::stat(buffer.c_str(), &st) == 0 &&
        gmDisplayMessageBox("Create Standard Data File", MSG_STD_FILE_EXISTS, GICON_QUESTION, GBUTTONS_YES_NO,
                            GANSWER_NO) != GANSWER_YES) {
      status = STD_FILE_DECLINED;
      return;
    }
    // Held by another running program, or in a folder that takes no file:
    // said in a box, and the dialogue asks again.
    const WRITE_OPEN opened = OPEN_FOR_WRITING(channel, buffer, textio::OpenMode::WHOLE_FILE, false, "Kalvoro", true);
    if (opened == WRITE_OPEN::FAILED) return;
    if (opened == WRITE_OPEN::OPENED) break;
  }
  status = 0;
  log_opened("  STANDARD DATA FILE OPENED: ", buffer, 60);
}

void OPEN_LOG_FILE() {
  textio::close(UNIT::LOG);
  PROGRAM_STATE.LOG_OPEN = 0;
  const BrowserFile f{"Open Log File", "*.log|(Log File)|*.*|(All)", ".log", UNIT::LOG,
                      textio::OpenMode::APPEND, true, true, "Error opening LOG file: Try again"};
  std::string name;
  if (browse_and_open(f, name, browser_start())) PROGRAM_STATE.LOG_OPEN = 1;
}

void OPEN_PARAMETER_FILE(std::int32_t& status) {
  status = 1;
  // The file read before stays open, and usable, until a new one opens.
  const BrowserFile f{"Open Instrument Parameter File", "*.par|(Parameter File)|*.*|(All Files)", "",
                      UNIT::PARAMETERS, textio::OpenMode::READ_ONLY, false, false,
                      "Error opening file: Try again"};
  std::string name;
  if (!browse_and_open(f, name, browser_start())) return;
  if (PROGRAM_STATE.LOG_OPEN == 1) {
    textio::write(UNIT::LOG, textio::SLASH, textio::SLASH, "  INSTRUMENT PARAMETER FILE OPENED: ",
                  textio::A{name, 12}, textio::SLASH, "  CONTENTS ARE:", textio::SLASH);
  }
  status = 0;
  READ_PAR_FILE();
}

void OPEN_EXP_FILE(std::int32_t& status) {
  static std::string start;  // the previous call's, while no data file is open
  const ProgramState& ps = PROGRAM_STATE;
  status = 1;
  std::string name;
  if (ps.DATA_OPEN == 1) {
    start = data_dir();
    const std::string data_file = ps.DATA_FILE.trimmed();
    const auto dot = data_file.find('.');
    name = (dot == std::string::npos ? std::string() : data_file.substr(0, dot + 1)) + "EXP";
    if (name.size() > static_cast<std::size_t>(BROWSE_NAME_LENGTH)) name.resize(BROWSE_NAME_LENGTH);
  }
  const BrowserFile f{"Create Experiment File", "*.exp|(Experiment File)|*.*|(All)", ".exp", UNIT::EXPERIMENT,
                      textio::OpenMode::WHOLE_FILE, false, true, "Error opening exp file: Try again"};
  if (browse_and_open(f, name, start)) status = 0;
}

void OPEN_PROFILE_FILE(std::int32_t& status) {
  status = 1;
  const BrowserFile f{"Open Data File", "*.dat|(Data File)|*.*|(All)", ".dat", UNIT::PROFILE_EXPORT,
                      textio::OpenMode::APPEND, true, true, "Error opening datafile: Try again"};
  std::string name;
  if (browse_and_open(f, name, browser_start())) status = 0;
}

}  // namespace kalvoro
