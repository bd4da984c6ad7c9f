// Reading the rest of a data file (its header read already) through a
// layout's reflection reader with the line ledger open, as the data-file
// reading does: the statuses of the calls, the reflections returned and the
// account of every line after the header, in a text a table can hold.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/line_ledger.h"
#include "records/records.h"
#include "textio/channels.h"

namespace kalvoro::testing {

struct ReturnedReflection {
  int32 hkl[3] = {};
  int32 iseq = 0;
  std::vector<float> counts;
  float angles[4] = {};
};

struct LineAccount {
  std::vector<int32> statuses;
  std::vector<ReturnedReflection> reflections;
  LedgerReport report;
  std::int64_t header_lines = 0;

  // "110:5 120:5": the indices (one digit each) and the number of counts of
  // each reflection returned.
  std::string reflections_text() const {
    std::string out;
    for (const ReturnedReflection& r : reflections) {
      if (!out.empty()) out += ' ';
      for (int32 x : r.hkl) out += std::to_string(x);
      out += ':' + std::to_string(r.counts.size());
    }
    return out;
  }
  // "lost 4-5 (why); passed 7 (why)", line numbers counted from the first
  // line after the header.
  std::string runs_text() const {
    std::string out;
    for (const LedgerRun& run : report.runs) {
      if (!out.empty()) out += "; ";
      out += run.use == LINE_USE::PASSED ? "passed " : "lost ";
      out += std::to_string(run.first - header_lines);
      if (run.last != run.first) out += '-' + std::to_string(run.last - header_lines);
      out += " (" + run.why + ")";
    }
    return out;
  }
};

// Calls reader until it returns 11 or 12 (at most 1000 times), then closes the
// account, which must have every line marked by the reader itself.
inline LineAccount read_with_ledger(void (*reader)(int32&)) {
  LineAccount a;
  LEDGER_BEGIN(UNIT::INPUT);
  a.header_lines = LEDGER_FIRST_LINE() - 1;
  int32 status = 0;
  for (int call = 0; call < 1000; ++call) {
    reader(status);
    a.statuses.push_back(status);
    if (status == READ_STATUS::READ) {
      const CurrentReflection& c = CURRENT_REFLECTION;
      ReturnedReflection r;
      for (int i = 0; i < 3; ++i) r.hkl[i] = c.HKL(i + 1);
      for (int i = 0; i < 4; ++i) r.angles[i] = c.ANGLES(i + 1);
      r.iseq = c.ISEQ;
      for (int32 i = 1; i <= c.NSTEPS; ++i) r.counts.push_back(c.COUNTS(i));
      a.reflections.push_back(r);
    }
    if (status == READ_STATUS::READ_ERROR || status == READ_STATUS::END_OF_DATA) break;
  }
  a.report = LEDGER_END(UNIT::INPUT);
  EXPECT_EQ(a.report.unmarked, 0) << "lines no reader marked: " << a.runs_text();
  return a;
}

}  // namespace kalvoro::testing
