// Seven scans of the example data set written by gfortran in the Stoe,
// Xcalibur and Xscans layouts (tests/data/layouts/make_layouts.f90, with the
// layouts' own edit descriptors) read back through the readers: every
// reflection must come out as it stands in examples/alanine.rfl, which the
// test reads with sscanf on its columns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "data/layout_readers.h"
#include "input_layout_fixture.h"

using namespace kalvoro;

namespace {

const std::string LAYOUTS = std::string(KALVORO_SOURCE_DIR) + "/tests/data/layouts/";
const std::string RFL = std::string(KALVORO_SOURCE_DIR) + "/examples/alanine.rfl";

struct Source {
  int iseq, h, k, l;
  float tt, om, chi, phi;
  int nsteps;
  float step, tf;
  int std_index;
  char type;
  std::vector<float> counts;
};

// The reflections of alanine.rfl with the given sequence numbers.
std::vector<Source> source_reflections(const std::vector<int>& wanted) {
  std::ifstream in(RFL);
  std::vector<Source> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != 'R') continue;
    Source s{};
    float spare = 0;
    if (std::sscanf(line.c_str(), "R%6d%4d%4d%4d%10f%10f%10f%10f%10f%4d%10f%10f%4d%c", &s.iseq, &s.h, &s.k, &s.l,
                    &spare, &s.tt, &s.om, &s.chi, &s.phi, &s.nsteps, &s.step, &s.tf, &s.std_index, &s.type) != 14)
      continue;
    bool want = false;
    for (int w : wanted) want = want || w == s.iseq;
    for (int i = 0; i < s.nsteps; i += 10) {
      std::getline(in, line);
      for (int j = 0; j < 10 && i + j < s.nsteps; ++j)
        s.counts.push_back(std::stof(line.substr(1 + 8 * static_cast<std::size_t>(j), 8)));
    }
    if (want) out.push_back(s);
  }
  return out;
}

const std::vector<int> SELECTED = {1, 2, 4, 8, 26, 96, 154};

struct LayoutCase {
  const char* file;
  void (*header)(int32&);
  void (*reflection)(int32&);
  bool own_sequence;   // Stoe numbers the reflections itself
  float angle_tolerance;  // Xscans writes its angles with two decimals
  float step;
  char normal_type;  // what the layout makes of the example's "N"
};

class GfortranLayoutExamples : public kalvoro::testing::InputLayoutFixture {};

TEST_F(GfortranLayoutExamples, EveryScanComesOutAsInTheExampleSet) {
  const std::vector<Source> want = source_reflections(SELECTED);
  ASSERT_EQ(want.size(), SELECTED.size());
  const LayoutCase cases[] = {
      {"example.d00", READ_STOE_HEADER, READ_STOE_REFLECTION, true, 1e-4f, 0.02f, 'N'},
      {"example.dca", READ_XCALIBUR_HEADER, READ_XCALIBUR_REFLECTION, false, 1e-4f, 1.42f / 71.0f, 'R'},
      {"example.p4t", READ_XSCANS_HEADER, READ_XSCANS_REFLECTION, false, 0.0051f, 1.40f / 70.0f, 'N'},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.file);
    RESET_RECORDS();
    INSTRUMENT.WAVEL(1) = 0.70930f;
    textio::close(UNIT::INPUT);
    ASSERT_TRUE(textio::open(UNIT::INPUT, LAYOUTS + c.file, textio::OpenMode::READ_ONLY));
    int32 status = 0;
    c.header(status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(STANDARDS.NSTD, 2);
    CURRENT_REFLECTION.ISEQ = 0;
    for (std::size_t n = 0; n < want.size(); ++n) {
      const Source& s = want[n];
      SCOPED_TRACE(s.iseq);
      c.reflection(status);
      ASSERT_EQ(status, 0);
      const CurrentReflection& r = CURRENT_REFLECTION;
      EXPECT_EQ(r.ISEQ, c.own_sequence ? static_cast<int>(n) + 1 : s.iseq);
      EXPECT_EQ(r.HKL(1), s.h);
      EXPECT_EQ(r.HKL(2), s.k);
      EXPECT_EQ(r.HKL(3), s.l);
      EXPECT_NEAR(r.ANGLES(1), s.tt, c.angle_tolerance);
      EXPECT_NEAR(r.ANGLES(2), s.om, c.angle_tolerance);
      EXPECT_NEAR(r.ANGLES(3), s.chi, c.angle_tolerance);
      EXPECT_NEAR(r.ANGLES(4), s.phi, c.angle_tolerance);
      EXPECT_FLOAT_EQ(r.STEP, c.step);
      EXPECT_NEAR(r.STEP, s.step, 1e-6f);
      EXPECT_FLOAT_EQ(r.TIME_FACTOR, s.tf);
      EXPECT_EQ(r.STD_INDEX, s.std_index);
      EXPECT_EQ(r.TYPE, s.type == 'N' ? c.normal_type : s.type);
      ASSERT_EQ(r.NSTEPS, s.nsteps);
      for (int i = 1; i <= r.NSTEPS; ++i) ASSERT_EQ(r.COUNTS(i), s.counts[static_cast<std::size_t>(i - 1)]) << i;
    }
    c.reflection(status);
    EXPECT_EQ(status, 12);
  }
}

}  // namespace
