// Small Standard-layout files for the work-file tests, composed with printf
// (an independent reference for the fixed columns, not the program's writer).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/model.h"
#include "records/records.h"
#include "support/files.h"
#include "textio/channels.h"

namespace kalvoro::testing {

struct Refl {
  int iseq;
  int h, k, l;
  float twotheta, omega, chi, phi;
  int nsteps;
  float step, time_factor;
  int std_index;
  char type;
};

// The counts of a fixture reflection: 100 x ISEQ + step number.
inline int fixture_count(int iseq, int i) { return 100 * iseq + i; }

inline std::string r_record(const Refl& r) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "R%6d%4d%4d%4d%10.4f%10.4f%10.4f%10.4f%10.4f%4d%10.5f%10.5f%4d%c", r.iseq, r.h,
                r.k, r.l, 0.0, r.twotheta, r.omega, r.chi, r.phi, r.nsteps, r.step, r.time_factor, r.std_index,
                r.type);
  return buf;
}

inline std::vector<std::string> s_records(const std::vector<int>& counts) {
  std::vector<std::string> out;
  for (std::size_t first = 0; first < counts.size(); first += 10) {
    std::string rec = "S";
    for (std::size_t i = first; i < counts.size() && i < first + 10; ++i) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%8d", counts[i]);
      rec += buf;
    }
    out.push_back(rec);
  }
  return out;
}

inline std::vector<std::string> header_lines() {
  return {"H",
          "T L-ALANINE TEST FIXTURE",
          "H    6.0320   12.3430    5.7840   90.0000   90.0000   90.0000",
          "H",
          "H",
          "U   0.1657825   0.0000000   0.0000000",
          "U   0.0000000   0.0810176   0.0000000",
          "U   0.0000000   0.0000000   0.1728907",
          "A 15.200000",
          "DATA"};
}

// Header plus each reflection with its counts (100 x ISEQ + i).
inline std::vector<std::string> data_set(const std::vector<Refl>& refls) {
  std::vector<std::string> lines = header_lines();
  for (const Refl& r : refls) {
    lines.push_back(r_record(r));
    std::vector<int> counts;
    for (int i = 1; i <= r.nsteps; ++i) counts.push_back(fixture_count(r.iseq, i));
    for (const std::string& s : s_records(counts)) lines.push_back(s);
  }
  return lines;
}

// Six reflections: 10, 11, 0, 3, 20 and 5 steps; types N W N W I S.
inline std::vector<Refl> six_reflections() {
  return {{1, 1, 0, 0, 6.7410f, 0.0100f, 0.0f, 0.0f, 10, 0.02f, 1.0f, 0, 'N'},
          {2, 0, 2, 0, 6.5870f, -0.0050f, 0.0f, 90.0f, 11, 0.02f, 1.0f, 0, 'W'},
          {3, 0, 0, 2, 14.0620f, 0.0f, 90.0f, 0.0f, 0, 0.02f, 1.0f, 0, 'N'},
          {4, 1, 1, 1, 9.7770f, 0.0f, 58.0f, 26.0f, 3, 0.03f, 2.0f, 0, 'W'},
          {5, 2, 0, 0, 13.5020f, 10.0f, 0.0f, 0.0f, 20, 0.02f, 1.0f, 1, 'I'},
          {6, 0, 4, 0, 13.1980f, 0.0f, 0.0f, 90.0f, 5, 0.02f, 0.5f, 0, 'S'}};
}

using kalvoro::testing::own_path;
using kalvoro::testing::slurp;
using kalvoro::testing::write_lines;

// The texts of the boxes shown since the last clear.
inline std::vector<std::string> box_texts() {
  std::vector<std::string> out;
  for (const auto& b : platform::boxes()) out.push_back(b.title + ": " + b.text);
  return out;
}

// Fresh records and boxes for each test, and a work file of the test's own
// on the work channel, closed and removed afterwards.
class WorkFileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    platform::reset();
    platform::clear_boxes();
    path_ = own_path(".rfl");
  }
  void TearDown() override {
    textio::close(UNIT::WORK);
    std::remove(path_.c_str());
  }
  std::string path_;
};

}  // namespace kalvoro::testing
