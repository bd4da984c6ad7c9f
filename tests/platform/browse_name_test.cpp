// What a desktop chooser hands back to BROWSE: a name the program opens
// unchanged from the current folder, at most 30 characters, never cut.
#include "platform/browse_name.h"

#include <gtest/gtest.h>

namespace {

using kalvoro::platform::browsed_name;

TEST(BrowsedName, NamesFitTheBrowsersContractOrAreRefused) {
  struct Case {
    const char* path;
    const char* current;
    const char* name;
    const char* enter;
    bool refused;
  };
  const Case cases[] = {
      {"/data/run/x.par", "/data/run", "x.par", "", false},              // in the current folder
      {"/data/run/x.par", "/data/run/", "x.par", "", false},
      {"/data/run/par/x.par", "/data/run", "par/x.par", "", false},      // below it, short enough
      {"/data/other/x.par", "/data/run", "x.par", "/data/other", false}, // elsewhere: its folder is entered
      {"/data/run/a-folder-whose-name-is-long/x.par", "/data/run", "x.par", "/data/run/a-folder-whose-name-is-long",
       false},
      {"/x.par", "/", "x.par", "", false},
      {"/data/run/abcdefghijklmnopqrstuvwxyz12345.par", "/data/run", "", "", true},  // 35 characters
      {"/data/run/abcdefghijklmnopqrstuvwxyz.par", "/data/run", "abcdefghijklmnopqrstuvwxyz.par", "", false},  // 30
      {"/data/run/ x.par", "/data/run", "", "", true},   // a leading blank would be trimmed away
      {"/data/run/x.par ", "/data/run", "", "", true},
      {"/data/run/", "/data/run", "", "", true},         // no file named
  };
  for (const Case& c : cases) {
    const auto got = browsed_name(c.path, c.current);
    EXPECT_EQ(got.name, c.name) << c.path;
    EXPECT_EQ(got.enter, c.enter) << c.path;
    EXPECT_EQ(!got.refusal.empty(), c.refused) << c.path << ": " << got.refusal;
  }
}

}  // namespace
