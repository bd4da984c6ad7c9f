// The transcript of a session: every box, every window shown or hidden, every
// file dialogue and browser with what was chosen, the timer and the program
// end, one line each, in order. Kept in memory (for tests) and, once a file is
// opened, written to it line by line, so that it survives any end of the run.
//
// Lines (texts in double quotes, a quote inside doubled):
//   box "KALVORO" "Are you sure you want to exit the program?" icon 1 buttons 3 -> yes
//   error "Kalvoro" "Singular matrix in LUDCMP"
//   show "Input Data file Format"        hide "Input Data file Format"
//   show "Kalvoro" ("Working; Please wait...")   (a title other windows share: the first text shown)
//   open "Open Input Data File" -> "/data/run1.dat" filter 1      (or -> cancel)
//   open "Open Input Data File" -> refused "/data/run9.dat" does not exist
//   browse "Open Log File" -> "run.log"                            (or -> cancel)
//   timer 50 990                          timer stopped
//   drawing dropped: line at a place that is no number (1 so far)
//   end 0 " END OF PROGRAM"               (the program end: exit status, message)
//   failed "session.txt:12: ..."          (kalvoro --script: the script did not fit)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kalvoro::platform {

void transcript_line(std::string_view line);
// The lines in memory: at least the last TRANSCRIPT_LINES_KEPT of them.
constexpr std::size_t TRANSCRIPT_LINES_KEPT = 100000;
const std::vector<std::string>& transcript();
void clear_transcript();
// Also writes every later line to path (replaced). False when it cannot be opened.
bool open_transcript(const std::string& path);
void close_transcript();

// The text in double quotes, inner quotes doubled.
std::string quoted(std::string_view text);

}  // namespace kalvoro::platform
