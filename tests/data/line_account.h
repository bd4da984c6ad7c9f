// Reading the reflections of a data file whose header was read, with the
// account of its lines open as the data-file reading opens it: the status of
// every call, and what the account reports once closed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/line_ledger.h"
#include "records/records.h"
#include "textio/channels.h"

namespace kalvoro::testing {

struct AccountedRead {
  std::vector<std::int32_t> statuses;  // of every call, the last 12 (or 11)
  LedgerReport report;
  std::string reported;  // every reported run: "lines 9-18 (record 5 cannot be read); line 30 (...)"
};

// Calls reader until it returns 12 or 11 (at most max_calls times); each
// reflection returned with 0 is handed to taken, as it stands.
inline AccountedRead read_accounted(void (*reader)(std::int32_t&),
                                    const std::function<void(const CurrentReflection&)>& taken = {},
                                    int max_calls = 10000) {
  AccountedRead out;
  LEDGER_BEGIN(UNIT::INPUT);
  std::int32_t status = 0;
  for (int call = 0; call < max_calls; ++call) {
    reader(status);
    out.statuses.push_back(status);
    if (status == 0 && taken) taken(CURRENT_REFLECTION);
    if (status == 11 || status == 12) break;
  }
  out.report = LEDGER_END(UNIT::INPUT);
  out.reported = LEDGER_RUNS_TEXT(out.report, out.report.runs.size(), "; ");
  return out;
}

// The statuses the calls of a table case expect (each call a struct with a
// status).
template <class Call>
std::vector<std::int32_t> statuses_of(const std::vector<Call>& calls) {
  std::vector<std::int32_t> out;
  for (const Call& call : calls) out.push_back(call.status);
  return out;
}

// Hands each reflection returned (got, in order) to check with the call that
// expected it (a call of status 0).
template <class Call, class Check>
void check_returned(const std::vector<Call>& calls, const std::vector<CurrentReflection>& got, Check check) {
  std::size_t j = 0;
  for (const Call& call : calls) {
    if (call.status != 0 || j >= got.size()) continue;
    SCOPED_TRACE("reflection " + std::to_string(j + 1));
    check(call, got[j++]);
  }
}

// The header problem a header reader said, or "" when it said none.
inline std::string header_problem_after(void (*header)(std::int32_t&), std::int32_t& status) {
  LEDGER_CLEAR_HEADER_PROBLEM();
  status = 0;
  header(status);
  return LEDGER_HEADER_PROBLEM_TEXT();
}

}  // namespace kalvoro::testing
