// Finding a standard reflection among the header's standards, and a header's
// reason for a refusal.
#include "data/layout_standards.h"

#include "data/line_ledger.h"

namespace kalvoro {

int32 LISTED_STANDARD() {
  const Standards& s = STANDARDS;
  const Vec<int32, 3>& hkl = CURRENT_REFLECTION.HKL;
  // A count beyond the arrays (never left by this program's header readers,
  // but the record is shared) is not followed past them.
  const int32 n = s.NSTD < MAX_STANDARDS ? s.NSTD : MAX_STANDARDS;
  for (int32 i = 1; i <= n; ++i) {
    if (s.STDHKL(i, 1) == hkl(1) && s.STDHKL(i, 2) == hkl(2) && s.STDHKL(i, 3) == hkl(3)) return i;
  }
  return 0;
}

int32 HEADER_PROBLEM(const std::string& why) {
  LEDGER_HEADER_PROBLEM(UNIT::INPUT, why);
  return 1;
}

int32 HEADER_RECORD_MISSING(textio::ReadResult got, std::string_view end_record) {
  if (got == textio::ReadResult::ERROR) return HEADER_PROBLEM("the line cannot be read");
  if (textio::record_number(UNIT::INPUT) == 0) return HEADER_PROBLEM("the file is empty");
  return HEADER_PROBLEM("the file ends before its " + std::string(end_record) + " record");
}

}  // namespace kalvoro
