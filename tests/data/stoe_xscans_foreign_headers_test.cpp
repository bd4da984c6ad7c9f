// The example files of the other layouts, and an empty file, read with the
// Stoe and the Xscans header readers: each is refused with the status 1 and
// the line and reason the refusal box names; none ends the run.
#include <gtest/gtest.h>

#include <string>

#include "data/layout_readers.h"
#include "data/line_ledger.h"
#include "input_layout_fixture.h"

using namespace kalvoro;
using namespace kalvoro::testing;

namespace {

// Feeds the other layouts' example files, the Standard example and an empty file to both the Stoe
// and the Xscans header readers. It checks that each read sets status 1, does not end the run, and
// leaves the ledger holding the expected line and reason. The records and the ledger's header
// problem are shared across cases, so both are cleared before each read.
class ForeignHeaders : public InputLayoutFixture {};

TEST_F(ForeignHeaders, AreRefusedWithTheirLineAndReason) {
  const std::string dir = std::string(KALVORO_SOURCE_DIR) + "/tests/data/layouts/";
  const std::string standard = std::string(KALVORO_SOURCE_DIR) + "/examples/alanine.rfl";
  const struct {
    // The reader is called through a plain function pointer and reports its result through the
    // status argument.
    void (*reader)(int32&);
    std::string file;  // empty: an empty file
    const char* problem;
  } cases[] = {
      {READ_STOE_HEADER, dir + "example.dca", "line 102: the file ends before its DATA record"},
      {READ_STOE_HEADER, dir + "example.feb", "line 8: the SCAN record holds no three numbers"},
      {READ_STOE_HEADER, dir + "example_cad4.dat", "line 69: the file ends before its DATA record"},
      {READ_STOE_HEADER, dir + "example_tarvel.dat", "line 16: the file ends before its DATA record"},
      {READ_STOE_HEADER, dir + "example.p4t", "line 7: no SCAN record (the step of the scans) before DATA"},
      {READ_STOE_HEADER, standard, "line 10: no SCAN record (the step of the scans) before DATA"},
      {READ_STOE_HEADER, "", "line 0: the file is empty"},
      {READ_XSCANS_HEADER, dir + "example.dca", "line 102: the file ends before its DATA record"},
      {READ_XSCANS_HEADER, dir + "example.feb", "line 35: the file ends before its DATA record"},
      {READ_XSCANS_HEADER, dir + "example_cad4.dat", "line 69: the file ends before its DATA record"},
      {READ_XSCANS_HEADER, dir + "example_tarvel.dat", "line 16: the file ends before its DATA record"},
      {READ_XSCANS_HEADER, dir + "example.d00",
       "line 5: no CHECKR record (the steps of the scans) before DATA"},
      {READ_XSCANS_HEADER, standard, "line 10: no CHECKR record (the steps of the scans) before DATA"},
      {READ_XSCANS_HEADER, "", "line 0: the file is empty"},
  };
  for (const auto& c : cases) {
    // Comparing the pointer against READ_STOE_HEADER labels a failure with the file and the reader
    // that produced it.
    SCOPED_TRACE(c.file + (c.reader == READ_STOE_HEADER ? " as Stoe" : " as Xscans"));
    RESET_RECORDS();
    // Without this clear, a case could pass on the problem text left by the case before it.
    LEDGER_CLEAR_HEADER_PROBLEM();
    open_input(c.file.empty() ? std::vector<std::string>{} : lines_of_file(c.file));
    // Status starts at 0, so a 1 afterwards can only come from the reader.
    int32 status = 0;
    EXPECT_EQ(end_message([&] { c.reader(status); }), NO_END);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(LEDGER_HEADER_PROBLEM_TEXT(), c.problem);
  }
}

}  // namespace
