// What the session tests of the fitting commands share: the example's
// session items, readers of "Rfine" and HKLF 4 records by their columns
// (none of the program's code), the records by key, and the counts of the log's summaries.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "session_run.h"

namespace kalvoro::testing {

// One "Rfine" record by its columns: 3I3 indices, F11 intensity in 43-53,
// F7 esd in 55-61, F7.0 key in 62-68, the six flags in 71-76.
struct Rfine {
  int h = 0, k = 0, l = 0;
  double i = 0, sigma = 0;
  long key = 0;
  std::string flags;
  bool accepted() const { return flags.size() > 1 && flags[1] != 'R'; }
};

inline std::vector<Rfine> read_rfine(const std::string& text) {
  std::vector<Rfine> out;
  for (const std::string& l : lines_of(text)) {
    EXPECT_EQ(l.size(), 79u) << l;
    if (l.size() != 79) continue;
    Rfine r;
    r.h = std::atoi(l.substr(0, 3).c_str());
    r.k = std::atoi(l.substr(3, 3).c_str());
    r.l = std::atoi(l.substr(6, 3).c_str());
    r.i = std::strtod(l.substr(42, 11).c_str(), nullptr);
    r.sigma = std::strtod(l.substr(54, 7).c_str(), nullptr);
    const std::string key = l.substr(61, 7);
    EXPECT_EQ(key.back(), '.') << l;
    r.key = std::atol(key.c_str());
    r.flags = l.substr(70, 6);
    out.push_back(r);
  }
  return out;
}

// The records by key; a key written twice fails the test.
inline std::map<long, Rfine> by_key(const std::vector<Rfine>& records) {
  std::map<long, Rfine> out;
  for (const Rfine& r : records) EXPECT_TRUE(out.emplace(r.key, r).second) << "key " << r.key << " written twice";
  return out;
}

inline int accepted_in(const std::vector<Rfine>& records) {
  int n = 0;
  for (const Rfine& r : records) n += r.accepted();
  return n;
}

// An HKLF 4 record by its columns (3I4, 2F8, I4), read here without the
// program's code.
struct Hklf4 {
  int h = 0, k = 0, l = 0, batch = 0;
  double i = 0, sigma = 0;
};

inline std::vector<Hklf4> read_hklf4(const std::string& text) {
  std::vector<Hklf4> out;
  for (const std::string& l : lines_of(text)) {
    EXPECT_GE(l.size(), 32u) << l;
    if (l.size() < 32) continue;
    Hklf4 r;
    r.h = std::atoi(l.substr(0, 4).c_str());
    r.k = std::atoi(l.substr(4, 4).c_str());
    r.l = std::atoi(l.substr(8, 4).c_str());
    r.i = std::strtod(l.substr(12, 8).c_str(), nullptr);
    r.sigma = std::strtod(l.substr(20, 8).c_str(), nullptr);
    r.batch = std::atoi(l.substr(28, 4).c_str());
    out.push_back(r);
  }
  return out;
}

// Each record group of an "Rfine extended" file: the "Rfine" record marked 3
// and its three further records.
inline void expect_rfine_extended_groups(const std::vector<std::string>& lines) {
  EXPECT_EQ(lines.size() % 4, 0u);
  for (std::size_t i = 0; i + 3 < lines.size(); i += 4) {
    EXPECT_EQ(lines[i].size(), 79u) << lines[i];
    EXPECT_EQ(lines[i].substr(76), "  3") << lines[i];
    EXPECT_EQ(lines[i + 1].substr(0, 10), "FACTORS   ");
    EXPECT_EQ(lines[i + 2].substr(0, 10), "PARAMETERS");
    EXPECT_EQ(lines[i + 3].substr(0, 10), "SIGMAS    ");
  }
}

// The counts in front of text in every log line that holds it, in order.
inline std::vector<int> summary_counts(const std::string& log, const std::string& text) {
  std::vector<int> out;
  for (const std::string& l : lines_of(log)) {
    const std::size_t at = l.find(text);
    if (at != std::string::npos) out.push_back(std::atoi(l.substr(0, at).c_str()));
  }
  return out;
}

// The classified total of each summary: the passed and every reject reason.
inline std::vector<int> summary_totals(const std::string& log) {
  const char* const labels[] = {"PASSED                  ", "ERROR IN LEAST SQUARES", "NO CONVERGENCE IN LEAST-SQUARES",
                                "DATA ERROR", "BACKGROUND OUT OF BOUNDS", "INTENSITY REFINED < 0",
                                "POSITION OUT OF RANGE", "WIDTH OUT OF RANGE", "ALPHA1/2 RATIO OUT OF RANGE",
                                "RWP EXCEEDS SET LIMIT", "ETA PARAMETER OUT OF RANGE"};
  std::vector<int> totals;
  for (const char* label : labels) {
    std::vector<int> per;
    for (const std::string& l : lines_of(log)) {
      const std::size_t at = l.find(label);
      if (at != std::string::npos) per.push_back(std::atoi(l.substr(at + 31).c_str()));
    }
    if (totals.empty()) totals.assign(per.size(), 0);
    EXPECT_EQ(per.size(), totals.size()) << label;
    for (std::size_t n = 0; n < per.size() && n < totals.size(); ++n) totals[n] += per[n];
  }
  return totals;
}

constexpr int EXAMPLE = 385;  // measurements of the example, standards included

inline const std::string OPEN =
    "open \"Open Input Data File\" \"alanine.rfl\"\n"
    "press \"Input Data file Format\" \"OK\"\n"
    "browse \"alanine.par\"\n"
    "menu \"File/Open log file\"\n"
    "browse \"run.log\"\n";
inline const std::string RFINE_OUTPUT =
    "menu \"File/Open output file\"\n"
    "open \"Open Output Data File\" \"run.int\" filter 1\n";
inline const std::string AUTO =
    "menu \"Integrate/Auto profile fit\"\n"
    "press \"Peak parameter default values\" \"Save + Exit\"\n";
inline const std::string START = "press \"KALVORO V3.5\" \"Start\"\n";
inline const std::string STOP = "press \"KALVORO V3.5\" \"Stop\"\n";
inline const std::string TO_THE_END =
    "ticks until-stopped\n"
    "expect box \"KALVORO\" \"End of File\"\n";
inline const std::string LEAVE = "menu \"File/Exit\"\nanswer yes\n";

inline std::string ticks(int n) { return "ticks " + std::to_string(n) + "\n"; }

}  // namespace kalvoro::testing
