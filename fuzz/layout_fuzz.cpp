// A data file in one input layout (KALVORO_FUZZ_FORMAT, the INPUT_FORMAT
// code 2 to 7): read whole as the program reads it (never an end of the
// program, every line read or reported, the work file read back whole); then
// once more its header, and its reflections through the readers' contract,
// each one handed over converted into a work file.
#include <cmath>
#include <cstdint>

#include "data/read_datafile.h"
#include "data/work_file.h"
#include "fuzz_support.h"

using namespace kalvoro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::User user;
  static const std::string path = fuzz::own_file("layout.in");
  fuzz::write_file(path, data, size);
  fuzz::fresh_program(user);
  PROGRAM_STATE.INPUT_FORMAT = KALVORO_FUZZ_FORMAT;
  // What a parameter file gives before any data file is read.
  INSTRUMENT.WAVEL(1) = 0.7093f;
  INSTRUMENT.ATTEN = 15.2f;
  fuzz::read_data_file_as_the_program_does(KALVORO_FUZZ_FORMAT, path);
  textio::close_all();
  try {
    if (!textio::open(UNIT::INPUT, path, textio::OpenMode::READ_ONLY)) std::abort();
    int32 status = 0;
    READ_FILE_HEADER(status);
    if (status == 0) {
      const LayoutReader reader = LAYOUT_READER(KALVORO_FUZZ_FORMAT);
      if (!textio::open(UNIT::WORK, "", textio::OpenMode::SCRATCH) || !WRITE_STD_HEADER(UNIT::WORK)) std::abort();
      CurrentReflection& c = CURRENT_REFLECTION;
      c.ISEQ = 0;
      Vec<int32, MAX_STEPS> counts;
      // Every call reads at least one record, or ends the data.
      for (std::size_t call = 0; call <= size + 1; ++call) {
        reader.reflection(status);
        fuzz::require(status == 0 || status == 11 || status == 12 || status == 13, "status 0, 11, 12 or 13");
        if (status == 11 || status == 12) break;
        if (status == 13) continue;
        fuzz::require_writable(c);
        bool whole = true;
        for (int32 i = 1; i <= c.NSTEPS; ++i) {
          const float v = std::trunc(c.COUNTS(i));
          if (!(v >= -2147483648.0f && v < 2147483648.0f)) whole = false;
          else counts(i) = static_cast<int32>(v);
        }
        if (!whole) continue;
        WRITE_STD_REFLECTION(UNIT::WORK, status, c.ISEQ, c.HKL, 0.0f, c.ANGLES, c.NSTEPS, c.STEP, c.TIME_FACTOR,
                             c.STD_INDEX, c.TYPE, counts);
        fuzz::require(status == 0, "a reflection handed over can be written");
      }
    }
  } catch (const ProgramEnded&) {
    // A fatal error in the file: the program ends with its message.
  }
  fuzz::end_program();
  return 0;
}
