// A CIF that the program wrote, read by a real CIF parser
// (tests/output/cif_parser.sh: gemmi, or PyCifRW), and its numbers in the
// value(esd) notation.
#pragma once

#include <sys/wait.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "app/session_run.h"

namespace kalvoro::testing {

struct Parsed {
  bool skipped = false;
  std::string failure;                       // the parser's complaint, empty when it read the file
  std::map<std::string, std::string> items;  // tag in lower case -> value ("data_" -> the block's name)
};

// The file read by tests/output/cif_parser.sh with the named parser.
inline Parsed parse(const std::string& path, const std::string& parser) {
  Parsed out;
  const std::string cmd = "sh '" + std::string(KALVORO_SOURCE_DIR) + "/tests/output/cif_parser.sh' '" + path +
                          "' " + parser + " 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  std::string text;
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) text += buf;
  const int st = p ? pclose(p) : -1;
  out.skipped = WIFEXITED(st) && WEXITSTATUS(st) == 77;
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
    out.failure = text.empty() ? "the parser failed" : text;
    return out;
  }
  for (const std::string& l : lines_of(text)) {
    const std::size_t tab = l.find('\t'), last = l.rfind('\t');
    if (tab == std::string::npos) continue;
    // CIF's tags are compared without case; "?" and "." are no strings.
    std::string tag = l.substr(0, tab);
    for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string raw = l.substr(tab + 1, last - tab - 1);
    out.items[tag] = raw == "?" || raw == "." ? raw : l.substr(last + 1);
  }
  return out;
}

// A CIF number "12.3456(12)": its value, its esd (0 when it has none) and the
// unit of its last decimal.
struct CifNumber {
  double value = 0, esd = 0, unit = 1;
};
inline CifNumber cif_number(const std::string& text) {
  CifNumber n;
  const std::size_t open = text.find('(');
  const std::string number = text.substr(0, open);
  n.value = std::atof(number.c_str());
  const std::size_t dot = number.find('.');
  const int decimals = dot == std::string::npos ? 0 : static_cast<int>(number.size() - dot - 1);
  n.unit = std::pow(10.0, -decimals);
  if (open != std::string::npos) n.esd = std::atof(text.substr(open + 1).c_str()) * n.unit;
  return n;
}

inline const char* const CELL_TAGS[7] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                                         "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma",
                                         "_cell_volume"};

}  // namespace kalvoro::testing
