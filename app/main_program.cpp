// The main program and its event loop.
#include "app/main_program.h"

#include "data/defaults_file.h"
#include "data/read_datafile.h"
#include "data/settings_dialogs.h"
#include "data/work_file.h"
#include "file_dialogs/file_dialogs.h"
#include "file_dialogs/written_files.h"
#include "fitting/autofit.h"
#include "fitting/background.h"
#include "fitting/calc_fwhm.h"
#include "fitting/manual_fit.h"
#include "fitting/preprocess.h"
#include "geometry/calc_ub.h"
#include "geometry/delta_d.h"
#include "geometry/zref.h"
#include "output/cif.h"
#include "output/exp_file.h"
#include "output/integrated_file.h"
#include "output/log_header.h"
#include "output/std_export.h"
#include "platform/kit.h"
#include "records/records.h"
#include "shell/build_gui.h"
#include "shell/fit_session.h"
#include "shell/program_end.h"
#include "textio/channels.h"

namespace kalvoro {
namespace {

constexpr const char* MSG_END = " END OF PROGRAM";

// The title into the master window and the first reflection of the new work
// file loaded as the current one (a work file without reflections shows the
// reader's "End of File").
void show_first_reflection() {
  const ProgramState& ps = PROGRAM_STATE;
  gmSetTextSetting(WIDGETS.WIDGET_ID(1, 41), ps.TITLE.view());
  // A work file without reflections leaves no scan current: the reading of
  // the data file left its last reflection (or the previous data set's) in
  // memory, and a fitting command must not fit or write that one.
  int32 status = 0;
  LOAD_FIRST_REFLECTION(ps.WORK_UNIT, status);
}

// What "Open data file" puts back when it ends without reading a new data set:
// the previous data file's name, folder, layout and information line, so that
// the data in use are never attributed to a file that was not read.
struct DataFileChoice {
  int32 open;
  int32 format;
  Text<255> file;
  decltype(ProgramState::DATA_DIR) dir;
  RefineMenuState menu;  // the preprocessed list of the data set stays in use with it

  static DataFileChoice now() {
    const ProgramState& ps = PROGRAM_STATE;
    return {ps.DATA_OPEN, ps.INPUT_FORMAT, ps.DATA_FILE, ps.DATA_DIR, SAVE_REFINE_MENU()};
  }
  void restore() const {
    ProgramState& ps = PROGRAM_STATE;
    ps.DATA_OPEN = open;
    ps.INPUT_FORMAT = format;
    ps.DATA_FILE = file.view();
    ps.DATA_DIR = dir.view();
    gmSetTextSetting(WIDGETS.WIDGET_ID(1, 40), file.trimmed());
    RESTORE_REFINE_MENU(menu);
  }
};

// The parameter file is part of the data set in use: what "Open data file"
// reads from a new one, and the file itself (read again by "Reset to
// Defaults"), must not stay when no new data set is read with it.
constexpr int PARKED_PARAMETER_UNIT = 23;
struct ParameterFileInUse {
  ProfileBlock profile = PROFILE_BLOCK;
  Instrument instrument = INSTRUMENT;
  BackgroundSettings background = BACKGROUND_SETTINGS;
  Vec<int32, 3> axes = ORIENTATION.BLAXES;
  bool parked = textio::move_unit(UNIT::PARAMETERS, PARKED_PARAMETER_UNIT);

