// The main program run in-process on session scripts, so that the records can
// be looked at after the session: fresh records and kit, a folder of the
// test's own, the example's files and its opening in a script.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/main_program.h"
#include "platform/model.h"
#include "platform/script.h"
#include "platform/transcript.h"
#include "records/records.h"
#include "shell/build_gui.h"
#include "shell/program_end.h"
#include "support/files.h"
#include "support/scratch_folder.h"
#include "textio/channels.h"

namespace kalvoro::testing {

class InProcessSession : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    platform::reset();
    platform::clear_transcript();
    platform::set_widget_locator(&WIDGET_AT);
    folder_ = std::make_unique<ScratchFolder>();
    dir_ = folder_->dir();
    // The program's defaults file in the test's folder, not the user's.
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    textio::close_all();
    platform::set_widget_locator(nullptr);
    platform::reset();
    folder_.reset();
  }
  // A fresh program for another session in the same folder.
  void again() {
    folder_->go_back();
    textio::close_all();
    RESET_RECORDS();
    platform::reset();
    platform::clear_transcript();
  }
  void write(const std::string& name, const std::string& bytes) { std::ofstream(dir_ + name) << bytes; }
  // The example's files in the test's folder, the data file under name.
  void example(const std::string& name = "alanine.rfl") {
    const std::string examples = std::string(KALVORO_SOURCE_DIR) + "/examples/";
    write(name, slurp(examples + "alanine.rfl"));
    write("alanine.par", slurp(examples + "alanine.par"));
  }
  // The opening of a session: the data file name and the example's
  // parameter file, read in.
  static std::string start(const std::string& name = "alanine.rfl") {
    return "open \"Open Input Data File\" \"" + name + "\"\n"
           "press \"Input Data file Format\" \"OK\"\n"
           "browse \"alanine.par\"\n"
           "expect box \"KALVORO\" \"Data File read in successfully\"\n";
  }
  // Plays the script from start-up; it ends with "end" or a way out. Returns
  // the exit status, -1 when the session ended at its "end" item.
  int play(const std::string& script) {
    platform::ScriptedSession session(script, dir_);
    int status = -1;
    try {
      MAIN_PROGRAM();
    } catch (const platform::ScriptEnd&) {
    } catch (const ProgramEnded& e) {
      status = e.status;
    }
    session.finish();
    return status;
  }
  std::unique_ptr<ScratchFolder> folder_;
  std::string dir_;
};

}  // namespace kalvoro::testing
