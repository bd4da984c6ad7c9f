// A file in the Standard layout: read whole as the program reads a data file
// (never an end of the program, every line read or reported, what it keeps
// read back whole); then, as the work file itself, its header, every
// reflection forwards, then backwards, by sequence number and by indices, as
// the browse panel reaches them, and the key of each reflection loaded.
#include <cstdint>

#include "data/measurements.h"
#include "data/work_file.h"
#include "fuzz_support.h"

namespace {
// The work file holds scans of 0 to MAX_STEPS steps (its writer takes both
// ends). Its standard index is taken as it stands: nothing indexes with it.
// The key of a reflection loaded reads the work file beside the read
// position: it is there, the same when asked again, and leaves the position.
// (A "previous" at sequence number 1 after a failed read leaves none loaded.)
void require_loadable(const kalvoro::CurrentReflection& r) {
  kalvoro::fuzz::require(r.NSTEPS >= 0 && r.NSTEPS <= kalvoro::MAX_STEPS, "NSTEPS in 0..MAX_STEPS");
  if (kalvoro::CURRENT_REFLECTION_PLACE() < 0) return;
  const std::int64_t at = kalvoro::textio::tell(kalvoro::UNIT::WORK);
  kalvoro::MeasurementKey key, again;
  kalvoro::fuzz::require(kalvoro::CURRENT_MEASUREMENT(key) && kalvoro::CURRENT_MEASUREMENT(again) && key == again,
                         "a loaded reflection has one key");
  kalvoro::fuzz::require(kalvoro::textio::tell(kalvoro::UNIT::WORK) == at, "a key leaves the read position");
}
}  // namespace

using namespace kalvoro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::User user;
  static const std::string path = fuzz::own_file("standard.rfl");
  fuzz::write_file(path, data, size);
  fuzz::fresh_program(user);
  fuzz::read_data_file_as_the_program_does(INPUT_FORMAT::STANDARD, path);
  textio::close_all();
  try {
    if (!textio::open(UNIT::WORK, path, textio::OpenMode::READ_ONLY)) std::abort();
    PROGRAM_STATE.WORK_UNIT = UNIT::WORK;
    int32 status = 0;
    READ_STD_HEADER(UNIT::WORK, status);
    if (status == 0) {
      const Vec<int32, 3> none;
      int32 last_iseq = 0;
      Vec<int32, 3> last_hkl;
      int forwards = 0;
      for (std::size_t call = 0; call <= size + 1; ++call) {
        status = -1;
        READ_STD_REFLECTION(UNIT::WORK, 0, 0, none, status);
        fuzz::require(status == 0 || status == 11 || status == 12, "next: status 0, 11 or 12");
        if (status != 0) break;
        require_loadable(CURRENT_REFLECTION);
        last_iseq = CURRENT_REFLECTION.ISEQ;
        last_hkl = CURRENT_REFLECTION.HKL;
        ++forwards;
      }
      for (int call = 0; call <= forwards + 1; ++call) {
        status = -1;
        READ_STD_REFLECTION(UNIT::WORK, -1, 0, none, status);
        fuzz::require(status == 0 || status == 11 || status == 12, "previous: status 0, 11 or 12");
        if (status != 0) break;
        require_loadable(CURRENT_REFLECTION);
      }
      for (int mode : {1, 2}) {
        status = -1;
        READ_STD_REFLECTION(UNIT::WORK, mode, last_iseq, last_hkl, status);
        fuzz::require(status == 0 || status == 11 || status == 13, "by key: status 0, 11 or 13");
        if (status == 0) require_loadable(CURRENT_REFLECTION);
      }
    }
  } catch (const ProgramEnded&) {
  }
  fuzz::end_program();
  return 0;
}
