// What every fuzz target shares: the input bytes as a file of the process's
// own, fresh records and kit, a user who answers the omega step question and
// every box, and the program end caught.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/cad4_febo_tarvel.h"
#include "platform/backend.h"
#include "platform/kit.h"
#include "platform/model.h"
#include "records/records.h"
#include "shell/program_end.h"
#include "textio/channels.h"

namespace kalvoro::fuzz {

// A file name of this process's own (several targets run side by side), in
// memory when the system has a RAM disk.
inline std::string own_file(const std::string& name) {
  static const std::string dir = [] {
    const char* t = std::getenv("TMPDIR");
    if (::access("/dev/shm", W_OK) == 0) return std::string("/dev/shm");
    return std::string(t && *t ? t : "/tmp");
  }();
  return dir + "/kalvoro-fuzz-" + std::to_string(::getpid()) + "-" + name;
}

inline void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// The user: types a fixed step into the step question and presses its OK;
// answers every box with OK; cancels every file dialogue.
class User : public platform::Backend {
 public:
  int32 ok_button = 0;
  int asked = 0;
  void wait_for_event() override {
    // A reader that asks again and again would hang the target: a bound
    // turns that into a crash that names the place.
    if (++asked > 1000) std::abort();
    platform::type_value(WIDGETS.WIDGET_ID(6, 71), 0.02f, false);
    platform::press(ok_button);
  }
  int32 message_box(const platform::BoxRequest&) override { return GANSWER_OK; }
  bool open_file(OpenFileName&) override { return false; }
  std::string browse(const platform::BrowseRequest&) override { return ""; }
};

// Start-up records and the step window as the program builds it (group 6,
// widgets 70 and 71), with the user in place.
inline void fresh_program(User& user) {
  textio::close_all();
  RESET_RECORDS();
  RESET_CAD4_HEADER();
  RESET_OLD_TARVEL_REFERENCE();
  platform::set_backend(nullptr);
  platform::reset();
  platform::clear_boxes();
  gmInitializeMenu();
  const int32 master = gmCreateMasterWindow(5, 5, 20, 19, GWINDOW_MASTER, "KALVORO V3.5");
  const int32 window = gmCreateComplexDialogueBox(master, 10, 10, 8, 3, GWINDOW_DIALOGUE, "Kalvoro");
  WIDGETS.MASTER_WINDOW = master;
  WIDGETS.WIDGET_ID(6, 70) = window;
  WIDGETS.WIDGET_ID(6, 71) = gmCreateValueEntry(window, 5, 1, 2, 1, 0.0f, 7, 4, GENTRY_EDITABLE, 0);
  user.ok_button = gmCreatePushButton(window, 3, 0, 2, 1, "Ok", 672);
  user.asked = 0;
  platform::set_backend(&user);
}

// Everything the run made is let go again: libFuzzer looks for leaks (a slow
// whole-memory scan) after every input that leaves more blocks allocated than
// it found.
inline void end_program() {
  textio::close_all();
  platform::set_backend(nullptr);
  platform::reset();
  platform::clear_boxes();
}

// A broken promise of a reader: the fuzzer reports it as a crash.
inline void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "contract broken: %s\n", what);
    std::abort();
  }
}

// What a reflection handed over with status 0 must be like for the work file.
inline void require_writable(const CurrentReflection& r) {
  require(r.NSTEPS >= 1 && r.NSTEPS <= MAX_STEPS, "NSTEPS in 1..MAX_STEPS");
  require(r.STD_INDEX >= 0 && r.STD_INDEX <= MAX_STANDARDS, "STD_INDEX in 0..MAX_STANDARDS");
}

}  // namespace kalvoro::fuzz
