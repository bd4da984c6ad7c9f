// The scan plot's display list on the program's own graphics frame (300 by
// 200 user units): baseline, counts, profile, markers and texts where the
// frame's geometry puts them, the browse panel's fields, and scans that have
// no scale (no steps, one step, no omega range, nothing above zero, values
// that are not numbers).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "shell/scan_plot.h"
#include "platform/gino.h"
#include "support/gui_fixture.h"

namespace kalvoro::test {
namespace {

using platform::DrawOp;

class ScanPlot : public GuiTest {
 protected:
  // A 10-step scan from omega -0.09 in steps of 0.02 with a peak of 400 at
  // step 5 over a background of 10, and a profile peaking at 500.
  static void load_scan() {
    CurrentReflection& cr = CURRENT_REFLECTION;
    cr.NSTEPS = 10;
    for (int i = 1; i <= 10; ++i) {
      cr.OMEGA(i) = -0.09f + 0.02f * static_cast<float>(i - 1);
      cr.COUNTS(i) = i == 5 ? 400.0f : 10.0f;
      cr.CALC(i) = i == 6 ? 500.0f : 10.0f;
    }
    cr.MAXCOUNT = 400.0f;
    cr.HKL = Vec<int32, 3>{{1, -2, 3}};
    cr.ISEQ = 42;
    cr.ANGLES = Vec<float, 4>{{20.0f, 1.5f, 30.0f, -40.0f}};
    cr.DELTA12 = 0.05f;
    cr.MONO_SHIFT = 0.0f;
    INSTRUMENT.NWAVE = 2;
    INSTRUMENT.WAVEL = Vec<float, 2>{{0.70930f, 0.71359f}};
    INSTRUMENT.PARITY = Vec<int32, 4>{{1, 1, -1, 1}};
    PROFILE_BLOCK.P(4) = -0.01f;
  }
  static std::vector<DrawOp> ops() { return platform::display_list(WIDGETS.GRAPHICS_FRAME); }
  static std::vector<DrawOp> lines(int32 colour) {
    std::vector<DrawOp> out;
    for (const DrawOp& op : ops())
      if (op.type == DrawOp::LINE && op.colour == colour) out.push_back(op);
    return out;
  }
  static std::vector<DrawOp> texts() {
    std::vector<DrawOp> out;
    for (const DrawOp& op : ops())
      if (op.type == DrawOp::TEXT) out.push_back(op);
    return out;
  }
  static void expect_all_finite() {
    for (const DrawOp& op : ops()) {
      EXPECT_TRUE(std::isfinite(op.x1) && std::isfinite(op.y1) && std::isfinite(op.x2) && std::isfinite(op.y2))
          << op.text << " " << op.x1 << " " << op.y1 << " " << op.x2 << " " << op.y2;
    }
  }
};

TEST_F(ScanPlot, DrawsBaselineCurvesMarkersAndTextsWhereTheFramePutsThem) {
  load_scan();
  CURRENT_REFLECTION.STD_INDEX = 2;
  PLOT_SCAN();
  const PlotWindow& pw = PLOT_WINDOW;
  EXPECT_EQ(pw.PLOT_HEIGHT, 180.0f);
  EXPECT_EQ(pw.YSCALE, 180.0f / 500.0f);  // the profile is the higher curve
  EXPECT_FLOAT_EQ(pw.XSCALE, 300.0f / 0.18f);

  // Colour 1: the baseline, then nine segments of the counts.
  const std::vector<DrawOp> black = lines(1);
  ASSERT_EQ(black.size(), 10u);
  EXPECT_EQ(black[0].x1, 0.0f);
  EXPECT_EQ(black[0].y1, 20.0f);
  EXPECT_EQ(black[0].x2, 300.0f);
  EXPECT_EQ(black[0].y2, 20.0f);
  EXPECT_NEAR(black[4].y2, 20.0f + 400.0f * 0.36f, 1e-3);  // the count peak at step 5
  EXPECT_NEAR(black.back().x2, 300.0f, 1e-3);               // the scan spans the width

  // Colour 5: nine segments of the profile, its peak at the top edge.
  const std::vector<DrawOp> profile = lines(5);
  ASSERT_EQ(profile.size(), 9u);
  EXPECT_NEAR(profile[4].y2, 200.0f, 1e-4);

  // Colour 7: the alpha1 marker from the top down to 146, then alpha2.
  const std::vector<DrawOp> markers = lines(7);
  ASSERT_EQ(markers.size(), 2u);
  const float xp = (-0.01f - -0.09f) * pw.XSCALE;
  EXPECT_FLOAT_EQ(markers[0].x1, xp);
  EXPECT_EQ(markers[0].y1, 200.0f);
  EXPECT_FLOAT_EQ(markers[0].y2, 146.0f);
  EXPECT_FLOAT_EQ(markers[1].x1, xp + 0.05f * pw.XSCALE);
  EXPECT_FLOAT_EQ(markers[1].y1, 146.0f);
  EXPECT_EQ(markers[1].y2, 200.0f);

  const std::vector<DrawOp> t = texts();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].text, "STANDARD");
  EXPECT_EQ(t[0].x1, 5.0f);
  EXPECT_EQ(t[0].y1, 10.0f);
  EXPECT_EQ(t[0].colour, 2);
  EXPECT_EQ(t[1].text, "Max Counts =      400    ");
  EXPECT_EQ(t[1].x1, 180.0f);
  EXPECT_EQ(t[1].char_height, 7.0f);

