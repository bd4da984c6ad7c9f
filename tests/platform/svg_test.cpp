// The graphics layer's display list and its SVG picture.
#include "kit_fixture.h"

namespace kalvoro::test {
namespace {

using platform::DrawOp;

class Drawing : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    GOPENGINO();
    gmInitializeMenu();
    master_ = gmCreateMasterWindow(5, 5, 20, 19, GWINDOW_MASTER, "KALVORO V3.5");
    // The scan plot's frame: user limits 0..300 across and 0..200 up.
    frame_ = gmCreateGraphicsFrame(master_, 1, 4, 18, 12, 0.0f, 0.0f, 300.0f, 200.0f, 200);
  }
  int32 master_ = 0, frame_ = 0;
};

TEST_F(Drawing, MovesLinesFillsAndTextsGoToTheActiveFrame) {
  MOVTO2(0, 20);
  LINTO2(300, 20);  // no frame active yet: dropped
  EXPECT_TRUE(platform::display_list(frame_).empty());
  FRAACT(frame_);
  LINCOL(1);
  MOVTO2(0, 20);
  LINTO2(300, 20);
  LINTO2(300, 200);  // continues from the end of the last line
  LINCOL(2);
  CHASIZ(5, 7);
  MOVTO2(180, 10);
  CHASTR("Max Counts = ");
  CHASTR("12");  // starts where the last text ended: 13 characters of width 5 later
  RFILL(0, 0, 51, 61, 49, 59);
  const auto& d = platform::display_list(frame_);
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[1].type, DrawOp::LINE);
  EXPECT_EQ(d[1].x1, 300.0f);
  EXPECT_EQ(d[1].y1, 20.0f);
  EXPECT_EQ(d[1].y2, 200.0f);
  EXPECT_EQ(d[2].text, "Max Counts = ");
  EXPECT_EQ(d[2].colour, 2);
  EXPECT_EQ(d[3].x1, 245.0f);
  EXPECT_EQ(d[3].char_height, 7.0f);
  EXPECT_EQ(d[4].type, DrawOp::FILL);
  float xmin = -1, ymin = -1, xmax = -1, ymax = -1;
  FRAENQ(frame_, xmin, ymin, xmax, ymax);
  EXPECT_EQ(xmin, 0.0f);
  EXPECT_EQ(ymin, 0.0f);
  EXPECT_EQ(xmax, 300.0f);
  EXPECT_EQ(ymax, 200.0f);
  FRACLE(frame_);
  EXPECT_TRUE(platform::display_list(frame_).empty());
}

TEST_F(Drawing, SvgTurnsUserCoordinatesYUpIntoPixelsYDown) {
  FRAACT(frame_);
  LINCOL(1);
  MOVTO2(0, 20);
  LINTO2(300, 20);  // the baseline: 20 of 200 up is 360 of 400 pixels down
  LINCOL(7);
  MOVTO2(75, 200);
  LINTO2(75, 146);  // a peak marker from the top edge
  LINCOL(2);
  RFILL(0, 0, 151, 101, 149, 99);  // corners given in either order
  CHASIZ(5, 5);
  MOVTO2(5, 10);
  CHASTR("A<B & \"C\"");
  FLUSHG();
  std::string svg = platform::frame_svg(frame_, 600);
  const char* expected[] = {
      "width=\"600.00\" height=\"400.00\"",
      "<line x1=\"0.00\" y1=\"360.00\" x2=\"600.00\" y2=\"360.00\" stroke=\"#000000\"/>",
      "<line x1=\"150.00\" y1=\"0.00\" x2=\"150.00\" y2=\"108.00\" stroke=\"#c0a000\"/>",
      "<rect x=\"298.00\" y=\"198.00\" width=\"4.00\" height=\"4.00\" fill=\"#d00000\"/>",
      "<text x=\"10.00\" y=\"380.00\" font-family=\"monospace\" font-size=\"10.00\" fill=\"#d00000\" "
      "xml:space=\"preserve\">A&lt;B &amp; &quot;C&quot;</text>",
  };
  for (const char* e : expected) EXPECT_NE(svg.find(e), std::string::npos) << e << "\n" << svg;
  EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
}

TEST_F(Drawing, FrameWithOffsetLimitsAndPictureOfNoFrame) {
  int32 other = gmCreateGraphicsFrame(master_, 1, 1, 4, 4, -10.0f, 5.0f, 10.0f, 15.0f);
  FRAACT(other);
  MOVTO2(-10, 15);
  LINTO2(10, 5);  // corner to corner
  std::string svg = platform::frame_svg(other, 200);
  EXPECT_NE(svg.find("<line x1=\"0.00\" y1=\"0.00\" x2=\"200.00\" y2=\"100.00\""), std::string::npos) << svg;
  EXPECT_TRUE(platform::display_list(frame_).empty());  // the other frame is untouched
  std::string none = platform::frame_svg(0);
  EXPECT_NE(none.find("<svg"), std::string::npos);
  EXPECT_EQ(none.find("<line"), std::string::npos);
  EXPECT_FALSE(platform::write_frame_svg(other, "/nonexistent-folder/x.svg"));
}

}  // namespace
}  // namespace kalvoro::test
