// An instrument parameter file read into the records, echoed to a log.
#include <cstdint>

#include "data/par_file.h"
#include "fuzz_support.h"

using namespace kalvoro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::User user;
  static const std::string path = fuzz::own_file("parameters.par");
  fuzz::write_file(path, data, size);
  fuzz::fresh_program(user);
  try {
    if (!textio::open(UNIT::PARAMETERS, path, textio::OpenMode::READ_ONLY)) std::abort();
    // The echo to the log is part of the reading.
    if (!textio::open(UNIT::LOG, "", textio::OpenMode::SCRATCH, true)) std::abort();
    PROGRAM_STATE.LOG_OPEN = 1;
    READ_PAR_FILE();
  } catch (const ProgramEnded&) {
  }
  fuzz::end_program();
  return 0;
}
