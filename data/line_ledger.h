// The account of every line of a data file after its header, kept while the
// file is read: each line is part of a reflection that was read, a blank
// line, an end record, or reported (by its number) in the closing box and the
// log. No reader passes a line over unseen: a line no reader marked is
// reported when the account is closed.
//
// The readers mark the line they read last on their channel (the record
// number of textio::record_number); a line marked twice (read ahead, stepped
// back, read again) keeps its last mark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvoro {

enum class LINE_USE : std::uint8_t {
  UNSEEN,  // no reader marked it
  TAKEN,   // part of a reflection the reader returned
  BLANK,   // empty, or blanks and tabs only
  END,     // an end record of the layout
  PASSED,  // a line that belongs to no reflection (a note between scans): reported, nothing lost
  LOST,    // a line of a reflection that could not be taken, or a line that could not be read: reported
};

// A run of consecutive reported lines with the same use and reason.
struct LedgerRun {
  std::int64_t first = 0;
  std::int64_t last = 0;
  LINE_USE use = LINE_USE::LOST;
  std::string why;
};

// What the account says once closed.
struct LedgerReport {
  std::int64_t lost = 0;      // lines LOST
  std::int64_t passed = 0;    // lines PASSED
  std::int64_t unmarked = 0;  // lines no reader marked (reported as LOST "not read")
  std::vector<LedgerRun> runs;  // every reported run, in line order
};

// Opens the account of the file open on unit: the lines read so far are its
// header, the next one is the first line to account for.
void LEDGER_BEGIN(int unit);
// True while an account is open on unit.
bool LEDGER_OPEN(int unit);
// Marks the line read last on unit; nothing when no account is open on unit.
void LEDGER_MARK(int unit, LINE_USE use, std::string_view why = {});
// Marks the line read last on unit BLANK when it holds only blanks and tabs
// (in full, its padding included), and tells whether it did.
bool LEDGER_BLANK(int unit, std::string_view line);
// The first line of the current account (0 when none is open).
std::int64_t LEDGER_FIRST_LINE();
// The lines first..last were taken into a reflection that is left out after
// all (it cannot be written into the work file): those marked TAKEN become
// LOST with the reason.
void LEDGER_LEAVE_OUT(std::int64_t first, std::int64_t last, std::string_view why);
// Marks the lines first..last that no reader marked yet.
void LEDGER_FILL(std::int64_t first, std::int64_t last, LINE_USE use, std::string_view why = {});
// Closes the account: the rest of the file (from the position of unit on)
// is read, blank lines marked BLANK and every other line LOST ("after the end
// of the data"); then every line still UNSEEN becomes LOST ("not read").
LedgerReport LEDGER_END(int unit);
// Drops an open account without a report (a file refused whole).
void LEDGER_DROP();

// A header that cannot be read in the chosen layout: the header reader says
// why (with the line it read last on unit) before it returns its non-zero
// status; the refusal box names the layout and this line. Cleared by
// LEDGER_CLEAR_HEADER_PROBLEM (at the start of every header read).
void LEDGER_HEADER_PROBLEM(int unit, std::string_view why);
void LEDGER_CLEAR_HEADER_PROBLEM();
// "line 3: no wavelength in the WAVE record", or empty when no reader said why.
std::string LEDGER_HEADER_PROBLEM_TEXT();

// The reported runs as text, at most max_runs of them, for a box or the log:
// "lines 12-14 (record cut short); line 57 (no number in columns 10-17)",
// followed by "and N more" when there are more.
std::string LEDGER_RUNS_TEXT(const LedgerReport& report, std::size_t max_runs, std::string_view separator);

}  // namespace kalvoro
