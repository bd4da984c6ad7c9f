// The smaller mends of the fitting commands on the real executable:
// a data file without reflections leaves the preprocessed set in use, "Calc FWHM" says why it has no
// model and stores none, and "Open data file" whose parameter browser is
// cancelled keeps the preprocessed list and the entries that work on it.
#include <gtest/gtest.h>

#include <string>

#include "fit_orders.h"

namespace kalvoro::testing {
namespace {

const std::string PREPROCESS =
    "menu \"Utilities/Preprocess\"\n"
    "press \"Preprocessing Control\" \"Go\"\n"
    "ticks until-stopped\n";

// A data file without reflections is refused when it is opened (it once
// became the data set, and "Preprocess" then had nothing to fit): cancelled
// at the open-file dialogue that follows, the preprocessed data set stays in
// use with "Calc UB" selectable, and "Preprocess" runs on it again.
TEST(FitCommandMends, DataFileWithoutAReflectionLeavesThePreprocessedSetInUse) {
  SessionFolder f;
  f.write("empty.rfl", "H\nT NO REFLECTIONS\nH    6.0320   12.3430    5.7840   90.0000   90.0000   90.0000\nH\nH\n"
                       "A  1.000000\nDATA\n");
  const SessionResult r = f.run(OPEN + PREPROCESS +
                                "expect status widget 3 32 1\n"
                                "menu \"File/Open data file\"\n"
                                "open \"Open Input Data File\" \"empty.rfl\"\n"
                                "press \"Input Data file Format\" \"OK\"\n"
                                "browse \"alanine.par\"\n"
                                "expect box \"Kalvoro\" \"No reflection could be read from the data file in this format\"\n"
                                "open \"Open Input Data File\" cancel\n"
                                "expect no box\n"
                                "expect text widget 1 40 \"alanine.rfl\"\n"
                                "expect status widget 3 32 1\n"
                                "expect status widget 3 1 1\n" + PREPROCESS + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_EQ(r.transcript.find("No reflection is loaded"), std::string::npos) << r.transcript;
}

// A preprocess that stored nothing: "Calc FWHM" says why there is no model,
// greys "Save values", and the fits after it still take their width from
// the parameter file's model (no reflection ends "E" for a zero width).
TEST(FitCommandMends, CalcFwhmWithoutAModelSaysWhyAndStoresNone) {
  SessionFolder f;
  const SessionResult r = f.run(OPEN + RFINE_OUTPUT +
                                "menu \"Utilities/Preprocess\"\n"
                                "set widget 5 2 1000000\n"
                                "press \"Preprocessing Control\" \"Go\"\n"
                                "ticks until-stopped\n"
                                "expect box \"KALVORO\" \"    0 Reflections stored for fitting\"\n"
                                "menu \"Utilities/Calc FWHM\"\n"
                                "expect box \"Kalvoro\" \"No FWHM model: the preprocessed list holds no reflection\"\n"
                                "expect status \"FWHM values from dataset\" \"Save values\" 0\n"
                                "press \"FWHM values from dataset\" \"Quit\"\n" +
                                AUTO + "set code 108 1\npress code 108\n" + START + TO_THE_END + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::vector<Rfine> records = read_rfine(f.read("run.int"));
  EXPECT_EQ(records.size(), std::size_t(EXAMPLE));
  EXPECT_EQ(accepted_in(records), summary_counts(f.read("run.log"), " TOTAL REFLECTIONS PASSED").back());
  EXPECT_GT(accepted_in(records), EXAMPLE * 8 / 10);
}

// "Open data file", a data file chosen, the parameter browser cancelled: the
// data set in use keeps its preprocessed list, so "Calc UB", "Calc FWHM" and
// "Delta-d/d" stay selectable, "Zref" as greyed as "Zref" left it, and "Calc
// FWHM" opens its window instead of asking for a preprocess.
TEST(FitCommandMends, ACancelledParameterBrowserKeepsThePreprocessedList) {
  SessionFolder f;
  const SessionResult r = f.run(OPEN + PREPROCESS +
                                "menu \"Utilities/Zref\"\n"
                                "expect status widget 3 35 0\n"
                                "menu \"File/Open data file\"\n"
                                "open \"Open Input Data File\" \"alanine.rfl\"\n"
                                "press \"Input Data file Format\" \"OK\"\n"
                                "browse cancel\n"
                                "expect status widget 3 32 1\n"
                                "expect status widget 3 34 1\n"
                                "expect status widget 3 35 0\n"
                                "expect status widget 3 36 1\n"
                                "menu \"Utilities/Calc FWHM\"\n"
                                "expect shown \"FWHM values from dataset\"\n"
                                "press \"FWHM values from dataset\" \"Quit\"\n"
                                // A data file then read anew greys them as before.
                                "menu \"File/Open data file\"\n"
                                "open \"Open Input Data File\" \"alanine.rfl\"\n"
                                "press \"Input Data file Format\" \"OK\"\n"
                                "browse \"alanine.par\"\n"
                                "expect status widget 3 32 0\n"
                                "expect status widget 3 34 0\n" +
                                LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_EQ(r.transcript.find("Run PreProcess first"), std::string::npos);
}

}  // namespace
}  // namespace kalvoro::testing