  EXPECT_EQ(widget(1, 5).text, "  1 -2  3");
  EXPECT_EQ(widget(1, 7).value, 42.0f);
  EXPECT_EQ(widget(1, 13).value, 20.0f);
  EXPECT_EQ(widget(1, 15).value, -30.0f);  // circle sign -1
  EXPECT_EQ(widget(1, 16).value, -40.0f);
}

TEST_F(ScanPlot, MarkersStayInsideTheFrameAndOneLineHasNoAlphaTwoMarker) {
  struct Case {
    const char* what;
    float position;
    int32 nwave;
    float wavel2;
    std::vector<float> xs;  // marker x, alpha1 first
  };
  const Case cases[] = {
      {"beyond the scan's end", 5.0f, 2, 0.71359f, {300.0f, 300.0f}},
      {"before the scan's start", -5.0f, 2, 0.71359f, {0.0f, 0.05f / 0.18f * 300.0f}},
      {"one line", -0.01f, 1, 0.0f, {0.08f / 0.18f * 300.0f}},
      {"one declared, the alpha2 wavelength left", -0.01f, 1, 0.71359f, {0.08f / 0.18f * 300.0f}},
      {"two declared, no second wavelength", -0.01f, 2, 0.0f, {0.08f / 0.18f * 300.0f}},
      {"infinite position", std::numeric_limits<float>::infinity(), 2, 0.71359f, {300.0f, 300.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load_scan();
    PROFILE_BLOCK.P(4) = c.position;
    INSTRUMENT.NWAVE = c.nwave;
    INSTRUMENT.WAVEL(2) = c.wavel2;
    PLOT_SCAN();
    const std::vector<DrawOp> m = lines(7);
    ASSERT_EQ(m.size(), c.xs.size());
    for (std::size_t k = 0; k < m.size(); ++k) EXPECT_NEAR(m[k].x1, c.xs[k], 1e-3) << k;
    EXPECT_EQ(texts().size(), 1u);  // no "STANDARD"
  }
}

// Scans without a scale draw what they can and never a coordinate that is
// not a number; the texts and the browse panel are there all the same.
TEST_F(ScanPlot, ScansWithoutAScaleNeverDivideByZeroNorDrawNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    int nsteps;
    bool zero_counts;
    bool flat_omega;
    float calc_at_3;
    float position;
    std::size_t curve_segments;  // colour-1 lines after the baseline
  };
  const Case cases[] = {
      {"no steps", 0, false, false, 10.0f, 0.0f, 0},
      {"one step", 1, false, false, 10.0f, 0.0f, 0},
      {"all counts and profile zero", 10, true, false, 0.0f, 0.0f, 9},
      {"no omega range", 10, false, true, 10.0f, 0.0f, 0},
      {"profile not a number", 10, false, false, nan, 0.0f, 9},
      {"position not a number", 10, false, false, 10.0f, nan, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load_scan();
    CurrentReflection& cr = CURRENT_REFLECTION;
    cr.NSTEPS = c.nsteps;
    if (c.zero_counts) {
      for (int i = 1; i <= 10; ++i) cr.COUNTS(i) = cr.CALC(i) = 0.0f;
      cr.MAXCOUNT = 0.0f;
    }
    if (c.flat_omega)
      for (int i = 1; i <= 10; ++i) cr.OMEGA(i) = 1.0f;
    cr.CALC(3) = c.calc_at_3;
    PROFILE_BLOCK.P(4) = c.position;
    PLOT_SCAN();
    expect_all_finite();
    EXPECT_TRUE(std::isfinite(PLOT_WINDOW.XSCALE));
    EXPECT_TRUE(std::isfinite(PLOT_WINDOW.YSCALE));
    EXPECT_EQ(lines(1).size(), 1 + c.curve_segments);
    if (c.zero_counts) {
      for (const DrawOp& op : lines(5)) EXPECT_EQ(op.y2, 20.0f);  // on the baseline
    }
    EXPECT_EQ(texts().back().text.substr(0, 13), "Max Counts = ");
    EXPECT_EQ(widget(1, 7).value, 42.0f);
  }
}

TEST_F(ScanPlot, WideIndicesAndCountsShowAsterisks) {
  load_scan();
  CURRENT_REFLECTION.HKL = Vec<int32, 3>{{1000, -100, 5}};
  CURRENT_REFLECTION.MAXCOUNT = 2.0e9f;
  PLOT_SCAN();
  EXPECT_EQ(widget(1, 5).text, "******  5");
  EXPECT_EQ(texts().back().text, "Max Counts = ********    ");
}

TEST_F(ScanPlot, ClearPlotEmptiesTheFrameAndReadsItsLimits) {
  load_scan();
  PLOT_SCAN();
  ASSERT_FALSE(ops().empty());
  PLOT_WINDOW.XMAX = 1.0f;
  PLOT_WINDOW.YMAX = 1.0f;
  CLEAR_PLOT();
  EXPECT_TRUE(ops().empty());
  EXPECT_EQ(PLOT_WINDOW.XMAX, 300.0f);
  EXPECT_EQ(PLOT_WINDOW.YMAX, 200.0f);
  EXPECT_EQ(PLOT_WINDOW.XMIN, 0.0f);
}

}  // namespace
}  // namespace kalvoro::test
