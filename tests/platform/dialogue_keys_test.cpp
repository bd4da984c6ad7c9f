// Enter typed into a field by a session script (`set ... confirm`), headless
// as in the windows: a field with a code of its own sends that code alone;
// any other presses its dialogue's default button once the value is taken,
// unless the button cannot be pressed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dialogue_keys.h"
#include "platform/kit.h"
#include "platform/model.h"
#include "kit_fixture.h"

namespace kalvoro::test {
namespace {

class DialogueEnter : public KitTest {};

// The codes the program gets until the script ends.
std::vector<int32> codes_until_end(const std::string& script, const std::function<void()>& before, std::string& failure) {
  std::vector<int32> codes;
  failure = run_scripted(script + "end\n", [&] {
    before();
    for (;;) codes.push_back(gmAction());
  });
  return codes;
}

TEST_F(DialogueEnter, AFieldWithoutACodeTakesTheValueAndPressesTheDefaultButton) {
  struct Case {
    const char* name;
    const char* script;
    bool grey_ok;
    std::vector<int32> codes;
    float taken;
  };
  const Case cases[] = {
      {"Enter", "set \"Kalvoro\" \"Input omega step size:\" 0.05 confirm\n", false, {672}, 0.05f},
      {"no Enter", "set \"Kalvoro\" \"Input omega step size:\" 0.05\n", false, {}, 0.05f},
      {"Enter, \"Ok\" greyed", "set \"Kalvoro\" \"Input omega step size:\" 0.05 confirm\n", true, {}, 0.05f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::reset();
    TwoKalvoroWindows g;
    g.build();
    std::string failure;
    const std::vector<int32> codes = codes_until_end(c.script,
                                                     [&] {
                                                       gmDrawWindow(g.step_window);
                                                       if (c.grey_ok)
                                                         gmSetWidgetStatus(platform::widget_labelled(g.step_window, "Ok"),
                                                                           GSTATUS_GREYED);
                                                     },
                                                     failure);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(gmEnqValueSetting(g.field), c.taken);
  }
}

TEST_F(DialogueEnter, AFieldWithACodeOfItsOwnSendsThatAlone) {
  SmallGui g;
  g.build();
  std::string failure;
  // "Options" has an "OK" button; its two fields serve commands of their own.
  const std::vector<int32> codes = codes_until_end(
      "set code 106 \" 1 2 3\" confirm\nset \"Options\" \"Input omega step size:\" 0.03 confirm\n",
      [&] { gmDrawWindow(g.dialogue); }, failure);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(codes, (std::vector<int32>{106, 481}));
  EXPECT_EQ(platform::default_button(g.dialogue), g.ok);
  EXPECT_EQ(platform::default_button(g.master), 0) << "the master window has no default button";
}

}  // namespace
}  // namespace kalvoro::test
