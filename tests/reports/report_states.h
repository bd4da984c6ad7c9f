// Record states behind the golden reports (tests/output/golden, written by the
// gfortran oracles): the same states set here for every test that writes them.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "records/records.h"
#include "support/files.h"

namespace kalvoro::testing {

inline std::string golden(const std::string& name) {
  const std::string path = std::string(KALVORO_SOURCE_DIR) + "/tests/output/golden/" + name;
  const std::string text = slurp(path);
  EXPECT_FALSE(text.empty()) << "missing golden file " << path;
  return text;
}

// The same records as the log stores them: each loses its first character
// (all of these start with a blank or are empty), lines end CR LF.
inline std::string as_log(const std::string& plain) {
  std::string out;
  std::istringstream in(plain);
  std::string line;
  while (std::getline(in, line)) out += (line.empty() ? line : line.substr(1)) + "\r\n";
  return out;
}

inline void set_type_counts(std::vector<int32> counts) {
  for (int i = 1; i <= 7; ++i) TYPE_COUNTS.TYPE_COUNT(i) = counts[static_cast<std::size_t>(i - 1)];
}
inline void set_fit_counts(std::vector<int32> counts) {
  for (int i = 1; i <= 11; ++i) FIT_COUNTERS.FIT_COUNT(i) = counts[static_cast<std::size_t>(i - 1)];
}
template <int N>
void set(Vec<int32, N>& v, std::vector<int32> x) {
  for (int i = 1; i <= N; ++i) v(i) = x[static_cast<std::size_t>(i - 1)];
}
inline void set_ub_rows(std::vector<std::vector<float>> rows) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      ORIENTATION.UB(i, j) = rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
}
inline void set_cell(std::vector<float> cell) {
  for (int i = 1; i <= 7; ++i) ORIENTATION.CELL(i) = cell[static_cast<std::size_t>(i - 1)];
}

// type_summary_long.txt: a standards count too wide for I5, a total that
// overflows with it, and a data file name cut to 20 characters.
inline void set_long_type_summary_state() {
  set_type_counts({12, 3, 250, 4100, 7, 123456, 0});
  PROGRAM_STATE.DATA_FILE = "alanine_293K_mo_run2.dat";
}

// type_summary_short.txt: the total still counts all seven.
inline void set_short_type_summary_state() {
  set_type_counts({1, 0, 0, 0, 2, 18, 1480});
  PROGRAM_STATE.DATA_FILE = "si.rfl";
}

// Mo Kalpha1 and Kalpha2 (ITC 4.2.2.1): the Iratio is a parameter of the
// fits only with an alpha2 line.
inline void set_two_lines() {
  INSTRUMENT.NWAVE = 2;
  INSTRUMENT.WAVEL(1) = 0.70930f;
  INSTRUMENT.WAVEL(2) = 0.71359f;
}

// fit_summary_refined.txt: everything refined, no matrix, no output file.
inline void set_refined_fit_summary_state() {
  set_two_lines();
  set(PROFILE_BLOCK.RFLAG, {1, 1, 1, 1, 1, 1});
  INSTRUMENT.IRATIO = 0.5f;
  PROGRAM_STATE.DATA_FILE = "si.rfl";
  set_fit_counts({1402, 3, 1, 0, 12, 40, 7, 2, 0, 9, 1});
}

// fit_summary_fixed.txt: everything fixed from its defaults, a cell and a
// matrix, an output file the run wrote to, weak reflections skipped, some
// recovered in the second pass.
inline void set_fixed_fit_summary_state() {
  set_two_lines();
  ProfileBlock& pb = PROFILE_BLOCK;
  set(pb.RFLAG, {0, 0, 0, 0, 0, 0});
  set(pb.DFLAG, {1, 1, 0, 1, 1, 1});
  BACKGROUND_SETTINGS.BG_OPTION = BG_OPTION::EXPONENTIAL;
  pb.PKPAR(1, 1) = 1.5f;
  pb.PKPAR(1, 2) = 0.02f;
  pb.PKPAR(1, 3) = 3.0f;
  pb.PKPAR(2, 1) = 0.1f;
  pb.PKPAR(2, 2) = 0.05f;
  pb.PKPAR(5, 1) = 0.5f;
  pb.PKPAR(6, 1) = 0.9f;  // the report shows the instrument's ratio, not this default
  INSTRUMENT.IRATIO = 0.498f;
  ORIENTATION.UB_FLAG = 1;
  set_cell({5.4310f, 5.4310f, 5.4310f, 90.0f, 90.0f, 90.0f, 160.1907f});
  set_ub_rows({{0.1234567f, -0.0456789f, 0.0012345f}, {-0.0031f, 0.1729f, -0.0555f}, {0.0444f, 0.0333f, -0.1911f}});
  PROGRAM_STATE.SKIP_WEAK = 1;
  PROGRAM_STATE.OUTPUT_OPEN = 1;
  PROGRAM_STATE.OUTPUT_FILE = "alanine_293K_integrated.int";
  FIT_COUNTERS.WRITTEN_TO = {
      {"/data/alanine_293K_integrated.int", "alanine_293K_integrated.int", OUTPUT_FORMAT::RFINE}};
  PROGRAM_STATE.DATA_FILE = "alanine_293K_mo_run2.dat";
  set_fit_counts({100, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0});
  FIT_COUNTERS.PASS2_TRIED = 5;
  FIT_COUNTERS.PASS2_OK = 3;
}

}  // namespace kalvoro::testing
