// The delta-d/d plot as the graphics frame's display list.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/delta_d.h"
#include "platform/backend.h"
#include "platform/gino.h"
#include "platform/kit.h"
#include "platform/model.h"
#include "records/records.h"

namespace kalvoro {
namespace {

using platform::DrawOp;

class DeltaDPlot : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    platform::set_backend(nullptr);
    platform::reset();
    GOPENGINO();
    gmInitializeMenu();
    WIDGETS.MASTER_WINDOW = gmCreateMasterWindow(5, 5, 20, 19, GWINDOW_MASTER, "KALVORO V3.5");
    // The master window's frame as it is built: 0..300 across, 0..200 up.
    WIDGETS.GRAPHICS_FRAME = gmCreateGraphicsFrame(WIDGETS.MASTER_WINDOW, 1, 4, 18, 12, 0, 0, 300, 200, 200);
  }
  void TearDown() override { platform::reset(); }

  const std::vector<DrawOp>& drawing() const { return platform::display_list(WIDGETS.GRAPHICS_FRAME); }
  std::vector<DrawOp> of_type(DrawOp::Type t) const {
    std::vector<DrawOp> out;
    for (const DrawOp& d : drawing())
      if (d.type == t) out.push_back(d);
    return out;
  }
  const DrawOp* text(const std::string& s) const {
    for (const DrawOp& d : drawing())
      if (d.type == DrawOp::TEXT && d.text == s) return &d;
    return nullptr;
  }
};

std::string label(const std::string& value) { return value + std::string(25 - value.size(), ' '); }

TEST_F(DeltaDPlot, AxesTicksLabelsPointsAndTitleAtTheirPlaces) {
  // 2theta 12.3 to 95 and delta-d/d -0.0021 to 0.0034: x from 10 to 100 in
  // ten ticks, y from -0.003 to 0.004.
  const float X[] = {12.3f, 95.0f, 40.0f, 55.0f};
  const float Y[] = {-0.0021f, 0.0034f, 0.0f, -0.0029f};
  FRAACT(WIDGETS.GRAPHICS_FRAME);
  MOVTO2(1, 1);
  LINTO2(2, 2);  // an earlier drawing, which the plot clears
  PLOT_DELTA_D(X, Y, 4, 4);

  EXPECT_EQ(PLOT_WINDOW.PLOT_HEIGHT, 180.0f);
  EXPECT_FLOAT_EQ(PLOT_WINDOW.YSCALE, 180.0f / 0.007f);
  EXPECT_FLOAT_EQ(PLOT_WINDOW.XSCALE, 300.0f / 90.0f);

  const std::vector<DrawOp> lines = of_type(DrawOp::LINE);
  ASSERT_GE(lines.size(), 2u + 10u + 4u);
  // The x axis, then the line of delta-d/d = 0 at 20 + 0.003 x 180 / 0.007.
  EXPECT_EQ(lines[0].x1, 0.0f);
  EXPECT_EQ(lines[0].y1, 20.0f);
  EXPECT_EQ(lines[0].x2, 300.0f);
  EXPECT_EQ(lines[0].colour, 1);
  EXPECT_NEAR(lines[1].y1, 97.142857f, 1e-3);
  EXPECT_EQ(lines[1].y1, lines[1].y2);
  // Ten ticks 10 degrees (33.3 units) apart, from the axis down to 18.
  for (int i = 0; i < 10; ++i) {
    const DrawOp& t = lines[2 + static_cast<std::size_t>(i)];
    EXPECT_NEAR(t.x1, i * 300.0f / 9.0f, 1e-4) << "tick " << i;
    EXPECT_EQ(t.x1, t.x2);
    EXPECT_EQ(t.y1, 20.0f);
    EXPECT_EQ(t.y2, 18.0f);
  }
  // Four y ticks 15 units long at -0.003, -0.00125, 0.0005, 0.00225.
  for (int i = 0; i < 4; ++i) {
    const DrawOp& t = lines[12 + static_cast<std::size_t>(i)];
    EXPECT_NEAR(t.y1, 20.0f + i * 45.0f, 1e-3) << "y tick " << i;
    EXPECT_EQ(t.x1, 0.0f);
    EXPECT_EQ(t.x2, 15.0f);
  }
  EXPECT_EQ(lines.size(), 16u);

  const DrawOp* caption = text("2THETA: DEG");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->x1, 135.0f);
  EXPECT_EQ(caption->y1, 4.0f);
  EXPECT_EQ(caption->char_width, 5.0f);
  EXPECT_EQ(caption->char_height, 7.0f);
  ASSERT_NE(text(label("10.00")), nullptr);
  EXPECT_EQ(text(label("10.00"))->x1, 0.0f);
  EXPECT_EQ(text(label("10.00"))->y1, 10.0f);
  // 100 does not fit F5.2.
  ASSERT_NE(text(label("*****")), nullptr);
  EXPECT_EQ(text(label("*****"))->x1, 267.0f);
  ASSERT_NE(text(label("50.00")), nullptr);
  EXPECT_NEAR(text(label("50.00"))->x1, 4 * 300.0f / 9.0f - 6.0f, 1e-4);
  for (const char* v : {"-0.00300", "-0.00125", " 0.00050", " 0.00225"})
    EXPECT_NE(text(label(v)), nullptr) << v;
  const DrawOp* top = text(label(" 0.00400"));
  ASSERT_NE(top, nullptr);
  EXPECT_NEAR(top->y1, 192.8f, 1e-4);

  // Points as 2 x 2 squares in colour 2; the one at delta-d/d -0.0029 lies
  // 2.6 units above the axis, the one at 12.3 degrees 7.7 units right of the left edge.
  const std::vector<DrawOp> fills = of_type(DrawOp::FILL);
  ASSERT_EQ(fills.size(), 4u);
  for (const DrawOp& f : fills) {
    EXPECT_EQ(f.colour, 2);
    EXPECT_NEAR(std::fabs(f.x2 - f.x1), 2.0f, 1e-4);
  }
  EXPECT_NEAR((fills[0].x1 + fills[0].x2) / 2, 2.3f * 300.0f / 90.0f, 1e-4);
  EXPECT_NEAR((fills[0].y1 + fills[0].y2) / 2, 20.0f + 0.0009f * 180.0f / 0.007f, 1e-3);
  EXPECT_NEAR((fills[3].y1 + fills[3].y2) / 2, 20.0f + 0.0001f * 180.0f / 0.007f, 1e-3);

  const DrawOp& title = drawing().back();
  EXPECT_EQ(title.text, "DELTA-D/D PLOT");
  EXPECT_EQ(title.colour, 4);
  EXPECT_EQ(title.x1, 105.0f);
  EXPECT_EQ(title.y1, 24.0f);
}