  // A new data set was read with the new file.
  void let_go() const { textio::close(PARKED_PARAMETER_UNIT); }
  // None was: the file and what it gave are those of the data set in use again.
  void restore() const {
    PROFILE_BLOCK = profile;
    INSTRUMENT = instrument;
    BACKGROUND_SETTINGS = background;
    ORIENTATION.BLAXES = axes;
    if (parked) {
      textio::move_unit(PARKED_PARAMETER_UNIT, UNIT::PARAMETERS);
    } else {
      textio::close(UNIT::PARAMETERS);
    }
  }
};

// Code 312: start-up's data file, parameter file and first reflection again.
void open_data_file() {
  const DataFileChoice previous = DataFileChoice::now();
  OPEN_INPUT_FILE();
  if (PROGRAM_STATE.DATA_OPEN == 0) {
    // The previous data set stays in use, under its own name.
    previous.restore();
    return;
  }
  const ParameterFileInUse parameters;
  int32 status = 1;
  OPEN_PARAMETER_FILE(status);
  if (status != 0) {
    // The new file is not read: it is closed, and the previous data set stays
    // in use under its own name, layout, folder and parameter file.
    textio::close(UNIT::INPUT);
    parameters.restore();
    previous.restore();
    return;
  }
  // A file refused (no reflection, a header it cannot read) leaves the
  // previous data set in use; the user chooses again, or cancels and keeps
  // it, with its own parameter file.
  for (READ_DATAFILE(status); status != 0; READ_DATAFILE(status)) {
    OPEN_INPUT_FILE();
    if (PROGRAM_STATE.DATA_OPEN == 0) {
      parameters.restore();
      previous.restore();
      return;
    }
  }
  parameters.let_go();
  show_first_reflection();
}

}  // namespace

void CONFIRM_EXIT() {
  if (EXIT_WANTED()) END_PROGRAM("", 0);
}

void MAIN_PROGRAM() {
  PROGRAM_STATE.WORK_UNIT = UNIT::WORK;
  READ_DEFAULTS();
  BUILD_GUI();
  OPEN_INPUT_FILE();
  if (PROGRAM_STATE.DATA_OPEN == 0) END_PROGRAM(MSG_END);
  int32 status = 1;
  OPEN_PARAMETER_FILE(status);
  if (status != 0) {
    int32 answer = 1;
    ASK_PARAMETER_FILE(answer);
    if (answer == 1) END_PROGRAM(MSG_END);
  }
  // A file refused for holding no reflection: the user chooses another (the
  // parameter file stays), or cancels and the program ends.
  for (READ_DATAFILE(status); status != 0; READ_DATAFILE(status)) {
    OPEN_INPUT_FILE();
    if (PROGRAM_STATE.DATA_OPEN == 0) END_PROGRAM(MSG_END);
  }
  show_first_reflection();
  MAIN_EVENT_LOOP();
}

void MAIN_EVENT_LOOP() {
  namespace C = CALLBACK_CODES;
  for (;;) {
    const int32 code = gmAction();
    switch (code) {
      case C::WINDOW_CLOSED:
      case C::BROWSE_EXIT:
      case C::EXIT: CONFIRM_EXIT(); break;
      case C::OPEN_DATA_FILE: open_data_file(); break;
      case C::OPEN_PARAMETER_FILE: {
        int32 status = 0;
        OPEN_PARAMETER_FILE(status);
        break;
      }
      case C::OPEN_OUTPUT_FILE: OPEN_OUTPUT_FILE(); break;
      case C::OPEN_LOG_FILE: START_LOG(); break;
      case C::CREATE_EXP_FILE: WRITE_EXP_FILE(); break;
      case C::CREATE_CIF: WRITE_CIF(); break;
      case C::WRITE_STD_DATAFILE: WRITE_STD_FILE(); break;
      case C::MANUAL_PROFILE_FIT: MANUAL_FIT(); break;
      case C::AUTO_PROFILE_FIT: AUTOFIT(); break;
      case C::PREPROCESS: PREPROCESS_DIALOG(); break;
      case C::CALC_UB: CALC_UB(); break;
      case C::CALC_BACKGROUND: CALC_BACKGROUND(); break;
      case C::CALC_FWHM: CALC_FWHM(); break;
      case C::ZREF: ZREF(); break;
      case C::DELTA_D: DELTA_D(); break;
      case C::PKVALS: {
        int32 quit = 0;
        PEAK_DEFAULTS_DIALOG(quit);
        break;
      }
      case C::DIFFRACTOMETER: DIFFRACTOMETER_DIALOG(); break;
      case C::BACKGROUNDS: BACKGROUND_DIALOG(); break;
      case C::OUTPUT_FORMAT_CODE: OUTPUT_FORMAT_DIALOG(); break;
      default: break;  // the timer's 990, the graphics frame's 200, any dialogue's code
    }
    // A log replaced or deleted at its name during the command got none of
    // its lines: the user hears it now, and nothing more goes to it.
    REPORT_LOST_LOG();
  }
}

}  // namespace kalvoro
