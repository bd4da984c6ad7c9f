// Reading the rest of a data file (its header read already) through a
// layout's reflection reader with the line ledger open, as the data-file
// reading does: the statuses of the calls, the reflections returned and the
// account of every line after the header, in a text a table can hold.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "data/line_ledger.h"
#include "line_account.h"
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
  a.header_lines = textio::record_number(UNIT::INPUT);
  AccountedRead read = read_accounted(
      reader,
      [&a](const CurrentReflection& c) {
        ReturnedReflection r;
        for (int i = 0; i < 3; ++i) r.hkl[i] = c.HKL(i + 1);
        for (int i = 0; i < 4; ++i) r.angles[i] = c.ANGLES(i + 1);
        r.iseq = c.ISEQ;
        for (int32 i = 1; i <= c.NSTEPS; ++i) r.counts.push_back(c.COUNTS(i));
        a.reflections.push_back(r);
      },
      1000);
  a.statuses = std::move(read.statuses);
  a.report = std::move(read.report);
  EXPECT_EQ(a.report.unmarked, 0) << "lines no reader marked: " << a.runs_text();
  return a;
}

// The lines of the parts one after the other.
inline std::vector<std::string> cat(const std::vector<std::vector<std::string>>& parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The body with text put in before line n (1-based), line n removed, or
// line n replaced.
inline std::vector<std::string> with(std::vector<std::string> body, std::size_t n, const std::string& text) {
  body.insert(body.begin() + static_cast<std::ptrdiff_t>(n - 1), text);
  return body;
}
inline std::vector<std::string> without(std::vector<std::string> body, std::size_t n) {
  body.erase(body.begin() + static_cast<std::ptrdiff_t>(n - 1));
  return body;
}
inline std::vector<std::string> changed(std::vector<std::string> body, std::size_t n,
                                        const std::string& text) {
  body[n - 1] = text;
  return body;
}

// A file's body, the reflections read from it and the lines reported.
struct LinesCase {
  const char* name;
  std::vector<std::string> body;
  const char* reflections;  // LineAccount::reflections_text
  const char* runs;         // LineAccount::runs_text
};

// One damage to one line of a file's body, of the kinds a file meets on its
// way: the line gone, cut short, doubled, blank lines or a note before it,
// blanks after it.
enum class LineDamage {
  REMOVED,
  CUT,
  DOUBLED,
  EMPTY_BEFORE,
  BLANKS_BEFORE,
  TABS_BEFORE,
  NOTE_BEFORE,
  BLANKS_AFTER,
  KINDS
};

// The body with line n (0-based) damaged; cut keeps that share of the line.
inline std::vector<std::string> damaged_line(std::vector<std::string> body, std::size_t n, LineDamage kind,
                                             double cut = 0.5) {
  const auto at = body.begin() + static_cast<std::ptrdiff_t>(n);
  switch (kind) {
    case LineDamage::REMOVED:
      body.erase(at);
      break;
    case LineDamage::CUT:
      body[n].resize(static_cast<std::size_t>(static_cast<double>(body[n].size()) * cut));
      break;
    case LineDamage::DOUBLED:
      body.insert(at, body[n]);
      break;
    case LineDamage::EMPTY_BEFORE:
      body.insert(at, "");
      break;
    case LineDamage::BLANKS_BEFORE:
      body.insert(at, "        ");
      break;
    case LineDamage::TABS_BEFORE:
      body.insert(at, "\t \t");
      break;
    case LineDamage::NOTE_BEFORE:
      body.insert(at, "remeasured after a power cut");
      break;
    case LineDamage::BLANKS_AFTER:
      body[n] += std::string(120, ' ');
      break;
    case LineDamage::KINDS:
      break;
  }
  return body;
}

// Every damage of every line of a body of reflections (the lines of
// reflection k from starts[k] to the line before starts[k + 1], the body's
// end included in the last), read by read(body): the reflections the damage
// did not touch come back whole and in order, every line is accounted for,
// and a damaged reflection that does not come back is reported.
template <class Read>
void every_line_damaged(const std::vector<std::string>& body, const std::vector<std::size_t>& starts,
                        Read read) {
  const LineAccount sound = read(body);
  ASSERT_EQ(sound.reflections.size(), starts.size());
  ASSERT_EQ(sound.runs_text(), "");
  for (std::size_t n = 0; n < body.size(); ++n) {
    std::size_t spoiled = 0;
    while (spoiled + 1 < starts.size() && starts[spoiled + 1] <= n) ++spoiled;
    for (int k = 0; k < static_cast<int>(LineDamage::KINDS); ++k) {
      for (double cut : {0.3, 0.6, 0.9}) {
        const auto kind = static_cast<LineDamage>(k);
        if (kind != LineDamage::CUT && cut != 0.3) continue;
        SCOPED_TRACE("line " + std::to_string(n + 1) + " damage " + std::to_string(k) + " cut " +
                     std::to_string(cut));
        const LineAccount a = read(damaged_line(body, n, kind, cut));
        ASSERT_FALSE(a.statuses.empty());
        EXPECT_EQ(a.statuses.back(), READ_STATUS::END_OF_DATA);
        std::size_t got = 0;
        bool spoiled_back = false;
        for (std::size_t i = 0; i < sound.reflections.size(); ++i) {
          const ReturnedReflection& want = sound.reflections[i];
          const bool same =
              got < a.reflections.size() && std::equal(want.hkl, want.hkl + 3, a.reflections[got].hkl);
          if (i == spoiled) {
            spoiled_back = same;
            if (same) ++got;
            continue;
          }
          ASSERT_TRUE(same) << "reflection " << i + 1 << " is not read: " << a.reflections_text() << " / "
                            << a.runs_text();
          EXPECT_EQ(a.reflections[got].counts, want.counts) << i + 1;
          ++got;
        }
        EXPECT_EQ(got, a.reflections.size()) << a.reflections_text();
        if (!spoiled_back) {
          EXPECT_GT(a.report.lost, 0) << a.runs_text();
        }
      }
    }
  }
}

}  // namespace kalvoro::testing
