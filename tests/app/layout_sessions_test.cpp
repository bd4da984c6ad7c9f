// The real program on session scripts that open the Enraf CAD4, Phillips
// Febo and Old Tarvel example files (tests/data/layouts): the layout chosen,
// the parameter file, the omega step where the layout carries none, the data
// set converted and its title shown, every reflection fitted by "Auto profile
// fit" into an integrated data file, and the exit.
#include <gtest/gtest.h>

#include <string>

#include "app/session_run.h"

namespace kalvoro::testing {
namespace {

struct LayoutSession {
  const char* file;
  const char* choose;  // the layout toggle the script switches on ("" when the extension presets it)
  const char* preset;  // the toggle on when the dialogue appears
  const char* step;    // the script's answer to the step question, "" when none is asked
  const char* title;
  const char* types;  // the type letters of the reflections, in file order
};

TEST(LayoutSessions, EachExampleIsOpenedConvertedAndFitted) {
  const LayoutSession sessions[] = {
      {"example_cad4.dat", "", "Enraf CAD4", "", "KALVORO CAD4 EXAMPLE", "IRWFI"},
      {"example.feb", "", "Phillips Febo", "0.02", "KALVORO FEBO EXAMPLE", "INNFI"},
      // Old Tarvel files end in .dat too, and are never preset.
      {"example_tarvel.dat", "Old Tarvel", "Enraf CAD4", "0.02", "Data from example_tarvel.dat", "NNNN"},
  };
  for (const LayoutSession& s : sessions) {
    SCOPED_TRACE(s.file);
    SessionFolder f;
    for (const char* name : {s.file, "layouts.par"})
      f.write(name, slurp(std::string(KALVORO_SOURCE_DIR) + "/tests/data/layouts/" + name));
    std::string script = std::string("open \"Open Input Data File\" \"") + s.file + "\"\n" +
                         "expect toggle \"Input Data file Format\" \"" + s.preset + "\" on\n";
    if (*s.choose) script += std::string("toggle \"Input Data file Format\" \"") + s.choose + "\" on\n";
    script += "press \"Input Data file Format\" \"OK\"\n"
              "browse \"layouts.par\" title \"Open Instrument Parameter File\"\n";
    if (*s.step) {
      script += "expect shown \"Kalvoro\"\n";
      script += std::string("set \"Kalvoro\" \"Input omega step size:\" ") + s.step + "\n";
      script += "press \"Kalvoro\" \"Ok\"\n";
    }
    script += "expect box \"KALVORO\" \"Data File read in successfully\"\n";
    script += std::string("expect text widget 1 40 \"") + s.file + "\"\n";
    script += std::string("expect text widget 1 41 \"") + s.title + "\"\n";
    script +=
        "menu \"File/Open output file\"\n"
        "open \"Open Output Data File\" \"out.int\" filter 1\n"
        "menu \"Integrate/Auto profile fit\"\n"
        "press \"Peak parameter default values\" \"Save + Exit\"\n"
        "press \"KALVORO V3.5\" \"Start\"\n"
        "ticks until-stopped\n"
        "expect box \"KALVORO\" \"End of File\"\n"
        "menu \"File/Exit\"\nanswer yes\n";
    const SessionResult r = f.run(script);
    EXPECT_EQ(r.status, 0) << r.output << r.transcript;
    // The CAD4 example's box names the lines of its reflection flagged X.
    const std::string passed =
        s.types == std::string("IRWFI") ? " Passed over, nothing lost: lines 29-38 (reflection flagged X in the file)"
                                        : "";
    EXPECT_TRUE(in_order(r.transcript, {"box \"KALVORO\" \"Data File read in successfully" + passed +
                                            "\" icon 3 buttons 0 -> ok",
                                        "end 0 \"\""}))
        << r.transcript;
    // Every reflection fitted and accepted in the first pass: its type
    // letter, "F" and no reject letter, "1".
    const std::vector<std::string> lines = lines_of(f.read("out.int"));
    ASSERT_EQ(lines.size(), std::string(s.types).size()) << f.read("out.int");
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_NE(lines[i].find(std::string(1, s.types[i]) + "F 1"), std::string::npos) << lines[i];
    // The step is asked before the data set is converted, and only where the layout carries none.
    const bool asked = r.transcript.find("show \"Kalvoro\" (\"Input omega step size:\")") != std::string::npos;
    EXPECT_EQ(asked, *s.step != '\0') << r.transcript;
    if (asked) {
      EXPECT_TRUE(in_order(r.transcript, {"hide \"Kalvoro\" (\"Input omega step size:\")",
                                          "show \"Kalvoro\" (\"Working; Please wait...\")"}))
          << r.transcript;
    }
  }
}

}  // namespace
}  // namespace kalvoro::testing