TEST_F(DeltaDPlot, PointsBelowTheLowerBoundOrAtTheLeftEdgeAreNotDrawn) {
  // All positive, 0.0012 to 0.0034: the bounds are 0.002 and 0.004, so the
  // point at 0.0012 falls below the axis; 2theta 20 sits on the left edge.
  const float X[] = {25.0f, 30.0f, 20.0f};
  const float Y[] = {0.0012f, 0.0034f, 0.003f};
  PLOT_DELTA_D(X, Y, 3, 3);
  const std::vector<DrawOp> fills = of_type(DrawOp::FILL);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_NEAR((fills[0].x1 + fills[0].x2) / 2, 10.0f / 20.0f * 300.0f, 1e-3);
}

TEST_F(DeltaDPlot, DegenerateListsDrawOnlyFiniteCoordinates) {
  struct Case {
    const char* name;
    std::vector<float> x, y;
    std::size_t fills;
  } cases[] = {
      {"empty list", {}, {}, 0},
      {"one reflection", {31.0f}, {0.0015f}, 1},
      {"every value exactly zero", {31.0f, 41.0f}, {0.0f, 0.0f}, 2},
      {"values in one bucket", {31.0f, 41.0f}, {0.0011f, 0.0019f}, 2},
      {"no d-spacing for any", {30.0f, 0.0f}, {std::nanf(""), std::nanf("")}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PLOT_DELTA_D(c.x.data(), c.y.data(), static_cast<int32>(c.x.size()), static_cast<int32>(c.x.size()));
    EXPECT_TRUE(std::isfinite(PLOT_WINDOW.XSCALE) && std::isfinite(PLOT_WINDOW.YSCALE));
    for (const DrawOp& d : drawing())
      EXPECT_TRUE(std::isfinite(d.x1) && std::isfinite(d.y1) && std::isfinite(d.x2) && std::isfinite(d.y2))
          << d.text;
    EXPECT_EQ(of_type(DrawOp::FILL).size(), c.fills);
    EXPECT_EQ(drawing().back().text, "DELTA-D/D PLOT");
  }
}

TEST_F(DeltaDPlot, TheCommandPlotsTheListAtAbsolute2Theta) {
  // A cubic cell of 10 A: d(h00) = 10 / h, observed at the calculated angles.
  INSTRUMENT.WAVEL(1) = 1.5f;
  ORIENTATION.RCELL = Vec<float, 6>{{0.1f, 0.1f, 0.1f, 90.0f, 90.0f, 90.0f}};
  const int h[] = {2, 4, 6};
  for (int i = 1; i <= 3; ++i) {
    REFLECTION_LIST.HKLREF(i, 1) = h[i - 1];
    const float twotheta = 2.0f * std::asin(static_cast<float>(h[i - 1]) * 0.1f * 1.5f / 2.0f) * 57.29578f;
    REFLECTION_LIST.ANGOBS(i, 1) = i == 2 ? -twotheta : twotheta;
  }
  REFLECTION_LIST.NREF = 3;
  DELTA_D();
  const std::vector<DrawOp> fills = of_type(DrawOp::FILL);
  ASSERT_EQ(fills.size(), 3u);
  // The negative 2theta is plotted to the right of the first point.
  EXPECT_GT(fills[1].x1, fills[0].x1);
  EXPECT_EQ(drawing().back().text, "DELTA-D/D PLOT");
}

}  // namespace
}  // namespace kalvoro
