// The peak-width model: the weighted line recovered from exact widths, the
// rows it takes, the fits it cannot make, and its window.
#include "fitting/calc_fwhm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/kit_fixture.h"
#include "records/records.h"
#include "shell/program_end.h"

namespace kalvoro {
namespace {

constexpr double RAD = 3.14159265358979323846 / 180.0;

struct Row {
  float twotheta, fwhm, esd;
};

void fill_list(const std::vector<Row>& rows) {
  REFLECTION_LIST.NREF = static_cast<int32>(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    REFLECTION_LIST.ANGOBS(n, 1) = rows[i].twotheta;
    REFLECTION_LIST.ANGOBS(n, 5) = rows[i].fwhm;
    REFLECTION_LIST.ANGOBS(n, 6) = rows[i].esd;
  }
}

// Widths exactly on FWHM = a + b tan |theta| at the given 2theta values.
std::vector<Row> on_line(double a, double b, const std::vector<float>& twothetas) {
  std::vector<Row> rows;
  int i = 0;
  for (float tt : twothetas) {
    const float esd = 0.002f * static_cast<float>(1 + i++ % 3);
    rows.push_back({tt, static_cast<float>(a + b * std::tan(std::fabs(tt) * RAD / 2.0)), esd});
  }
  return rows;
}

class FwhmModelFit : public ::testing::Test {
 protected:
  void SetUp() override { RESET_RECORDS(); }
};

TEST_F(FwhmModelFit, AnExactLineIsRecoveredWithTextbookEsds) {
  const std::vector<Row> rows = on_line(0.045, 0.12, {8.5f, 15.0f, -22.4f, 31.0f, 44.7f, 58.2f, 71.9f});
  fill_list(rows);
  const FwhmModel m = FIT_FWHM_MODEL();
  EXPECT_EQ(m.rows, 7);
  EXPECT_FALSE(m.singular);
  EXPECT_NEAR(m.a, 0.045, 2e-6);
  EXPECT_NEAR(m.b, 0.12, 4e-6);
  // Weighted least squares of a line (e.g. Bevington, ch. 6): the variances
  // are Sxx / D and S / D, computed here in double.
  double S = 0, Sx = 0, Sxx = 0;
  for (const Row& r : rows) {
    const double x = std::tan(std::fabs(r.twotheta) * RAD / 2.0), w = 1.0 / (double(r.esd) * r.esd);
    S += w;
    Sx += w * x;
    Sxx += w * x * x;
  }
  const double D = S * Sxx - Sx * Sx;
  EXPECT_NEAR(m.esd_a, std::sqrt(Sxx / D), 1e-4 * std::sqrt(Sxx / D));
  EXPECT_NEAR(m.esd_b, std::sqrt(S / D), 1e-4 * std::sqrt(S / D));
}

TEST_F(FwhmModelFit, RowsItTakesTableOfCases) {
  struct Case {
    const char* name;
    std::vector<Row> extra;  // added to three rows on the line 0.03 + 0.2 tan
    int32 rows;
    int32 width_test = 0;  // the FWHM limit switch, with the limits below
    float low = 0.0f, high = 0.0f;
  } cases[] = {
      {"esd exactly 0.0001 is left out, whatever its width", {{30.0f, 9.0f, 0.0001f}}, 3},
      {"esd 0 (width not refined) is left out", {{40.0f, 9.0f, 0.0f}}, 3},
      {"negative esd is left out", {{40.0f, 9.0f, -0.01f}}, 3},
      {"an esd that is not a number is left out", {{40.0f, 9.0f, std::nanf("")}}, 3},
      {"-40 degrees counts as +40",
       {{-40.0f, static_cast<float>(0.03 + 0.2 * std::tan(20.0 * RAD)), 0.003f}},
       4},
      // A weak peak's width, which no test judged, never makes a start width.
      {"a width beyond its limits is left out", {{30.0f, 9.0f, 0.003f}}, 3, 1, 0.04f, 0.6f},
      {"limits switched off leave every width in",
       {{40.0f, static_cast<float>(0.03 + 0.2 * std::tan(20.0 * RAD)), 0.003f}},
       4,
       0,
       0.04f,
       0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RESET_RECORDS();
    PROFILE_BLOCK.LIMFLAG(2) = c.width_test;
    PROFILE_BLOCK.FITLIM(2, 1) = c.low;
    PROFILE_BLOCK.FITLIM(2, 2) = c.high;
    std::vector<Row> rows = on_line(0.03, 0.2, {10.0f, 25.0f, 60.0f});
    rows.insert(rows.end(), c.extra.begin(), c.extra.end());
    fill_list(rows);
    const FwhmModel m = FIT_FWHM_MODEL();
    EXPECT_EQ(m.rows, c.rows);
    EXPECT_NEAR(m.a, 0.03, 2e-6);
    EXPECT_NEAR(m.b, 0.2, 4e-6);
  }
}

TEST_F(FwhmModelFit, NoLineThroughTheRowsGivesZerosNeverNaN) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    bool singular;
  } cases[] = {
      {"no row with an esd", {{20.0f, 0.1f, 0.0f}}, false},
      {"empty list", {}, false},
      {"one row", {{20.0f, 0.1f, 0.002f}}, true},
      {"all at one |2theta|", {{40.0f, 0.1f, 0.002f}, {-40.0f, 0.12f, 0.003f}, {40.0f, 0.11f, 0.001f}}, true},
      {"all at 2theta 0", {{0.0f, 0.1f, 0.002f}, {0.0f, 0.12f, 0.003f}}, true},
      {"a width that is not a number", {{20.0f, 0.1f, 0.002f}, {30.0f, std::nanf(""), 0.002f}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RESET_RECORDS();
    fill_list(c.rows);
    const FwhmModel m = FIT_FWHM_MODEL();
    EXPECT_EQ(m.singular, c.singular);
    EXPECT_EQ(m.a, 0.0f);
    EXPECT_EQ(m.b, 0.0f);
    EXPECT_EQ(m.esd_a, 0.0f);
    EXPECT_EQ(m.esd_b, 0.0f);
  }
}

// The window "FWHM values from dataset" as the program builds it, in a small GUI.
class FwhmWindow : public test::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    RESET_RECORDS();
    test::SmallGui gui;
    gui.build();
    WIDGETS.MASTER_WINDOW = gui.master;
    const int32 w =
        gmCreateComplexDialogueBox(gui.master, 5, 10, 10, 5, GWINDOW_DIALOGUE, "FWHM values from dataset");
    WIDGETS.WIDGET_ID(6, 1) = w;
    WIDGETS.WIDGET_ID(6, 2) = gmCreateValueEntry(w, 3, 3, 2, 1, 0.0f, 6, 3, GENTRY_EDITABLE);
    WIDGETS.WIDGET_ID(6, 3) = gmCreateValueEntry(w, 6, 3, 2, 1, 0.0f, 6, 3, GENTRY_EDITABLE);
    WIDGETS.WIDGET_ID(6, 6) = gmCreateValueEntry(w, 3, 2, 2, 1, 0.0f, 6, 3, GENTRY_DISPLAY_ONLY);
    WIDGETS.WIDGET_ID(6, 7) = gmCreateValueEntry(w, 6, 2, 2, 1, 0.0f, 6, 3, GENTRY_DISPLAY_ONLY);
    WIDGETS.WIDGET_ID(6, 4) = gmCreatePushButton(w, 2, 1, 2, 1, "Quit", 64);
    WIDGETS.WIDGET_ID(6, 5) = gmCreatePushButton(w, 5, 1, 4, 1, "Save values", 65);
    platform::set_widget_locator([](int32 g, int32 j) { return WIDGETS.WIDGET_ID(g, j); });
    REFLECTION_LIST.PREPROCESSED = 1;
    fill_list(on_line(0.045, 0.12, {10.0f, 30.0f, 50.0f, 70.0f}));
    PROFILE_BLOCK.PKPAR(2, 1) = 0.5f;
    PROFILE_BLOCK.PKPAR(2, 2) = 0.7f;
  }
  void TearDown() override {
    platform::set_widget_locator(nullptr);
    KitTest::TearDown();
  }
};

TEST_F(FwhmWindow, SaveStoresTheFieldsAsTheUserLeftThem) {
  const std::string failure = test::run_scripted(
      "expect shown \"FWHM values from dataset\"\n"
      "expect value widget 6 2 0.045\n"
      "expect value widget 6 3 0.120\n"
      "press \"KALVORO V3.5\" \"Start\"\n"  // any other code is passed over
      "set widget 6 2 0.05\n"
      "press code 65\n"
      "expect hidden \"FWHM values from dataset\"\n",
      [] { CALC_FWHM(); });
  EXPECT_EQ(failure, "");
  EXPECT_EQ(PROFILE_BLOCK.PKPAR(2, 1), 0.05f);  // the edited value, not the fitted one
  EXPECT_NEAR(PROFILE_BLOCK.PKPAR(2, 2), 0.12f, 4e-6);
  EXPECT_EQ(platform::active_window(), WIDGETS.MASTER_WINDOW);
}

TEST_F(FwhmWindow, QuitStoresNothing) {
  EXPECT_EQ(test::run_scripted("set widget 6 2 0.05\npress code 64\n", [] { CALC_FWHM(); }), "");
  EXPECT_EQ(PROFILE_BLOCK.PKPAR(2, 1), 0.5f);
  EXPECT_EQ(PROFILE_BLOCK.PKPAR(2, 2), 0.7f);
  EXPECT_FALSE(platform::find(WIDGETS.WIDGET_ID(6, 1))->shown);
}

TEST_F(FwhmWindow, WithoutAPreprocessRunOnlyTheErrorBox) {
  REFLECTION_LIST.PREPROCESSED = 0;
  EXPECT_EQ(test::run_scripted("expect box \"Kalvoro\" \"Run PreProcess first\"\n", [] { CALC_FWHM(); }), "");
  EXPECT_FALSE(platform::find(WIDGETS.WIDGET_ID(6, 1))->shown);
  ASSERT_EQ(platform::boxes().size(), 1u);
  EXPECT_EQ(platform::boxes()[0].source, platform::BoxRecord::ERROR);
}

TEST_F(FwhmWindow, ASingularFitShowsZerosAndSaysWhy) {
  fill_list({{40.0f, 0.1f, 0.002f}});
  const std::string failure = test::run_scripted(
      "expect box \"Kalvoro\" \"No FWHM model: the widths need reflections at two or more 2theta values\"\n"
      "expect value widget 6 2 0.000\n"
      "expect value widget 6 7 0.000\n"
      "expect status widget 6 5 0\n"  // no model to save
      "press code 64\n",
      [] { CALC_FWHM(); });
  EXPECT_EQ(failure, "");
  EXPECT_EQ(PROFILE_BLOCK.PKPAR(2, 1), 0.5f);  // the model stays as it was
  EXPECT_EQ(PROFILE_BLOCK.PKPAR(2, 2), 0.7f);
}

// Every list without a line says why, and "Save values" is greyed: zeros
// stored as the model would make every later fit from it fail.
TEST_F(FwhmWindow, NoUsableRowSaysWhyAndStoresNothing) {
  struct Case {
    std::vector<Row> rows;
    const char* why;
  };
  const Case cases[] = {
      {{}, "No FWHM model: the preprocessed list holds no reflection"},
      {{{20.0f, 0.1f, 0.0f}, {40.0f, 0.12f, 0.0001f}},
       "No FWHM model: no reflection of the list has a refined FWHM with an esd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fill_list(c.rows);
    const std::string failure = test::run_scripted(std::string("expect box \"Kalvoro\" \"") + c.why + "\"\n" +
                                                       "expect value widget 6 2 0.000\n"
                                                       "expect status widget 6 5 0\n"
                                                       "press code 64\n",
                                                   [] { CALC_FWHM(); });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(PROFILE_BLOCK.PKPAR(2, 1), 0.5f);
    EXPECT_EQ(PROFILE_BLOCK.PKPAR(2, 2), 0.7f);
  }
  // A list with a line makes "Save values" selectable again.
  fill_list({{20.0f, 0.1f, 0.002f}, {60.0f, 0.2f, 0.002f}});
  EXPECT_EQ(test::run_scripted("expect status widget 6 5 1\npress code 65\n", [] { CALC_FWHM(); }), "");
  EXPECT_NE(PROFILE_BLOCK.PKPAR(2, 2), 0.7f);
}

// As while no command runs: the exit question first; after a No the window
// waits on, after a Yes the program ends.
TEST_F(FwhmWindow, ClosingTheMasterWindowAsksFirst) {
  int status = -1;
  const std::string failure = test::run_scripted(
      "close\n"
      "expect box \"KALVORO\" \"Are you sure you want to exit the program?\"\n"
      "answer no\n"
      "expect shown \"FWHM values from dataset\"\n"
      "close\n"
      "answer yes\n",
      [&status] {
    try {
      CALC_FWHM();
    } catch (const ProgramEnded& e) {
      status = e.status;
    }
  });
  EXPECT_EQ(failure, "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(PROFILE_BLOCK.PKPAR(2, 1), 0.5f);
}

}  // namespace
}  // namespace kalvoro
