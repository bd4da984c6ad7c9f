// A reader of the integrated data file's lines by the column tables of their
// layouts, written for the tests (none of the program's code): whether each
// line is a whole "Rfine" record (79 columns), a whole "Rfine extended" group
// or a whole HKLF 4 record (32 columns, or 80 with direction cosines), and
// whether every line ends in the file's line end.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace kalvoro::testing {

// The text of a field that must hold a number, from 1-based inclusive columns.
inline bool numeric_field(const std::string& line, int c1, int c2) {
  if (static_cast<int>(line.size()) < c2) return false;
  const std::string f = line.substr(static_cast<std::size_t>(c1 - 1), static_cast<std::size_t>(c2 - c1 + 1));
  const std::size_t first = f.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  char* end = nullptr;
  std::strtod(f.c_str() + first, &end);
  return end != f.c_str() + first && f.find_first_not_of(' ', static_cast<std::size_t>(end - f.c_str())) == std::string::npos;
}

// "  1  2  3  20.000  -0.012-170.000 -30.000 43.59206390 1.81634    21.  NF1     0"
// 3I3, 4F8.3, 1X, F11, 1X, F7, F7.0 key (written "1000005" once it needs seven
// digits), 2X, six flags, I3 mark. The key of a whole record, -1 otherwise.
inline long rfine_key(const std::string& l) {
  if (l.size() != 79) return -1;
  for (int c : {1, 4, 7})
    if (!numeric_field(l, c, c + 2)) return -1;
  for (int c : {10, 18, 26, 34})
    if (!numeric_field(l, c, c + 7) || l[static_cast<std::size_t>(c + 3)] != '.') return -1;
  if (l[41] != ' ' || !numeric_field(l, 43, 53) || l[53] != ' ' || !numeric_field(l, 55, 61) ||
      !numeric_field(l, 62, 68) || l.substr(68, 2) != "  " || !numeric_field(l, 77, 79))
    return -1;
  const char type = l[70], verdict = l[71];
  if (type < 'A' || type > 'Z' || (verdict != 'F' && verdict != 'R')) return -1;
  return std::atol(l.substr(61, 7).c_str());
}

// "   1   2   3 43.5921 1.81634   1" and, with an orientation matrix, six F8.5.
inline bool whole_hklf4(const std::string& l) {
  if (l.size() != 32 && l.size() != 80) return false;
  for (int c : {1, 5, 9})
    if (!numeric_field(l, c, c + 3)) return false;
  if (!numeric_field(l, 13, 20) || !numeric_field(l, 21, 28) || l.substr(28, 4) != "   1") return false;
  for (int c = 33; c < static_cast<int>(l.size()); c += 8)
    if (!numeric_field(l, c, c + 7)) return false;
  return true;
}

// The lines of text, each of which must end in eol (the last one too);
// *ends_ok turns false when one does not.
inline std::vector<std::string> lines_ending_in(const std::string& text, const std::string& eol, bool* ends_ok) {
  std::vector<std::string> out;
  *ends_ok = true;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    if (lf == std::string::npos) {
      *ends_ok = false;
      out.push_back(text.substr(at));
      break;
    }
    std::string line = text.substr(at, lf + 1 - at);
    if (line.size() < eol.size() || line.compare(line.size() - eol.size(), eol.size(), eol) != 0) *ends_ok = false;
    line.resize(line.size() - 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    at = lf + 1;
  }
  return out;
}

}  // namespace kalvoro::testing
