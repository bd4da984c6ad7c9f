// The account of the lines of a data file while it is read.
#include "data/line_ledger.h"

#include <map>

#include "textio/channels.h"

namespace kalvoro {
namespace {

constexpr const char* WHY_NOT_READ = "not read";
constexpr const char* WHY_AFTER_END = "after the end of the data";

// The one account, open on a single unit at a time; uses grows as lines are marked, so its size is
// one past the furthest line marked so far.
struct Ledger {
  int unit = -1;  // -1: no account open
  std::int64_t first = 0;
  std::vector<LINE_USE> uses;              // uses[i]: line first + i
  std::map<std::int64_t, std::string> why;  // the reason of each reported line

  // A later mark replaces an earlier one, and only LOST and PASSED keep a reason: a line first
  // marked LOST, then read again and marked TAKEN, loses its reason.
  void mark(std::int64_t line, LINE_USE use, std::string_view reason) {
    if (line < first) return;  // a header line read again
    const auto i = static_cast<std::size_t>(line - first);
    // Lines skipped between the old end and this line are filled as UNSEEN, so LEDGER_END reports
    // them "not read" unless something marks them first.
    if (i >= uses.size()) uses.resize(i + 1, LINE_USE::UNSEEN);
    uses[i] = use;
    if (use == LINE_USE::LOST || use == LINE_USE::PASSED) {
      why[line] = std::string(reason);
    } else {
      why.erase(line);
    }
  }
};

Ledger ledger;

bool only_blanks(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

void LEDGER_BEGIN(int unit) {
  ledger = Ledger{};
  ledger.unit = unit;
  // Five records read so far on unit gives first = 6, the next record to be read.
  ledger.first = textio::record_number(unit) + 1;
}

bool LEDGER_OPEN(int unit) { return ledger.unit >= 0 && ledger.unit == unit; }

std::int64_t LEDGER_FIRST_LINE() { return ledger.unit >= 0 ? ledger.first : 0; }

void LEDGER_MARK(int unit, LINE_USE use, std::string_view why) {
  if (!LEDGER_OPEN(unit)) return;
  ledger.mark(textio::record_number(unit), use, why);
}

bool LEDGER_BLANK(int unit, std::string_view line) {
  if (!only_blanks(line)) return false;
  LEDGER_MARK(unit, LINE_USE::BLANK);
  return true;
}

void LEDGER_LEAVE_OUT(std::int64_t first, std::int64_t last, std::string_view why) {
  if (ledger.unit < 0) return;
  // Lines before the account's first line are header lines, so the range starts no lower than
  // ledger.first.
  for (std::int64_t line = first < ledger.first ? ledger.first : first; line <= last; ++line) {
    const auto i = static_cast<std::size_t>(line - ledger.first);
    // Only TAKEN lines change; blank, end and already reported lines keep their marks.
    if (i < ledger.uses.size() && ledger.uses[i] == LINE_USE::TAKEN) ledger.mark(line, LINE_USE::LOST, why);
  }
}

void LEDGER_FILL(std::int64_t first, std::int64_t last, LINE_USE use, std::string_view why) {
  if (ledger.unit < 0) return;
  for (std::int64_t line = first < ledger.first ? ledger.first : first; line <= last; ++line) {
    const auto i = static_cast<std::size_t>(line - ledger.first);
    // A line past the end of uses has never been marked, so it is filled too and uses grows to
    // hold it.
    if (i >= ledger.uses.size() || ledger.uses[i] == LINE_USE::UNSEEN) ledger.mark(line, use, why);
  }
}

LedgerReport LEDGER_END(int unit) {
  LedgerReport report;
  if (!LEDGER_OPEN(unit)) return report;
  // The rest of the file after the furthest line a reader marked (a reader
  // may have stepped back, or rewound the file at its end).
  const auto furthest = ledger.first + static_cast<std::int64_t>(ledger.uses.size()) - 1;
  std::string line;
  while (textio::read_record(unit, line, -1) == textio::ReadResult::OK) {
    const std::int64_t n = textio::record_number(unit);
    // Lines at or before the furthest mark keep the marks the readers gave them.
    if (n > furthest) ledger.mark(n, only_blanks(line) ? LINE_USE::BLANK : LINE_USE::LOST, WHY_AFTER_END);
  }
  for (std::size_t i = 0; i < ledger.uses.size(); ++i) {
    const std::int64_t n = ledger.first + static_cast<std::int64_t>(i);
    LINE_USE use = ledger.uses[i];
    // An unmarked line is counted in unmarked and also in lost, and it gets the reason "not read".
    if (use == LINE_USE::UNSEEN) {
      ++report.unmarked;
      use = LINE_USE::LOST;
      ledger.why[n] = WHY_NOT_READ;
    }
    if (use == LINE_USE::LOST) ++report.lost;
    if (use == LINE_USE::PASSED) ++report.passed;
    if (use != LINE_USE::LOST && use != LINE_USE::PASSED) continue;
    const std::string& why = ledger.why[n];
    if (!report.runs.empty()) {
      LedgerRun& run = report.runs.back();
      if (run.last == n - 1 && run.use == use && run.why == why) {
        run.last = n;
        continue;
      }
    }
    report.runs.push_back(LedgerRun{n, n, use, why});
  }
  // Resetting closes the account, so LEDGER_OPEN is false until the next LEDGER_BEGIN.
  ledger = Ledger{};
  return report;
}

void LEDGER_DROP() { ledger = Ledger{}; }

namespace {
// This text lives outside the ledger, so LEDGER_END and LEDGER_DROP leave it as it is; only a new
// problem or LEDGER_CLEAR_HEADER_PROBLEM replaces it.
std::string header_problem;
}  // namespace

void LEDGER_HEADER_PROBLEM(int unit, std::string_view why) {
  // The line named is the record read last on unit, so a reader must call this before it reads any
  // further.
  header_problem = "line " + std::to_string(textio::record_number(unit)) + ": " + std::string(why);
}

void LEDGER_CLEAR_HEADER_PROBLEM() { header_problem.clear(); }

std::string LEDGER_HEADER_PROBLEM_TEXT() { return header_problem; }

std::string LEDGER_RUNS_TEXT(const LedgerReport& report, std::size_t max_runs, std::string_view separator) {
  std::string out;
  std::size_t shown = 0;
  for (const LedgerRun& run : report.runs) {
    if (shown == max_runs) break;
    if (shown > 0) out += separator;
    out += run.first == run.last ? "line " + std::to_string(run.first)
                                 : "lines " + std::to_string(run.first) + "-" + std::to_string(run.last);
    if (!run.why.empty()) out += " (" + run.why + ")";
    ++shown;
  }
  // With five runs and max_runs 3, three runs are shown, followed by the separator and "and 2
  // more".
  if (report.runs.size() > shown) out += std::string(separator) + "and " + std::to_string(report.runs.size() - shown) + " more";
  return out;
}

}  // namespace kalvoro
