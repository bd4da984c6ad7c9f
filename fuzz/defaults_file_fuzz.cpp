// The defaults file beside the program: read, rewritten at the end, read
// again; what was read the first time must come back.
#include <cstdint>
#include <string>
#include <sys/stat.h>

#include "data/defaults_file.h"
#include "fuzz_support.h"

using namespace kalvoro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::User user;
  static const std::string dir = [] {
    std::string d = fuzz::own_file("defaults") + "/";
    ::mkdir(d.c_str(), 0700);
    return d;
  }();
  fuzz::write_file(dir + "Kalvoro_defaults.dat", data, size);
  fuzz::fresh_program(user);
  READ_DEFAULTS_FOR(dir + "kalvoro", dir);
  const int32 in = PROGRAM_STATE.INPUT_FORMAT, out = PROGRAM_STATE.OUTPUT_FORMAT;
  WRITE_DEFAULTS();
  RESET_RECORDS();
  READ_DEFAULTS_FOR(dir + "kalvoro", dir);
  // Codes are kept only within their tables, so they always fit the file's I5.
  fuzz::require(PROGRAM_STATE.INPUT_FORMAT == in && PROGRAM_STATE.OUTPUT_FORMAT == out,
                "the format codes come back as written");
  WRITE_DEFAULTS();
  fuzz::end_program();
  return 0;
}
