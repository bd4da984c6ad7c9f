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

#include "data/read_datafile.h"
#include "data/work_file.h"
#include "platform/backend.h"
#include "platform/model.h"
#include "records/records.h"
#include "shell/program_end.h"
#include "support/step_question.h"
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

// The user: answers the step question with a fixed step, every box with OK,
// cancels every file dialogue. A reader that asks again and again would hang
// the target: the bound turns that into a crash that names the place.
struct User : testing::StepAnswerer {
  User() { most = 1000; }
};

// Start-up records and the step window as the program builds it, with the
// user in place.
inline void fresh_program(User& user) {
  textio::close_all();
  testing::fresh_layout_records();
  testing::build_step_window(user);
  user.asked = 0;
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

// The data file at path read as the program reads it, in the layout of
// format: it never ends the program; it is read (status 0) or refused (1);
// every line after its header is read or reported by its own reader (none
// left for the safety net); and every reflection it put into the work file
// reads back whole, none of them written as asterisks.
inline void read_data_file_as_the_program_does(int32 format, const std::string& path) {
  ProgramState& ps = PROGRAM_STATE;
  const auto slash = path.find_last_of('/');
  ps.DATA_DIR = path.substr(0, slash + 1);
  ps.DATA_FILE = path.substr(slash + 1);
  ps.INPUT_FORMAT = format;
  ps.WORK_UNIT = UNIT::WORK;
  if (!textio::open(UNIT::INPUT, path, textio::OpenMode::READ_ONLY)) std::abort();
  int32 status = 0;
  try {
    READ_DATAFILE(status);
  } catch (const ProgramEnded&) {
    require(false, "a data file never ends the program");
  }
  require(status == 0 || status == 1, "read (0) or refused (1)");
  require(LAST_DATAFILE_LINES().unmarked == 0, "every line marked by its reader");
  if (status != 0) return;
  int32 found = 0;
  FIND_DATA_LINE(UNIT::WORK, found);
  require(found == 0, "the work file has its DATA line");
  const Vec<int32, 3> none;
  for (int32 st = 0; st == 0;) {
    st = READ_STATUS::QUIET;
    READ_STD_REFLECTION(UNIT::WORK, ACCESS_MODE::NEXT, 0, none, st);
    require(st == READ_STATUS::READ || st == READ_STATUS::END_OF_DATA, "every reflection reads back whole");
  }
}

}  // namespace kalvoro::fuzz
